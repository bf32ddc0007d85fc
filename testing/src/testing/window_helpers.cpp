#include "testing/window_helpers.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace kestro::testing {

void giveKeyboardTo(QWidget &window)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Qt stamps its focus request with the newest event time it has read. With no window manager on the
    // test display, an event read late (a property change stamped before the last focus change) makes that
    // stamp older than the server's last focus change, and the server then ignores the request for good.
    // The server's own current time is never older, so the window gets the keyboard whatever came before.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
}

} // namespace kestro::testing
