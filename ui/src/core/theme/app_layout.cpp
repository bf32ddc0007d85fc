/*
 * Turns a window size into widths and spacings through fixed thresholds and clamped fractions.
 * AppLayout::of copies the size of the widget's top-level window, and the methods compute from
 * that copy alone.
 */
#include "core/theme/app_layout.h"

#include <QWidget>

#include <algorithm>

namespace kestro {

namespace {

QSizeF windowSizeOf(const QWidget *widget)
{
    // Null gives an invalid size of -1 by -1, which reads as compact and not landscape.
    if (!widget)
        return {};
    return QSizeF(widget->window()->size());
}

} // namespace

AppLayout AppLayout::of(const QWidget *widget)
{
    return AppLayout(windowSizeOf(widget));
}

double AppLayout::shortestSide() const
{
    return std::min(_size.width(), _size.height());
}

double AppLayout::gutter() const
{
    if (compact())
        return 8;
    return _size.width() >= wideGutterMinWidth ? 32 : 20;
}

bool AppLayout::ultrawide() const
{
    const double w = _size.width();
    const double h = _size.height();
    // The height test comes before the division, so a zero height never reaches it.
    return w >= 1600 && h >= 720 && w / h >= 2.2;
}

double AppLayout::sidebarWidth() const
{
    const double w = _size.width();
    if (compact() && landscape())
        return std::clamp(0.26 * w, 164.0, 280.0);
    return std::clamp(0.22 * w, 136.0, 260.0);
}

double AppLayout::browserSidebarWidth() const
{
    // A 700 by 800 window has a 154 sidebar; 154 + 120 = 274 is then cut to 38 % of the width,
    // 266.
    const double extra = compact() && landscape() ? 40 : 120;
    const double upper = 0.38 * _size.width();
    // Written as max-then-min so an empty range (a window too narrow for side categories) still
    // gives a number instead of undefined behaviour.
    return std::min(std::max(sidebarWidth() + extra, 180.0), upper);
}

double browserSearchWidth(QSizeF windowSize)
{
    if (windowSize.height() <= windowSize.width())
        return 240;
    return std::clamp((windowSize.width() - 40) / 2, 100.0, 240.0);
}

double browserSearchWidth(const QWidget *widget)
{
    return browserSearchWidth(windowSizeOf(widget));
}

} // namespace kestro
