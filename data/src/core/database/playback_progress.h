#pragma once

#include "ports/clock.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace kestro {

// The saved progress of one title or episode. Episode keys are "episode_" + series id + "_" + episode id.
struct PlaybackProgress {
    QString mediaId;
    std::int64_t positionMs = 0;
    std::int64_t durationMs = 0;
    Instant updatedAt = 0; // UTC microseconds
    bool isCompleted = false;

    // 0 when the duration is unknown, else position / duration clamped to 0..1.
    double fraction() const
    {
        if (durationMs < 1)
            return 0.0;
        return std::clamp(static_cast<double>(positionMs) / static_cast<double>(durationMs), 0.0, 1.0);
    }

    friend bool operator==(const PlaybackProgress &, const PlaybackProgress &) = default;
};

} // namespace kestro
