#pragma once

#include "ports/clock.h"

#include <QColor>
#include <QEasingCurve>

#include <chrono>

namespace kestro {

// A colour that moves to each new target over a fixed time instead of jumping, read from a clock (so
// that a view asks for its value while painting and tests move the clock instead of waiting). A new
// target starts from wherever the colour is at that moment.
class KestroColorTransition {
public:
    explicit KestroColorTransition(QColor initial = Qt::transparent) : _from(initial), _to(initial) {}

    // Moves towards target from now on; a target equal to the current one changes nothing.
    void setTarget(const QColor &target, Instant nowMicros, std::chrono::milliseconds duration);
    // Ends any motion at value.
    void jumpTo(const QColor &value);

    QColor target() const { return _to; }
    QColor value(Instant nowMicros) const;
    bool isRunning(Instant nowMicros) const;

private:
    double progress(Instant nowMicros) const;

    QColor _from;
    QColor _to;
    Instant _startMicros = 0;
    qint64 _durationMicros = 0;
};

// One animated move of a number (a scroll offset), from a start value to an end value over a duration
// along an easing curve, read from a clock.
class KestroValueMotion {
public:
    KestroValueMotion() = default;
    KestroValueMotion(double from, double to, Instant startMicros, std::chrono::milliseconds duration,
                      QEasingCurve curve);

    double value(Instant nowMicros) const;
    bool isFinished(Instant nowMicros) const;
    double end() const { return _to; }

private:
    double _from = 0;
    double _to = 0;
    Instant _startMicros = 0;
    qint64 _durationMicros = 0;
    QEasingCurve _curve;
};

} // namespace kestro
