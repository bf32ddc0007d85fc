#pragma once

// The real player for tests that play media: libmpv without a sound device.
#include "features/player/data/mpv_playback_engine.h"

#include <memory>

namespace kestro::testing {

// Without a sound device; without the software video output either when `video` is false.
inline MpvPlaybackEngine::Options silentMpvOptions(bool video = true)
{
    MpvPlaybackEngine::Options options;
    options.player.overrides = {{"ao", "null"}};
    options.video = video;
    return options;
}

// An engine for an environment's makePlaybackEngine.
inline std::unique_ptr<PlaybackEngine> silentMpvEngine(bool video = true)
{
    return std::make_unique<MpvPlaybackEngine>(silentMpvOptions(video));
}

} // namespace kestro::testing
