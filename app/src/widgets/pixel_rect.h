#pragma once

#include <QRect>
#include <QRectF>

#include <cmath>

namespace kestro {

// A layout rectangle on whole pixels: origin and size each rounded, so that equal sizes stay equal
// wherever they start.
inline QRect pixelRect(const QRectF &rect)
{
    return QRect(static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(rect.y())),
                 static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
}

} // namespace kestro
