#pragma once

#include <chrono>
#include <optional>

namespace kestro {

// Decides when a live stream that stalled or was reopened plays normally again: two or more
// consecutive small forward steps while playing, adding up to at least 100 ms.
class PlaybackRecovery {
public:
    // Called with every position update of the media engine; true once the stream plays again.
    bool observe(std::chrono::microseconds position, bool buffering, bool playing);

    // Starts a new run; the position (when given) becomes the reference for the next step.
    void reset(std::optional<std::chrono::microseconds> position = std::nullopt);

    std::optional<std::chrono::microseconds> lastPosition() const { return _lastPosition; }
    std::chrono::microseconds forwardProgress() const { return _forwardProgress; }
    int forwardSteps() const { return _forwardSteps; }

private:
    std::optional<std::chrono::microseconds> _lastPosition{};
    std::chrono::microseconds _forwardProgress{0};
    int _forwardSteps = 0;
};

} // namespace kestro
