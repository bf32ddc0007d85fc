/*
 * Derives card sizes, column counts and caption heights from a window's size and text scale. The
 * overloads taking a widget read those two values from it and hand them to the plain-number
 * versions, which hold the rules. No state is kept between calls, so a geometry built earlier does
 * not follow a later resize.
 */
#include "grid/grid_geometry.h"

#include "core/theme/app_theme_context.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

bool isCompact(QSizeF size)
{
    return std::min(size.width(), size.height()) < KestroGridGeometry::compactShortestSide;
}

// std::clamp with an empty range is undefined; max-then-min gives the upper bound instead.
double clampTo(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

KestroGridGeometry KestroGridGeometry::of(QSizeF windowSize, double textScale)
{
    KestroGridGeometry geometry;
    geometry.compact = isCompact(windowSize);
    // A 1600-wide window gives 163.2; a 1000-wide one gives 102, raised to 118.
    geometry.cardWidth = geometry.compact ? 104 : std::clamp(0.102 * windowSize.width(), 118.0, 210.0);
    geometry.spacing = geometry.compact ? 6 : 14;
    geometry.maxColumns = 10;
    geometry.textScale = textScale;
    return geometry;
}

KestroGridGeometry KestroGridGeometry::of(const QWidget *context)
{
    return of(windowSizeOf(context), textScaleOf(context));
}

double KestroGridGeometry::desktopBrowserWidth(QSizeF windowSize, double horizontalInsets)
{
    const double w = windowSize.width();
    const double h = windowSize.height();
    const bool compact = isCompact(windowSize);
    const double margin = compact ? 8 : (w >= 1440 ? 32 : 20);
    const double available = w - horizontalInsets - 2 * margin;
    const double upper = std::max(1.0, w);
    // Narrow windows give the grid the whole width inside the margins, with nothing taken off for
    // a sidebar.
    if (w < 700)
        return clampTo(available, 1, upper);
    const bool landscapeCompact = compact && w > h;
    const double sidebar = landscapeCompact ? std::clamp(0.26 * w, 164.0, 280.0) : std::clamp(0.22 * w, 136.0, 260.0);
    // At 1440 by 900 the sidebar is 260 and the block 380, leaving 1376 - 392 = 984. In a portrait
    // window 700 wide, 154 + 120 = 274 is cut to 266.
    const double block = clampTo(sidebar + (landscapeCompact ? 40 : 120), 180, 0.38 * w);
    const double gap = h >= 600 ? 12 : 8;
    return clampTo(available - (block + gap), 1, upper);
}

double KestroGridGeometry::desktopBrowserWidth(const QWidget *context)
{
    return desktopBrowserWidth(windowSizeOf(context));
}

int KestroGridGeometry::columnsFor(double width) const
{
    // The last card has no gap after it, so one spacing is added to the width: at 104 and 6, 324
    // fits 330 / 110 = 3 cards.
    const double fit = std::floor((width + spacing) / (cardWidth + spacing));
    return static_cast<int>(clampTo(fit, 1, std::max(1, maxColumns)));
}

double KestroGridGeometry::tileWidthFor(double width) const
{
    const int columns = columnsFor(width);
    // Padding comes off here but not in the column count, so tiles can be narrower than cardWidth:
    // 324 gives 304 / 3, about 101.3. A width of 0 would give -8 and is held at 0.
    return std::max(0.0, (width - 2 * gridPadding - spacing * (columns - 1)) / columns);
}

double KestroGridGeometry::captionHeight(bool compact, double textScale)
{
    return compact ? 30 * textScale + 10 : 36 * textScale + 16;
}

double KestroGridGeometry::captionHeight(const QWidget *context)
{
    return captionHeight(isCompact(windowSizeOf(context)), textScaleOf(context));
}

KestroFixedColumnCountGridDelegate KestroGridGeometry::episodeDelegate(double textScale, bool tall, double width)
{
    const int columns = width >= 600 ? 4 : width >= 480 ? 3 : width >= 280 ? 2 : 1;
    // A width of 500 gives 3 columns, and tall tiles at text scale 1 get 180 + 34 = 214.
    return KestroFixedColumnCountGridDelegate(columns, 8, 8, (tall ? 180 : 82) + 34 * textScale);
}

KestroFixedColumnCountGridDelegate KestroGridGeometry::episodeDelegate(const QWidget *context, bool tall,
                                                                       double width)
{
    return episodeDelegate(textScaleOf(context), tall, width);
}

QSizeF KestroGridGeometry::windowSizeOf(const QWidget *context)
{
    // The default size is -1 by -1, which counts as compact.
    if (!context)
        return {};
    return QSizeF(context->window()->size());
}

double KestroGridGeometry::textScaleOf(const QWidget *context)
{
    return context ? AppThemeContext::displayScale(context) : 1.0;
}

} // namespace kestro
