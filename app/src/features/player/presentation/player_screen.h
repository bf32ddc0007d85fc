#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestro {

class ConsumerBinding;
class NativeChannel;
class PlaybackController;
class PlaybackDockButton;
class PlaybackSurface;
class ReferencePlaybackAction;

// Opens the full-window player ("/player") once playback started: one page, even when asked twice.
QCoro::Task<void> openFullscreenPlayer(QWidget *context, PlaybackController *controller);

// The full-window player page: the playback surface on black with the window fullscreen switch and
// the episode buttons. Leaving asks before stopping a movie or an episode; a live channel or a
// catch-up programme keeps playing where another surface still shows it.
class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlayerScreen(QWidget *parent = nullptr);
    ~PlayerScreen() override;

    PlaybackSurface *surface() const { return _surface; }
    bool isWindowFullscreen() const { return _windowFullscreen; }
    QCoro::Task<void> exitFullscreen();
    QCoro::Task<void> toggleWindowFullscreen();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QCoro::Task<void> setHostFullscreen(bool value);

    PlaybackController *_playback = nullptr;
    std::shared_ptr<PlaybackController> _playbackOwner;
    std::shared_ptr<NativeChannel> _windowChannel;
    PlaybackSurface *_surface = nullptr;
    ReferencePlaybackAction *_fullscreenAction = nullptr;
    PlaybackDockButton *_previousEpisode = nullptr;
    PlaybackDockButton *_nextEpisode = nullptr;
    bool _exiting = false;
    bool _windowFullscreen = false;
    bool _started = false;
};

} // namespace kestro
