#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace kestro {

// One run of a line of text in its own colour.
struct KestroTextRun {
    QString text;
    QColor color;
};

// A line of text runs laid out left to right in one font, shrunk (never grown) to fit a box.
class KestroFittedLine {
public:
    KestroFittedLine(QFont font, QList<KestroTextRun> runs, double lineHeight = 0);

    // The size of the line at full scale; the height is at least lineHeight.
    QSizeF naturalSize() const { return _natural; }
    // min(1, box width / natural width, box height / natural height); unbounded sides do not count.
    double scaleFor(QSizeF box) const;
    // Draws the line scaled to fit box, placed by alignment (horizontal and vertical parts).
    void paint(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const;

private:
    QFont _font;
    QList<KestroTextRun> _runs;
    QList<double> _advances;
    QSizeF _natural;
};

// Where a size lands inside box under alignment (already resolved to left/right).
QPointF alignedOrigin(const QRectF &box, QSizeF size, Qt::Alignment alignment);

} // namespace kestro
