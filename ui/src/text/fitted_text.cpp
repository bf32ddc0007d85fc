/*
 * Measures runs of text once and draws them as a single line shrunk to fit a box. The constructor
 * stores the advance of each run and the natural size; paint() asks scaleFor() for the factor,
 * alignedOrigin() for the position, and then draws in unscaled coordinates under a scaled painter.
 */
#include "text/fitted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kestro {

KestroFittedLine::KestroFittedLine(QFont font, QList<KestroTextRun> runs, double lineHeight)
    : _font(std::move(font)), _runs(std::move(runs))
{
    // The advances are kept in the order of the runs, because paint() uses the same index for both
    // lists.
    const QFontMetricsF metrics(_font);
    double width = 0;
    for (const KestroTextRun &run : _runs) {
        const double advance = metrics.horizontalAdvance(run.text);
        _advances.append(advance);
        width += advance;
    }
    _natural = QSizeF(width, std::max(metrics.height(), lineHeight));
}

double KestroFittedLine::scaleFor(QSizeF box) const
{
    double scale = 1;
    if (_natural.width() > 0 && std::isfinite(box.width()))
        scale = std::min(scale, std::max(0.0, box.width()) / _natural.width());
    if (_natural.height() > 0 && std::isfinite(box.height()))
        scale = std::min(scale, std::max(0.0, box.height()) / _natural.height());
    return scale;
}

QPointF alignedOrigin(const QRectF &box, QSizeF size, Qt::Alignment alignment)
{
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    double y = box.top() + (box.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - size.height();
    // QRectF::right() is left plus width, so a size of 40 right-aligned in a box from 0 to 100
    // starts at exactly 60.
    return {x, y};
}

void KestroFittedLine::paint(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const
{
    const double scale = scaleFor(box.size());
    if (scale <= 0)
        return;
    const QSizeF scaled = _natural * scale;
    const QPointF origin = alignedOrigin(box, scaled, alignment);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.setFont(_font);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    double x = 0;
    for (int i = 0; i < _runs.size(); ++i) {
        painter.setPen(_runs.at(i).color);
        // The extra pixel widens this run's rectangle only; x moves on by the measured advance, so
        // the runs stay adjacent.
        painter.drawText(QRectF(x, 0, _advances.at(i) + 1, _natural.height()), _runs.at(i).text, option);
        x += _advances.at(i);
    }
    painter.restore();
}

} // namespace kestro
