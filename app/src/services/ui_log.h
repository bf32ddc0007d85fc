#pragma once

#include <QLoggingCategory>

class QWidget;

namespace kestro {

class Navigator;

// What the window shows, one info line a change, off by default (QT_LOGGING_RULES="kestro.ui.info=true"):
// the widget that has the keyboard focus and where, the tab the shell shows, the routes on top of the
// window's router, the layout direction. It names widgets, routes and titles only, never an address or
// a secret.
Q_DECLARE_LOGGING_CATEGORY(uiLog)

// Starts the focus, direction and route lines for the window of root (when the category is on).
void installUiLog(QWidget *root, Navigator *router);

} // namespace kestro
