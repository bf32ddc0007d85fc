#include "plugins/media_engine/media_engine.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/render.h>

#include <clocale>
#include <mutex>

namespace kestro {

void MediaEngine::initialize()
{
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

// The warm-up's own thread, so that it never holds one of the shared workers for long. The pool waits
// for the work when the program ends.
QThreadPool &warmUpPool()
{
    struct SingleThreadPool : QThreadPool {
        SingleThreadPool() { setMaxThreadCount(1); }
    };
    static SingleThreadPool pool;
    return pool;
}

// The player made ahead for the window, until it is taken or the program ends.
struct PreparedPlayer {
    std::mutex mutex;
    std::unique_ptr<MpvPlayer> player;
    bool closed = false;
    // One still here when the process ends without its interface quitting is left to the process's
    // end: ending it needs the interface thread.
    ~PreparedPlayer() { (void)player.release(); }
};

PreparedPlayer &preparedPlayer()
{
    static PreparedPlayer prepared;
    return prepared;
}

// Makes the window's player on the calling worker and hands it to the interface thread, where
// everything about it runs.
void prepareWindowPlayer()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    std::unique_ptr<MpvPlayer> player;
    try {
        player = std::make_unique<MpvPlayer>();
    } catch (const MpvError &) {
        return; // the window's player says so when it is made
    }
    PreparedPlayer &prepared = preparedPlayer();
    std::unique_lock lock(prepared.mutex);
    if (prepared.closed) {
        lock.unlock();
        player->dispose().waitForFinished();
        return;
    }
    player->moveToThread(application->thread());
    prepared.player = std::move(player);
    lock.unlock();
    // Not taken by the end, it goes with the interface, on its thread.
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] {
        PreparedPlayer &prepared = preparedPlayer();
        std::unique_ptr<MpvPlayer> left;
        std::lock_guard guard(prepared.mutex);
        prepared.closed = true;
        left = std::move(prepared.player);
    });
}

} // namespace

std::unique_ptr<MpvPlayer> MediaEngine::takePreparedPlayer()
{
    PreparedPlayer &prepared = preparedPlayer();
    std::lock_guard lock(prepared.mutex);
    // Asked for once: a window that had to make its own player has no use for a later one.
    prepared.closed = true;
    return std::move(prepared.player);
}

QFuture<void> MediaEngine::warmUp()
{
    static const QFuture<void> work = QtConcurrent::run(&warmUpPool(), [] {
        try {
            MpvPlayer player;
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            mpv_render_context *context = nullptr;
            if (mpv_render_context_create(&context, player.handle(), params) >= 0)
                mpv_render_context_free(context);
            player.dispose().waitForFinished();
        } catch (const MpvError &) {
            // An engine that cannot start says so when a window's player is made.
            return;
        }
        prepareWindowPlayer();
    });
    return work;
}

std::unique_ptr<MpvPlayer> MediaEngine::createPlayer(const MpvPlayerSettings &settings) const
{
    return std::make_unique<MpvPlayer>(settings);
}

} // namespace kestro
