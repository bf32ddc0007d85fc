/*
 * Computes pane sizes and layout switches for the Live TV body from plain sizes, without touching
 * a widget. The functions keep no state, so they can be called again on every resize.
 */
#include "features/channels/application/live_tv_layout.h"

#include "core/theme/app_layout.h"

#include <algorithm>

namespace kestro {

LiveTvBreakpoints LiveTvBreakpoints::of(QSizeF body, QSizeF window)
{
    const AppLayout layout(window);
    LiveTvBreakpoints points;
    points.desktop = body.width() >= desktopMinWidth && body.height() >= desktopMinHeight;
    points.shortLandscape = body.width() > body.height() && body.height() < shortLandscapeBelowHeight;
    points.sideCategories = layout.sideCategories();
    points.ultrawide = layout.ultrawide();
    return points;
}

UltrawideLiveLayout UltrawideLiveLayout::make(QSizeF size, const std::function<double(double)> &scaled)
{
    const auto s = [&scaled](double x) { return scaled ? scaled(x) : x; };
    const double w = size.width();
    const double h = size.height();
    const double row = std::max(1.5 * s(32) + 22, 72.0);
    const double buttons = std::max(1.4 * s(16) + 18, 48.0);
    UltrawideLiveLayout layout;
    // At 1920 × 900 without scaling, row is 72 and buttons 48, so the guide takes 4 × 78 + 24 + 48
    // + 30 = 414 and leaves 474 for the video.
    layout.guideHeight = 4 * (row + 6) + s(24) + buttons + 30;
    const double video = std::max(h - layout.guideHeight - 12, 110.0);
    // The cap of w - 664 leaves at least 640 for the other two columns after 24 of gaps.
    layout.playbackWidth = std::min(video * 16 / 9, w - 664);
    layout.categoryWidth = 0.4 * (w - layout.playbackWidth - 24);
    layout.channelWidth = w - layout.playbackWidth - 24 - layout.categoryWidth;
    return layout;
}

double desktopChannelColumnWidth(double bodyWidth)
{
    return std::clamp(0.34 * bodyWidth, 240.0, 600.0);
}

double desktopVideoHeight(QSizeF pane, bool ultrawide)
{
    const double natural = pane.width() * 9 / 16;
    if (ultrawide)
        return natural;
    // A pane of 800 × 600 would allow 450 at 16:9 but gets 346.
    return std::min(natural, std::max(pane.height() - 254, 110.0));
}

} // namespace kestro
