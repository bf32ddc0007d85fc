#pragma once

#include "plugins/media_engine/mpv_player.h"

#include <memory>

namespace kestro {

// The media engine service of a window's engine: makes libmpv players (one per playback controller).
class MediaEngine {
public:
    static constexpr const char *serviceName = "kestro.media_engine";

    // Prepares the process for players (libmpv needs the C numeric locale); players do it again
    // themselves, so calling this is optional and may be repeated.
    static void initialize();

    std::unique_ptr<MpvPlayer> createPlayer(const MpvPlayerSettings &settings = {}) const;
};

} // namespace kestro
