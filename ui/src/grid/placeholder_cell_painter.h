#pragma once

#include "grid/grid_cell_painter.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QString>

#include <memory>

namespace kestro {

// One record of a placeholder grid: what its caption says.
struct KestroPlaceholderItem {
    QString title;
    QString subtitle;
};

using KestroPlaceholderItems = std::shared_ptr<const QList<KestroPlaceholderItem>>;

// Colours and sizes of the placeholder cells, filled from the theme by the caller.
struct KestroPlaceholderCellStyle {
    QColor posterFill;
    QColor posterMark;
    QColor title;
    QColor subtitle;
    QColor hoverBorder;
    QColor focusBorder;
    QFont titleFont;
    QFont subtitleFont;
    QFont markFont;
    // Height under the poster for the two caption lines.
    double captionHeight = 52;
    double cornerRadius = 10;
};

// Paints a poster-shaped tile (rounded, with the title's first letter) above a title and a subtitle
// line: what the grids show until the real poster cards paint them. The laid-out texts are kept per
// cell (at most `textCacheLimit` cells), so scrolling repaints cost no text layout.
class KestroPlaceholderCellPainter : public KestroGridCellPainter {
public:
    static constexpr int textCacheLimit = 512;

    KestroPlaceholderCellPainter(KestroPlaceholderItems items, KestroPlaceholderCellStyle style);

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

    int cachedCellCount() const { return static_cast<int>(_texts.size()); }

private:
    struct CellTexts {
        double width = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QStaticText mark;
        QStaticText title;
        QStaticText subtitle;
    };

    const CellTexts &textsFor(const KestroGridCell &cell, double width);

    KestroPlaceholderItems _items;
    KestroPlaceholderCellStyle _style;
    QHash<int, CellTexts> _texts;
};

} // namespace kestro
