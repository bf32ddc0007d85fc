#pragma once

#include "features/channels/domain/channel.h"
#include "features/player/application/live_channel_navigation.h"
#include "features/player/application/playback_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class ConsumerBinding;
class NativeChannel;
class PlaybackController;
class PlaybackDockButton;
class PlaybackSurface;
class ReferencePlaybackAction;

// Opens the full-window player ("/player") once playback started: one page, even when asked twice.
QCoro::Task<void> openFullscreenPlayer(QWidget *context, PlaybackController *controller);

// The full-window player page: the playback surface on black with the window fullscreen switch, the
// programme guide and favourite of a live channel, and the previous and next episode or channel.
// Leaving asks before stopping a movie or an episode; a live channel or a catch-up programme keeps
// playing where another surface still shows it.
class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlayerScreen(QWidget *parent = nullptr);
    ~PlayerScreen() override;

    PlaybackSurface *surface() const { return _surface; }
    bool isWindowFullscreen() const { return _windowFullscreen; }
    // An exit is running (asking, stopping or leaving).
    bool isExiting() const { return _exiting; }
    // The channel the page is about: a live source's channel, else none.
    const std::optional<Channel> &channel() const { return _channel; }
    QCoro::Task<void> exitFullscreen();
    QCoro::Task<void> toggleWindowFullscreen();
    // Selects the channel, records it as recently watched and plays it.
    QCoro::Task<void> playChannel(Channel channel);
    // The programme guide of the page's channel for the rest of the day.
    QCoro::Task<void> openGuide();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(ConsumerBinding &b);
    QCoro::Task<void> setHostFullscreen(bool value);
    QCoro::Task<void> toggleFavorite();

    PlaybackController *_playback = nullptr;
    std::shared_ptr<PlaybackController> _playbackOwner;
    std::shared_ptr<NativeChannel> _windowChannel;
    ConsumerBinding *_binding = nullptr;
    QMetaObject::Connection _stateConnection;
    PlaybackSurface *_surface = nullptr;
    ReferencePlaybackAction *_fullscreenAction = nullptr;
    PlaybackDockButton *_guide = nullptr;
    PlaybackDockButton *_addFavorite = nullptr;
    PlaybackDockButton *_removeFavorite = nullptr;
    PlaybackDockButton *_previousEpisode = nullptr;
    PlaybackDockButton *_previousChannelButton = nullptr;
    PlaybackDockButton *_nextEpisode = nullptr;
    PlaybackDockButton *_nextChannelButton = nullptr;
    LiveChannelNavigation _navigation;
    std::optional<Channel> _channel;
    std::optional<Channel> _previousChannel;
    std::optional<Channel> _nextChannel;
    PlaybackHeaders _headers;
    bool _exiting = false;
    bool _windowFullscreen = false;
    bool _started = false;
};

} // namespace kestro
