/*
 * Answers each question about displays and the pointer by asking Qt afresh, so nothing is cached
 * between calls. Screens pass through describe(), which copies their values into a DisplayInfo
 * that stays usable after the QScreen is gone.
 */
#include "plugins/screen_info/screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kestro {

namespace {

// `screen` is dereferenced unchecked, so callers test for null first.
DisplayInfo describe(const QScreen *screen)
{
    DisplayInfo info;
    info.name = screen->name();
    info.frame = screen->geometry();
    info.visibleArea = screen->availableGeometry();
    info.scaleFactor = screen->devicePixelRatio();
    info.primary = screen == QGuiApplication::primaryScreen();
    return info;
}

} // namespace

QList<DisplayInfo> ScreenInfo::displays() const
{
    QList<DisplayInfo> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(describe(screen));
    return result;
}

std::optional<DisplayInfo> ScreenInfo::primaryDisplay() const
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return describe(screen);
    return std::nullopt;
}

QPoint ScreenInfo::cursorPosition() const
{
    return QCursor::pos();
}

std::optional<DisplayInfo> ScreenInfo::displayAt(QPoint point) const
{
    // Null for a point outside every screen, which becomes the empty optional.
    if (const QScreen *screen = QGuiApplication::screenAt(point))
        return describe(screen);
    return std::nullopt;
}

} // namespace kestro
