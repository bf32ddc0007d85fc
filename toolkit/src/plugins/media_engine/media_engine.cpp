#include "plugins/media_engine/media_engine.h"

#include <QtConcurrent/QtConcurrentRun>

#include <mpv/render.h>

#include <clocale>

namespace kestro {

void MediaEngine::initialize()
{
    std::setlocale(LC_NUMERIC, "C");
}

QFuture<void> MediaEngine::warmUp()
{
    static const QFuture<void> work = QtConcurrent::run([] {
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
        }
    });
    return work;
}

std::unique_ptr<MpvPlayer> MediaEngine::createPlayer(const MpvPlayerSettings &settings) const
{
    return std::make_unique<MpvPlayer>(settings);
}

} // namespace kestro
