#pragma once

#include <QSizeF>

#include <functional>

namespace kestro {

// How the Live TV body arranges itself for the space it gets (below the guide banner) and the window.
struct LiveTvBreakpoints {
    static constexpr double desktopMinWidth = 1000;
    static constexpr double desktopMinHeight = 560;
    static constexpr double shortLandscapeBelowHeight = 600;
    // The desktop top bar's box is at least this high.
    static constexpr double desktopHeaderHeight = 78;

    // Three panes (categories, channel list, player): a body of at least 1000 × 560.
    bool desktop = false;
    // Wider than high and under 600 high: tighter gaps.
    bool shortLandscape = false;
    // The category column beside the content (window at least 700 wide), else the category picker.
    bool sideCategories = false;
    // Window at least 1600 × 720 with an aspect ratio of at least 2.2.
    bool ultrawide = false;

    static LiveTvBreakpoints of(QSizeF body, QSizeF window);
};

// The three columns of the desktop layout on an ultrawide window, made once for a size: the player
// keeps a 16:9 picture over a guide block of four rows, and the rest is split 40:60 between the
// categories and the channels.
struct UltrawideLiveLayout {
    double categoryWidth = 0;
    double channelWidth = 0;
    double playbackWidth = 0;
    double guideHeight = 0;

    // `size` is the row under the top bar; `scaled` passes a font size through the window's text
    // scaling (the identity when none is given).
    static UltrawideLiveLayout make(QSizeF size, const std::function<double(double)> &scaled = {});
};

// The channel column of the desktop layout beside the categories, off an ultrawide window.
double desktopChannelColumnWidth(double bodyWidth);

// The height of the video box in the desktop playback pane of the given size.
double desktopVideoHeight(QSizeF pane, bool ultrawide);

} // namespace kestro
