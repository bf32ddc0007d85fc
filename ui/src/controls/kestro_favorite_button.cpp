/*
 * Paints a fixed-size square heart button whose fill and icon follow a stored flag. A press only
 * runs the action given by the owner and does not flip the flag; the owner calls setFavorite() to
 * change the look.
 */
#include "controls/kestro_favorite_button.h"

#include "kit/kestro_icons.h"

#include <QPainter>

#include <cmath>

namespace kestro {

KestroFavoriteButton::KestroFavoriteButton(bool isFavorite, std::function<void()> onPressed, const QString &tooltip,
                                           double size, double iconSize, QWidget *parent)
    : KestroPressable(parent), _favorite(isFavorite), _size(size), _iconSize(iconSize)
{
    setObjectName(QStringLiteral("favorite-button"));
    // The widget is sized in whole pixels, so a fractional size is rounded to the nearest: 43.6
    // gives 44.
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
    setLabelForTools(tooltip);
    setOnPressed(std::move(onPressed));
}

void KestroFavoriteButton::setFavorite(bool isFavorite)
{
    _favorite = isFavorite;
    update();
}

KestroButtonStyle KestroFavoriteButton::buttonStyle() const
{
    // Only the fill depends on the flag. The outline keeps the neutral matching border, even on
    // the red fill.
    return KestroControlStyle::button(QColor::fromRgba(_favorite ? favoriteFill : KestroControlStyle::neutralFill));
}

QSize KestroFavoriteButton::sizeHint() const
{
    // Must round as the constructor does, so that the hint equals the fixed size.
    const int side = static_cast<int>(std::lround(_size));
    return QSize(side, side);
}

void KestroFavoriteButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KestroButtonStyle style = buttonStyle();
    style.paint(painter, QRectF(rect()), state());
    paintKestroIcon(painter, QRectF(rect()), _favorite ? KestroIcons::favorite : KestroIcons::favoriteBorder, _iconSize,
                    style.foreground);
}

} // namespace kestro
