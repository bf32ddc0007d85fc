/*
 * Reads and moves one attached scroll bar. A jump sets the bar's value, and the resulting
 * valueChanged comes back out as offsetChanged; without a bar, both getters give 0.
 */
#include "grid/scroll_controller.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kestro {

KestroScrollController::KestroScrollController(QObject *parent) : QObject(parent) {}

double KestroScrollController::offset() const
{
    return _bar ? _bar->value() : 0.0;
}

double KestroScrollController::maxScrollExtent() const
{
    return _bar ? _bar->maximum() : 0.0;
}

void KestroScrollController::jumpTo(double offset)
{
    // NaN would pass through the clamp and has no integer to round to.
    if (!_bar || !std::isfinite(offset))
        return;
    _bar->setValue(static_cast<int>(std::lround(std::clamp(offset, 0.0, maxScrollExtent()))));
}

void KestroScrollController::attach(QScrollBar *bar)
{
    if (_bar == bar)
        return;
    // Drops the old bar's connection first, so its later changes are not reported as this
    // position.
    disconnect(_valueConnection);
    _bar = bar;
    if (bar)
        _valueConnection = connect(bar, &QScrollBar::valueChanged, this,
                                   [this](int value) { emit offsetChanged(value); });
}

void KestroScrollController::detach(const QScrollBar *bar)
{
    // Releases only the bar still held, so a late detach cannot cut off a newer one.
    if (_bar == bar)
        attach(nullptr);
}

} // namespace kestro
