/*
 * Keeps a single child filling a layout without margins, and tells whether a widget lies below a
 * given kind of frame by walking up its parents at the time of the call.
 */
#include "widgets/app_navigation_shell.h"

#include <QVBoxLayout>

namespace kestro {

AppChildFrame::AppChildFrame(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(child);
}

void AppChildFrame::setChild(QWidget *child)
{
    // Without this check, passing the current child again would delete it and then add the dead
    // pointer.
    if (_child == child)
        return;
    if (_child) {
        layout()->removeWidget(_child);
        delete _child.data();
    }
    _child = child;
    if (child)
        layout()->addWidget(child);
}

bool AppNavigationShell::isAbove(const QWidget *widget)
{
    // A shell that frames nothing at the moment is passed over, and the search goes on above it.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (const auto *shell = qobject_cast<const AppNavigationShell *>(w); shell && shell->framesChild())
            return true;
    return false;
}

bool AppShortcutsScope::isAbove(const QWidget *widget)
{
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<const AppShortcutsScope *>(w))
            return true;
    return false;
}

} // namespace kestro
