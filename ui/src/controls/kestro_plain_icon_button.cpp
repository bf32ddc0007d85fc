/*
 * Paints a lone icon in a fixed square, with a translucent white disc beneath it on hover or
 * focus. Without a press action the base reports neither state, so no disc appears until
 * setOnPressed() has been called.
 */
#include "controls/kestro_plain_icon_button.h"

#include <QPainter>

namespace kestro {

KestroPlainIconButton::KestroPlainIconButton(KestroIcon icon, double iconSize, QColor color, int size, QWidget *parent)
    : KestroPressable(parent), _icon(icon), _iconSize(iconSize), _color(std::move(color))
{
    setFixedSize(size, size);
}

void KestroPlainIconButton::setColor(const QColor &color)
{
    _color = color;
    update();
}

void KestroPlainIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KestroControlState s = state();
    if (s.hovered || s.focused) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, s.focused ? 36 : 20));
        // The disc is inset by 2 on each side: a button of size 32 gets a disc 28 across.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    paintKestroIcon(painter, QRectF(rect()), _icon, _iconSize, _color);
}

} // namespace kestro
