/*
 * Lays out a page body inside the window's margins and, where needed, moves it once into a
 * sub-page navigation frame. The window watcher's callback drives both steps, since framing
 * depends on the ancestors and the margins on the window's layout.
 */
#include "widgets/app_page_scaffold.h"

#include "core/theme/app_layout.h"
#include "widgets/lazy_consumer_binding.h"
#include "core/window_resize_watcher.h"
#include "focus/focus_traversal.h"
#include "widgets/shell_navigation.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

SubpageNavigation::SubpageNavigation(QWidget *child, QWidget *parent) : AppNavigationShell(child, parent)
{
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &binding) {
        _frames = binding.read(shellNavigationProvider)->framesSubpages(binding);
    });
    _binding->bind();
}

AppPageScaffold::AppPageScaffold(QWidget *body, bool subpageNavigation, QColor backgroundColor, QWidget *parent)
    : QWidget(parent), _body(body), _wantsSubpage(subpageNavigation), _background(backgroundColor)
{
    setObjectName(QStringLiteral("app-page-scaffold"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _inner = new QWidget;
    _inner->setObjectName(QStringLiteral("app-page-body"));
    auto *innerLayout = new QVBoxLayout(_inner);
    innerLayout->setSpacing(0);
    if (_body)
        innerLayout->addWidget(_body);
    // Installed on the inner widget, so the group moves along when the body is put into the frame.
    FocusTraversalGroup::install(_inner);
    _outer->addWidget(_inner);
    new WindowResizeWatcher(this, [this] {
        // Not called straight from the constructor, as the frame check needs the page's final
        // ancestors.
        placeInFrame();
        relayout();
    });
    relayout();
}

void AppPageScaffold::relayout()
{
    const AppLayout layout = AppLayout::of(this);
    const int gutter = static_cast<int>(std::lround(layout.gutter()));
    const int vertical = layout.compact() ? 6 : 16;
    _inner->layout()->setContentsMargins(gutter, vertical, gutter, vertical);
}

void AppPageScaffold::placeInFrame()
{
    // Once set, the frame stays for the page's life; this test also stops a second wrapping on
    // later callbacks.
    if (_subpage || !_wantsSubpage || !AppShortcutsScope::isAbove(this) || AppNavigationShell::isAbove(this))
        return;
    // The page goes into the sub-page navigation frame, once.
    _outer->removeWidget(_inner);
    // The frame's constructor takes over the inner widget, which is why it leaves the outer layout
    // first.
    _subpage = new SubpageNavigation(_inner, this);
    _outer->addWidget(_subpage);
}

void AppPageScaffold::paintEvent(QPaintEvent *)
{
    if (_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), _background);
}

} // namespace kestro
