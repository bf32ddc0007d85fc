#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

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

// The share of the pixels of `area` that are not `background`: 0 for a region where nothing was drawn.
inline double drawnShare(const QImage &picture, QRect area, QColor background)
{
    area = area.intersected(picture.rect());
    if (area.isEmpty())
        return 0;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb plain = background.rgb() & RGB_MASK;
    qint64 drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            drawn += (line[x] & RGB_MASK) != plain;
    }
    return double(drawn) / (qint64(area.width()) * area.height());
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
