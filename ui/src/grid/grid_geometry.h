#pragma once

#include "grid/grid_layout.h"

#include <QSizeF>

class QWidget;

namespace kestro {

// The one responsive geometry of every poster and tile grid: card width, spacing, column count and the
// caption height under each poster, so that all grids line up the same way in every window size.
// Sizes are logical pixels. Build it from the window (`of`) where it is needed; it is a plain value.
struct KestroGridGeometry {
    // The grids' padding on each side.
    static constexpr double gridPadding = 4;
    static constexpr double compactShortestSide = 600;

    double cardWidth = 104;
    double spacing = 6;
    // The window's shortest side is below 600.
    bool compact = true;
    int maxColumns = 10;
    // The text scale of the window, which the caption height follows.
    double textScale = 1.0;

    static KestroGridGeometry of(QSizeF windowSize, double textScale = 1.0);
    // The geometry of the window that holds `context`.
    static KestroGridGeometry of(const QWidget *context);

    // The width left for a card grid beside the category sidebar of the desktop browsers.
    // `horizontalInsets` is the window's left plus right system inset (none on desktop systems).
    static double desktopBrowserWidth(QSizeF windowSize, double horizontalInsets = 0);
    static double desktopBrowserWidth(const QWidget *context);

    // The column rule for an available width (padding included): how many cards fit, at most
    // maxColumns, at least one, and the width of each tile once the padding and gaps are taken off.
    int columnsFor(double width) const;
    double tileWidthFor(double width) const;
    // The card width that fills `width` with whole columns.
    double browserCardWidth(double width) const { return tileWidthFor(width); }

    // Height reserved under every poster for its title lines.
    double captionHeight() const { return captionHeight(compact, textScale); }
    static double captionHeight(bool compact, double textScale);
    static double captionHeight(const QWidget *context);

    // Fixed column counts for episode tiles: `tall` for the full episodes page, else the episodes
    // dialog. `width` is the width the grid has.
    static KestroFixedColumnCountGridDelegate episodeDelegate(double textScale, bool tall, double width);
    static KestroFixedColumnCountGridDelegate episodeDelegate(const QWidget *context, bool tall, double width);

    // The window size and text scale a widget's grids are laid out for.
    static QSizeF windowSizeOf(const QWidget *context);
    // The poster aspect of the dialogs' and rails' catalog cards: 0.64 in a portrait window narrower
    // than 900, else 0.68.
    static double catalogCardAspect(QSizeF windowSize)
    {
        return windowSize.width() < 900 && windowSize.height() > windowSize.width() ? 0.64 : 0.68;
    }
    static double textScaleOf(const QWidget *context);

    bool operator==(const KestroGridGeometry &) const = default;
};

} // namespace kestro
