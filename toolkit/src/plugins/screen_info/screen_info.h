#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace kestro {

// One display as the application sees it, in device-independent pixels.
struct DisplayInfo {
    QString name;
    QRect frame;        // the whole display
    QRect visibleArea;  // without task bars and docks
    double scaleFactor = 1.0;
    bool primary = false;
};

// The displays and the mouse pointer.
class ScreenInfo {
public:
    static constexpr const char *serviceName = "kestro.screen_info";

    QList<DisplayInfo> displays() const;
    std::optional<DisplayInfo> primaryDisplay() const;
    QPoint cursorPosition() const;
    // The display that contains a point, or none.
    std::optional<DisplayInfo> displayAt(QPoint point) const;
};

} // namespace kestro
