/*
 * Answers playback questions from the intro and credits ranges of an episode. Known credits alone
 * decide when the next episode is offered; the window at the end is a fallback for episodes
 * without them.
 */
#include "features/player/domain/episode_segments.h"

#include <algorithm>

namespace kestro {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::optional<milliseconds> EpisodeSegments::introEnd(microseconds position) const
{
    for (const EpisodeSegment &segment : intro) {
        if (segment.contains(position))
            return segment.end;
    }
    return std::nullopt;
}

bool EpisodeSegments::inCredits(microseconds position) const
{
    return std::any_of(credits.begin(), credits.end(),
                       [&](const EpisodeSegment &segment) { return segment.contains(position); });
}

bool EpisodeSegments::offerNextEpisode(microseconds position, microseconds duration, bool hasNext) const
{
    if (!hasNext || duration <= microseconds::zero() || position < microseconds::zero())
        return false;
    if (inCredits(position))
        return true;
    // With known credits, a position outside them gives no offer, even in the last seconds.
    if (!credits.isEmpty())
        return false;
    // 5 % of the whole milliseconds, halves rounded up (the duration is positive).
    const qint64 durationMs = std::chrono::duration_cast<milliseconds>(duration).count();
    // Ten minutes are 600000 ms and give a window of 30000 ms; from 20 minutes on the cap of 60000
    // ms holds.
    const qint64 window = std::clamp<qint64>((durationMs * 5 + 50) / 100, 0, 60000);
    const microseconds remaining = duration - position;
    // A position past the end would otherwise count as inside the window.
    if (remaining < microseconds::zero())
        return false;
    return std::chrono::duration_cast<milliseconds>(remaining).count() <= window;
}

} // namespace kestro
