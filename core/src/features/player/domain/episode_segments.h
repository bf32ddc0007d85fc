#pragma once

#include <QList>

#include <chrono>
#include <optional>

namespace kestro {

// One time range of an episode, from its beginning; millisecond precision.
struct EpisodeSegment {
    std::chrono::milliseconds start{0};
    std::chrono::milliseconds end{0};

    // start <= position < end
    bool contains(std::chrono::microseconds position) const { return start <= position && position < end; }

    friend bool operator==(const EpisodeSegment &, const EpisodeSegment &) = default;
};

// The intro and credits ranges of an episode. Two empty lists mean nothing is known; every failure
// of the segment lookup gives that value.
struct EpisodeSegments {
    QList<EpisodeSegment> intro{};
    QList<EpisodeSegment> credits{};

    bool isEmpty() const { return intro.isEmpty() && credits.isEmpty(); }

    // The end of the first intro segment that holds the position: where "skip intro" jumps to.
    std::optional<std::chrono::milliseconds> introEnd(std::chrono::microseconds position) const;

    bool inCredits(std::chrono::microseconds position) const;

    // Whether the player offers the next episode: inside known credits, or, when no credits are
    // known, within the last 5 % of the episode (at most one minute).
    bool offerNextEpisode(std::chrono::microseconds position, std::chrono::microseconds duration, bool hasNext) const;

    friend bool operator==(const EpisodeSegments &, const EpisodeSegments &) = default;
};

} // namespace kestro
