#include "plugins/media_engine/media_engine.h"

#include <clocale>

namespace kestro {

void MediaEngine::initialize()
{
    std::setlocale(LC_NUMERIC, "C");
}

std::unique_ptr<MpvPlayer> MediaEngine::createPlayer(const MpvPlayerSettings &settings) const
{
    return std::make_unique<MpvPlayer>(settings);
}

} // namespace kestro
