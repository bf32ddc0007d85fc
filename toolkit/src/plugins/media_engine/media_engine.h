#pragma once

#include "plugins/media_engine/mpv_player.h"

#include <QFuture>

#include <memory>

namespace kestro {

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
    // for the window. Returns the work, finished when both are done.
    static QFuture<void> warmUp();

    // The player the warm-up made ahead (default settings, living on the interface thread), once:
    // null when it is not ready or already taken, and none is kept for a later call once it was asked
    // for.
    static std::unique_ptr<MpvPlayer> takePreparedPlayer();

    std::unique_ptr<MpvPlayer> createPlayer(const MpvPlayerSettings &settings = {}) const;
};

} // namespace kestro
