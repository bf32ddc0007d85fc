/*
 * Paints the logo scaled to cover a square, clipped to rounded corners unless plain() made the
 * widget. A clip radius of 0 is what tells painting to leave out the clip.
 */
#include "widgets/app_brand_logo.h"

#include "assets/app_assets.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestro {

AppBrandLogo::AppBrandLogo(double size, QWidget *parent)
    : QWidget(parent), _size(size), _clipRadius(0.18 * size), _image(AppAssets::logo())
{
    setObjectName(QStringLiteral("app-brand-logo"));
    // A widget's size is in whole pixels, while painting keeps the exact _size: 32.4 gives a side
    // of 32.
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
}

AppBrandLogo *AppBrandLogo::plain(double size, QWidget *parent)
{
    auto *logo = new AppBrandLogo(size, parent);
    logo->_clipRadius = 0;
    return logo;
}

QSize AppBrandLogo::sizeHint() const
{
    const int side = static_cast<int>(std::lround(_size));
    return {side, side};
}

void AppBrandLogo::paintEvent(QPaintEvent *)
{
    // Leaves the box empty at its fixed size, and keeps a zero image size out of the divisions
    // below.
    if (_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, _size, _size);
    if (_clipRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, _clipRadius, _clipRadius);
        painter.setClipPath(clip);
    }
    // Cover: the image fills the box, cut to its aspect ratio around the centre.
    const QSizeF image = _image.size();
    // The larger ratio wins. A 200 × 100 image in a box of 40 gives max(0.2, 0.4) = 0.4, so the
    // part shown is 100 × 100, starting at x = 50.
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    painter.drawImage(box, _image, source);
}

} // namespace kestro
