#pragma once

#include "plugins/media_engine/mpv_player.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <mutex>

class QThread;

namespace kestro {

// The media engine's first start in a process, on a thread of its own, and the players it then makes
// ahead, one at a time, for the thread that started it. The process has one (MediaEngine::warmUp);
// tests make their own.
class MediaEngineWarmUp {
public:
    // A taken player's successor is made this long after it was taken.
    explicit MediaEngineWarmUp(std::chrono::milliseconds nextPlayerDelay = std::chrono::seconds(3));
    // Ends it (see end()) on the thread it goes on.
    ~MediaEngineWarmUp();
    MediaEngineWarmUp(const MediaEngineWarmUp &) = delete;
    MediaEngineWarmUp &operator=(const MediaEngineWarmUp &) = delete;

    // Starts the work once; later calls return the same work.
    QFuture<void> start();
    // The player made ahead: null when none is ready. Each one taken has the next made ahead on the
    // warm-up's thread, for the next window that needs one.
    std::unique_ptr<MpvPlayer> takePreparedPlayer();
    // Closes the offer, waits for the work still running and ends a player never taken, on the calling
    // thread: called on the interface thread before the application goes, so that no worker is left
    // starting an engine while the process ends.
    void end();

private:
    void run();
    void prepareWindowPlayer();

    std::chrono::milliseconds _nextPlayerDelay;
    QObject _context;
    QThreadPool _pool;
    std::mutex _mutex;
    std::unique_ptr<MpvPlayer> _player;
    bool _closed = false;
    bool _started = false;
    bool _preparing = false;
    QThread *_receiver = nullptr;
    QFuture<void> _work;
};

// The media engine service of a window's engine: makes libmpv players (one per playback controller).
class MediaEngine {
public:
    static constexpr const char *serviceName = "kestro.media_engine";

    // Prepares the process for players (libmpv needs the C numeric locale); players do it again
    // themselves, so calling this is optional and may be repeated.
    static void initialize();

    // Starts one player and its software renderer on a worker thread and ends them again, once per
    // process. libmpv's first start in a process costs several times what every later one does (its
    // libraries and tables are set up then); paid here, a window's player starts in a fraction of
    // the time on the interface thread. Then a player with the default settings is made there, ahead,
    // for the window. Returns the work, finished when both are done. The work is waited for when the
    // application is about to quit.
    static QFuture<void> warmUp();

    // The player the warm-up made ahead (default settings, living on the interface thread): null when
    // none is ready. The main window's is taken first; the next, made when it is taken, serves the
    // floating player's window.
    static std::unique_ptr<MpvPlayer> takePreparedPlayer();

    std::unique_ptr<MpvPlayer> createPlayer(const MpvPlayerSettings &settings = {}) const;
};

} // namespace kestro
