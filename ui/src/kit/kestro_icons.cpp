/*
 * Draws an icon as one character of text in the icon font and leaves the painter's font and pen as
 * they were.
 */
#include "kit/kestro_icons.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

#include <cmath>

namespace kestro {

void paintKestroIcon(QPainter &painter, const QRectF &rect, KestroIcon icon, double size, const QColor &color)
{
    if (icon.isNull() || size <= 0)
        return;
    painter.save();
    // The font takes a whole size of at least 1: 0.3 rounds to 0 and is raised to 1.
    painter.setFont(AppFonts::iconFont(std::max(1, static_cast<int>(std::lround(size)))));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(icon.codePoint)));
    painter.restore();
}

} // namespace kestro
