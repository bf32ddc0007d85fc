/*
 * Draws a single glyph centred in a fixed square box: the setters store a value and ask for a
 * repaint, and paintEvent passes what they stored to paintKestroIcon.
 */
#include "kit/kestro_icon_view.h"

#include <QPainter>

#include <cmath>

namespace kestro {

KestroIconView::KestroIconView(KestroIcon icon, double size, QColor color, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size), _color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setIconSize(size);
}

void KestroIconView::setIcon(KestroIcon icon)
{
    _icon = icon;
    update();
}

void KestroIconView::setIconSize(double size)
{
    _size = size;
    // Rounded up so that a fractional size still fits: 20.5 gives a box of 21.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    update();
}

void KestroIconView::setColor(const QColor &color)
{
    _color = color;
    update();
}

void KestroIconView::setMirroredInRightToLeft(bool on)
{
    _mirrored = on;
    update();
}

void KestroIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_mirrored && isRightToLeft()) {
        // Moves then flips, so x becomes width - x: in a 20-wide box, 3 lands on 17.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    paintKestroIcon(painter, QRectF(rect()), _icon, _size, _color);
}

} // namespace kestro
