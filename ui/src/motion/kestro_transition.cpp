/*
 * Works out where an animated colour or number stands at a given moment, with no timer of its own.
 * The caller passes the time in microseconds to each query and has to schedule repaints itself
 * while a motion runs. A colour can be redirected in flight, whereas a value motion is replaced by
 * a new one to change course.
 */
#include "motion/kestro_transition.h"

#include "core/theme/app_theme_tokens.h"

#include <algorithm>

namespace kestro {

void KestroColorTransition::setTarget(const QColor &target, Instant nowMicros, std::chrono::milliseconds duration)
{
    if (target == _to)
        return;
    // Must come first, because value() still needs the old target, start and duration.
    _from = value(nowMicros);
    _to = target;
    _startMicros = nowMicros;
    _durationMicros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

void KestroColorTransition::jumpTo(const QColor &value)
{
    _from = value;
    _to = value;
    _durationMicros = 0;
}

double KestroColorTransition::progress(Instant nowMicros) const
{
    // Covers a colour that has not moved yet and one set by jumpTo, and keeps zero out of the
    // division.
    if (_durationMicros <= 0)
        return 1;
    return std::clamp(static_cast<double>(nowMicros - _startMicros) / static_cast<double>(_durationMicros), 0.0, 1.0);
}

QColor KestroColorTransition::value(Instant nowMicros) const
{
    const double t = progress(nowMicros);
    if (t >= 1)
        return _to;
    return lerpColor(_from, _to, t);
}

bool KestroColorTransition::isRunning(Instant nowMicros) const
{
    return progress(nowMicros) < 1;
}

KestroValueMotion::KestroValueMotion(double from, double to, Instant startMicros, std::chrono::milliseconds duration,
                                     QEasingCurve curve)
    : _from(from), _to(to), _startMicros(startMicros),
      _durationMicros(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()), _curve(curve)
{
}

double KestroValueMotion::value(Instant nowMicros) const
{
    if (_durationMicros <= 0 || isFinished(nowMicros))
        return _to;
    const double t = std::clamp(static_cast<double>(nowMicros - _startMicros) / static_cast<double>(_durationMicros),
                                0.0, 1.0);
    // For OutCubic, half the time gives 0.875 of the way, so a move from 0 to 100 stands at 87.5.
    return _from + (_to - _from) * _curve.valueForProgress(t);
}

bool KestroValueMotion::isFinished(Instant nowMicros) const
{
    return nowMicros - _startMicros >= _durationMicros;
}

} // namespace kestro
