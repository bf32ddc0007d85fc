#pragma once

#include "engine/method_channel.h"
#include "features/player/application/playback_view_state.h"
#include "ports/timer_scheduler.h"

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class MultiWindow;
class PlaybackController;

// How the argument text of a floating player window starts.
inline const QString kFloatingPlayerPrefix = QStringLiteral("floating-player:");

// The main window's side of the floating player: opens the floating window with the playback, hands
// it the state when that window is ready (stopping the playback here), takes it back when the window
// returns or closes, and closes the window when other playback starts here.
class FloatingPlayerHost : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transferTimeout{15000};

    struct Options {
        TimerScheduler *timers = &QtTimerScheduler::instance();
        // The main window's language code for the floating window.
        std::function<QString()> localeCode;
        // Reveals the player page after playback came back ("/player", when it is not shown already).
        std::function<void(const PlaybackSourcePtr &source)> revealPlayer;
    };

    FloatingPlayerHost(PlaybackController *controller, std::shared_ptr<MultiWindow> windows, Options options,
                       QObject *parent = nullptr);
    ~FloatingPlayerHost() override;

    QCoro::Task<void> open();
    bool isTransferring() const { return _isTransferring; }
    bool holdsHandover() const { return _handoverSnapshot != nullptr; }
    std::optional<qint64> floatingWindow() const { return _floatingWindow; }

    // A message from the floating window (also reachable directly for tests).
    QCoro::Task<QCborValue> handleCall(QString method, QCborValue arguments);

private:
    void initialize();
    void cancelTransfer();
    void closeWindow();
    void playbackChanged();
    QCoro::Task<void> restore(bool closed, QCborValue arguments);

    QPointer<PlaybackController> _playback;
    std::shared_ptr<MultiWindow> _windows;
    Options _options;
    bool _initialized = false;
    std::optional<qint64> _floatingWindow;
    PlaybackViewStatePtr _handoverSnapshot;
    bool _isTransferring = false;
    std::unique_ptr<ScheduledTimer> _transferTimer;
    QMetaObject::Connection _stateConnection;
};

} // namespace kestro
