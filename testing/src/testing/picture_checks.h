#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

namespace kestro::testing {

// How a widget is named in a failure: its object name, else its class.
inline QString widgetName(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

// The visible widgets under `root` that do not fit inside their parent: part of them is cut off on screen.
// The contents of scroll areas are left out: they are meant to run past the viewport.
inline QStringList widgetsCutOff(const QWidget *root)
{
    QStringList cut;
    for (const QWidget *child : root->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(root) || child->isWindow() || child->width() <= 0 || child->height() <= 0)
            continue;
        const QWidget *parent = child->parentWidget();
        // What a scroll area holds reaches past its viewport by design: it scrolls into view.
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent)
            continue;
        if (!parent->rect().contains(child->geometry()))
            cut << QStringLiteral("%1 in %2").arg(widgetName(child), widgetName(parent));
    }
    return cut;
}

// The share of the pixels of `area` for which `counts(rgb)` holds (0 for an area outside the picture).
template <typename Counts>
double pixelShare(const QImage &picture, QRect area, Counts counts)
{
    area = area.intersected(picture.rect());
    if (area.isEmpty())
        return 0;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 counted = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            counted += counts(line[x] & RGB_MASK);
    }
    return double(counted) / (qint64(area.width()) * area.height());
}

// The share of the pixels of `area` that are not `background`: 0 for a region where nothing was drawn.
inline double drawnShare(const QImage &picture, QRect area, QColor background)
{
    const QRgb plain = background.rgb() & RGB_MASK;
    return pixelShare(picture, area, [plain](QRgb rgb) { return rgb != plain; });
}

// The share of the pixels of `area` within `tolerance` of `colour` in each of red, green and blue: how much
// of it shows that colour (an icon's, a picture's that was loaded into it).
inline double colourShare(const QImage &picture, QRect area, QColor colour, int tolerance = 24)
{
    const QRgb wanted = colour.rgb();
    return pixelShare(picture, area, [wanted, tolerance](QRgb rgb) {
        return std::abs(qRed(rgb) - qRed(wanted)) <= tolerance && std::abs(qGreen(rgb) - qGreen(wanted)) <= tolerance &&
               std::abs(qBlue(rgb) - qBlue(wanted)) <= tolerance;
    });
}

// Where a widget lies in the picture of `window`, one of its ancestors.
inline QRect areaIn(const QWidget *window, const QWidget *widget)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The picture of a widget at its own size in device-independent pixels.
inline QImage pictureOf(QWidget *widget)
{
    QImage picture = widget->grab().toImage();
    if (picture.size() != widget->size())
        picture = picture.scaled(widget->size());
    return picture;
}

} // namespace kestro::testing
