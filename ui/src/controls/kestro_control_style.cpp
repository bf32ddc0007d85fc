/*
 * Turns the interaction state of a control into colours and outlines, and paints the resulting
 * rounded box. The style structs pick fill and border for a state through the free functions, and
 * their paint methods all end in paintKestroBox(). Focus takes precedence over hover throughout,
 * while pressed and disabled do not change the look here.
 */
#include "controls/kestro_control_style.h"

#include "core/theme/app_theme_tokens.h"

#include <QPainter>
#include <QPainterPath>

namespace kestro {

QColor kestroButtonFill(const QColor &fill, KestroControlState state)
{
    if (state.focused)
        return lerpColor(fill, Qt::white, 0.16);
    if (state.hovered)
        return lerpColor(fill, Qt::white, 0.10);
    return fill;
}

KestroBorderSide kestroButtonBorder(const QColor &fill, KestroControlState state)
{
    if (state.focused)
        return {lerpColor(fill, Qt::white, 0.65), 2};
    if (state.hovered)
        return {lerpColor(fill, Qt::white, 0.35), 1.5};
    return {lerpColor(fill, QColor::fromRgba(0xFF000000), 0.24), 1};
}

// The resting outline is a fixed colour, so the darkened resting border of kestroButtonBorder() is
// not used on this path.
KestroBorderSide KestroControlStyle::side(KestroControlState state)
{
    if (!state.focused && !state.hovered)
        return {QColor::fromRgba(restOutline), 1};
    return kestroButtonBorder(QColor::fromRgba(neutralFill), state);
}

QColor KestroButtonStyle::background(KestroControlState state) const
{
    return kestroButtonFill(fill, state);
}

// With matchingBorder the outline ignores the button's own fill, so differently coloured buttons
// share the same neutral outline.
KestroBorderSide KestroButtonStyle::border(KestroControlState state) const
{
    return matchingBorder ? KestroControlStyle::side(state) : kestroButtonBorder(fill, state);
}

void KestroButtonStyle::paint(QPainter &painter, const QRectF &rect, KestroControlState state) const
{
    paintKestroBox(painter, rect, radius, background(state), border(state));
}

void KestroSurfaceStyle::paint(QPainter &painter, const QRectF &rect) const
{
    paintKestroBox(painter, rect, radius, fill, side);
}

void paintKestroBox(QPainter &painter, const QRectF &rect, double radius, const QColor &fill,
                    const KestroBorderSide &side)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    // A Qt pen of width 0 still draws a thin line, so an outline without width has to be skipped
    // explicitly.
    if (side.width > 0 && side.color.alpha() > 0) {
        // The outline lies inside the edge: stroke the rectangle inset by half its width.
        const double half = side.width / 2;
        QPen pen(side.color, side.width);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks with the inset to keep the curves parallel: radius 8 with width 2
        // strokes at inset 1 with radius 7. The lower bound of 0 covers outlines thicker than
        // twice the radius.
        const double r = std::max(0.0, radius - half);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
    }
    painter.restore();
}

} // namespace kestro
