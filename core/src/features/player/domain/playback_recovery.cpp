/*
 * Tracks an unbroken run of small forward steps across position updates; observe() extends or
 * clears it, and reset() starts afresh.
 */
#include "features/player/domain/playback_recovery.h"

namespace kestro {

using namespace std::chrono_literals;

bool PlaybackRecovery::observe(std::chrono::microseconds position, bool buffering, bool playing)
{
    const std::chrono::microseconds step = _lastPosition ? position - *_lastPosition : 0us;
    _lastPosition = position;
    // A repeated position or a jump over 2 s also ends the run. Steps of 40 and 60 ms reach the
    // goal.
    if (playing && !buffering && step > 0us && step <= 2s) {
        ++_forwardSteps;
        _forwardProgress += step;
        return _forwardSteps >= 2 && _forwardProgress >= 100ms;
    }
    _forwardProgress = 0us;
    _forwardSteps = 0;
    return false;
}

void PlaybackRecovery::reset(std::optional<std::chrono::microseconds> position)
{
    _lastPosition = position;
    _forwardProgress = 0us;
    _forwardSteps = 0;
}

} // namespace kestro
