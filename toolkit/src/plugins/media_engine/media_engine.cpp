#include "plugins/media_engine/media_engine.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/render.h>

#include <clocale>
#include <mutex>

namespace kestro {

void MediaEngine::initialize()
{
    std::setlocale(LC_NUMERIC, "C");
}

MediaEngineWarmUp::MediaEngineWarmUp(std::chrono::milliseconds nextPlayerDelay) : _nextPlayerDelay(nextPlayerDelay)
{
    // A thread of its own, so that it never holds one of the shared workers for long.
    _pool.setMaxThreadCount(1);
}

MediaEngineWarmUp::~MediaEngineWarmUp()
{
    end();
}

QFuture<void> MediaEngineWarmUp::start()
{
    std::lock_guard lock(_mutex);
    if (!_started) {
        _started = true;
        _receiver = QThread::currentThread();
        _work = QtConcurrent::run(&_pool, [this] { run(); });
    }
    return _work;
}

std::unique_ptr<MpvPlayer> MediaEngineWarmUp::takePreparedPlayer()
{
    std::lock_guard lock(_mutex);
    std::unique_ptr<MpvPlayer> player = std::move(_player);
    // The next window's player (the floating player's) is made ahead in its place, once the window
    // that took this one has settled.
    if (player && !_closed && !_preparing) {
        _preparing = true;
        QTimer::singleShot(_nextPlayerDelay, &_context, [this] {
            std::lock_guard lock(_mutex);
            if (_closed)
                _preparing = false;
            else
                (void)QtConcurrent::run(&_pool, [this] { prepareWindowPlayer(); });
        });
    }
    return player;
}

void MediaEngineWarmUp::end()
{
    std::unique_ptr<MpvPlayer> left;
    {
        std::lock_guard lock(_mutex);
        _closed = true;
        left = std::move(_player);
    }
    // A player the work is making now is ended there, as the offer is closed.
    _pool.waitForDone();
}

void MediaEngineWarmUp::run()
{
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
    {
        std::lock_guard lock(_mutex);
        _preparing = true;
    }
    prepareWindowPlayer();
}

// Makes a window's player on the worker and hands it to the thread that started the warm-up, where
// everything about it runs.
void MediaEngineWarmUp::prepareWindowPlayer()
{
    {
        std::lock_guard lock(_mutex);
        if (_closed) {
            _preparing = false;
            return;
        }
    }
    std::unique_ptr<MpvPlayer> player;
    try {
        player = std::make_unique<MpvPlayer>();
    } catch (const MpvError &) {
        // The window's player says so when it is made.
    }
    std::unique_lock lock(_mutex);
    _preparing = false;
    if (!player)
        return;
    if (_closed) {
        lock.unlock();
        player->dispose().waitForFinished();
        return;
    }
    player->moveToThread(_receiver);
    _player = std::move(player);
}

namespace {

// The process's warm-up. Never destroyed: it is ended on the interface thread when the application is
// about to quit.
MediaEngineWarmUp &processWarmUp()
{
    static auto *warmUp = new MediaEngineWarmUp;
    return *warmUp;
}

} // namespace

std::unique_ptr<MpvPlayer> MediaEngine::takePreparedPlayer()
{
    return processWarmUp().takePreparedPlayer();
}

QFuture<void> MediaEngine::warmUp()
{
    static std::once_flag ending;
    std::call_once(ending, [] {
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             [] { processWarmUp().end(); });
    });
    return processWarmUp().start();
}

std::unique_ptr<MpvPlayer> MediaEngine::createPlayer(const MpvPlayerSettings &settings) const
{
    return std::make_unique<MpvPlayer>(settings);
}

} // namespace kestro
