/*
 * Keeps a stack of routes and shows the topmost page with the modals above it. pushRoute builds a
 * route's content, gives it a host widget (the content itself for a page, a ModalOverlay around it
 * for a modal) and stacks it; the ways of closing a single route meet in close, which unlinks the
 * route, tells the observers and settles the result its pusher awaits. showTop derives visibility,
 * stacking and keyboard focus from the stack, so the stack has to be changed before it runs. While
 * a modal is on top, the overlay's Tab handling and onFocusChanged keep the focus inside it.
 */
#include "navigation/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace kestro {

// ---- routes --------------------------------------------------------------------------------------

Route::Route(Kind kind, RouteBuilder builder, QString name)
    : _kind(kind), _builder(std::move(builder)), _name(std::move(name))
{
}

Route::~Route() = default;

bool Route::isActive() const
{
    // The link is set by pushRoute and cleared by close, so a route that was not pushed yet or is
    // already closed answers false.
    return _navigator && _navigator->indexOf(*this) >= 0;
}

bool Route::isCurrent() const
{
    return _navigator && _navigator->top() == this;
}

bool Route::isFirst() const
{
    return _navigator && _navigator->indexOf(*this) == 0;
}

std::shared_ptr<PageRoute> PageRoute::create(RouteBuilder builder, QString name)
{
    return std::shared_ptr<PageRoute>(new PageRoute(std::move(builder), std::move(name)));
}

std::shared_ptr<ModalRoute> ModalRoute::create(RouteBuilder builder, Options options)
{
    return std::shared_ptr<ModalRoute>(new ModalRoute(std::move(builder), std::move(options)));
}

// ---- the modal overlay ---------------------------------------------------------------------------

// The scrim of a modal route with its frame; a press outside the frame and Escape dismiss it.
class ModalOverlay final : public QWidget {
public:
    ModalOverlay(Navigator *navigator, const std::shared_ptr<ModalRoute> &route)
        : QWidget(navigator), _navigator(navigator), _route(route), _options(route->options())
    {
        // The overlay must be able to hold the focus itself: showTop gives it the keyboard when
        // the modal has no focusable control, and Escape still arrives here.
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("modal-barrier"));
    }

    void setFrame(QWidget *frame)
    {
        _frame = frame;
        frame->setParent(this);
        layoutFrame();
    }

    void layoutFrame()
    {
        if (!_frame)
            return;
        // In an 800 by 600 overlay with an inset of 20 on each side the room is 760 by 560. A
        // frame that hints 900 by 300 and does not expand gets 760 by 300, and centred it lies at
        // 20, 150.
        const QRect room = rect().marginsRemoved(_options.inset);
        QSize size = _frame->sizeHint().expandedTo(_frame->minimumSizeHint()).expandedTo(_frame->minimumSize());
        const QSizePolicy policy = _frame->sizePolicy();
        if (policy.horizontalPolicy() & QSizePolicy::ExpandFlag)
            size.setWidth(room.width());
        if (policy.verticalPolicy() & QSizePolicy::ExpandFlag)
            size.setHeight(room.height());
        size = size.boundedTo(room.size()).boundedTo(_frame->maximumSize());
        _frame->setGeometry(QStyle::alignedRect(layoutDirection(), _options.alignment, size, room));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), _options.scrim);
    }

    void resizeEvent(QResizeEvent *) override { layoutFrame(); }

    bool event(QEvent *event) override
    {
        // A frame whose size hint changed (content shown or hidden) is placed again.
        if (event->type() == QEvent::LayoutRequest)
            layoutFrame();
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Presses that no control inside the frame took arrive here too, so the position decides.
        // Accepting them all keeps them from going on to the parent widgets.
        event->accept();
        if (!_frame || !_frame->geometry().contains(event->position().toPoint()))
            dismiss();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // Escape is used up even when dismiss refuses, so it does not travel on to a parent
            // that might act on it.
            event->accept();
            dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // Tab and Shift+Tab go round the modal's own controls, in focus chain order: the page behind never
    // gets the keyboard, not even for a moment. Every Tab inside the overlay ends here, since Qt hands
    // it up the parents to the first that takes it.
    bool focusNextPrevChild(bool next) override
    {
        QWidget *from = QApplication::focusWidget();
        // With the focus outside the overlay the search starts at the overlay itself, as the focus
        // chain runs through the whole window.
        if (!from || (from != this && !isAncestorOf(from)))
            from = this;
        for (QWidget *w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (w != this && isAncestorOf(w) && takesTabFocus(w)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // True even when no other control was found: the focus then stays where it is, and Tab
        // counts as handled.
        return true;
    }

private:
    bool takesTabFocus(const QWidget *w) const
    {
        // A widget with a focus proxy is reached through its proxy.
        return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
               w->isVisibleTo(this);
    }

    void dismiss()
    {
        const auto route = _route.lock();
        // Only the top route can be dismissed. A closed overlay lives on until its deferred
        // deletion, and this check also turns away a second press or Escape in that time.
        if (!_options.dismissible || !route || !_navigator || _navigator->top() != route.get())
            return;
        if (!route->allowsPop())
            return;
        const auto index = static_cast<std::size_t>(_navigator->indexOf(*route));
        _navigator->close(index, std::nullopt, false);
    }

    QPointer<Navigator> _navigator;
    std::weak_ptr<ModalRoute> _route;
    ModalRoute::Options _options;
    QPointer<QWidget> _frame;
};

// ---- navigator -----------------------------------------------------------------------------------

namespace {

QWidget *firstFocusable(QWidget *root)
{
    const auto children = root->findChildren<QWidget *>();
    for (auto *child : children) {
        // Visibility is asked relative to the root, so a control counts even if the root itself is
        // not on screen.
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(root) && child->isEnabled())
            return child;
    }
    return nullptr;
}

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    connect(qApp, &QApplication::focusChanged, this, &Navigator::onFocusChanged);
}

Navigator::~Navigator()
{
    // The base class's destructor moves the focus away from the routes' widgets: that change must not
    // reach a navigator whose own members are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, &Navigator::onFocusChanged);
    // Whoever still awaits a route hears that it closed without a result.
    auto routes = std::exchange(_routes, {});
    // The stack is already empty here, so code that reacts to a result finds no open route. Routes
    // are settled from the top down.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        (*it)->_navigator = nullptr;
        (*it)->_completed = true;
        (*it)->_result->settle(std::optional<std::any>(), nullptr);
    }
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The search begins at the parent, so a navigator passed in finds the one around it and not
    // itself.
    for (auto *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

int Navigator::indexOf(const Route &route) const
{
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        if (_routes[i].get() == &route)
            return static_cast<int>(i);
    }
    return -1;
}

void Navigator::addObserver(NavigatorObserver *observer)
{
    if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end())
        _observers.push_back(observer);
    // Observers are held as plain pointers and not owned; one must be removed before it is
    // destroyed. Adding it twice leaves a single registration.
    observer->_navigator = this;
}

void Navigator::removeObserver(NavigatorObserver *observer)
{
    // The link is cleared only if the observer was registered here, so one that belongs to another
    // navigator keeps its own.
    if (std::erase(_observers, observer) > 0)
        observer->_navigator = nullptr;
}

std::shared_ptr<Route> Navigator::routeNamed(const QString &name) const
{
    const auto it = _routeTable.constFind(name);
    if (it == _routeTable.constEnd() || !*it) {
        qWarning("No route is named %s", qPrintable(name));
        return nullptr;
    }
    // The table entry has to make a new route at each call, because pushRoute refuses a route that
    // was pushed before.
    return (*it)();
}

std::shared_ptr<detail::Pending<std::optional<std::any>>> Navigator::pushRoute(std::shared_ptr<Route> route)
{
    // The result object doubles as the mark of a pushed route. Closing does not reset it, so a
    // closed route cannot be pushed again.
    if (!route || route->_result) {
        qWarning("A route can be pushed only once");
        return nullptr;
    }
    QWidget *content = route->_builder ? route->_builder() : nullptr;
    if (!content)
        content = new QWidget;

    // Read after the builder has run, since a builder that pushes or pops changes the top. The
    // focus is saved before showTop, which may hide the widget that holds it.
    Route *previousTop = top();
    if (previousTop && previousTop->_host) {
        QWidget *focused = QApplication::focusWidget();
        if (focused && previousTop->_host->isAncestorOf(focused))
            previousTop->_lastFocus = focused;
    }

    route->_navigator = this;
    route->_result = std::make_shared<detail::Pending<std::optional<std::any>>>();
    route->_content = content;
    if (route->isModal()) {
        auto *overlay = new ModalOverlay(this, std::static_pointer_cast<ModalRoute>(route));
        route->_storage.attachTo(overlay);
        route->_host = overlay;
        overlay->setFrame(content);
    } else {
        content->setParent(this);
        route->_storage.attachTo(content);
        route->_host = content;
    }
    _routes.push_back(route);
    layoutRoute(*route);
    showTop(previousTop);

    // The copy lets an observer add or remove observers during its call. One removed meanwhile is
    // still called in this round, so it must stay alive until the round ends.
    const auto observers = _observers;
    for (auto *observer : observers)
        observer->didPush(*route, previousTop);
    // A second round, so each observer has heard of the push before any hears of the new top.
    for (auto *observer : observers)
        observer->didChangeTop(*route, previousTop);
    emit topChanged();
    return route->_result;
}

// Closes the top route without asking allowsPop, unlike maybePop. An empty value reaches the
// waiting code as no result.
bool Navigator::pop(std::any result)
{
    if (!canPop())
        return false;
    close(_routes.size() - 1, std::optional<std::any>(std::move(result)), false);
    return true;
}

bool Navigator::maybePop(std::any result)
{
    if (!canPop() || !top()->allowsPop())
        return false;
    return pop(std::move(result));
}

void Navigator::popUntil(const std::function<bool(const Route &)> &keep)
{
    // The test runs on the new top after each close, and canPop ends the loop even if keep never
    // agrees. With A, B, C and a test for the first route, C and then B are closed.
    while (canPop() && !keep(*top()))
        close(_routes.size() - 1, std::nullopt, false);
}

void Navigator::popToFirst()
{
    popUntil([](const Route &route) { return route.isFirst(); });
}

void Navigator::removeRoute(Route &route)
{
    const int index = indexOf(route);
    if (index >= 0)
        close(static_cast<std::size_t>(index), std::nullopt, true);
}

void Navigator::setFocusOnReturn(QWidget *widget)
{
    if (!widget || _routes.size() < 2)
        return;
    // The top route is left out, since nothing returns to it: with three routes only indexes 0 and
    // 1 are searched.
    for (std::size_t i = 0; i + 1 < _routes.size(); ++i) {
        Route &route = *_routes[i];
        if (route._host && route._host->isAncestorOf(widget)) {
            route._lastFocus = widget;
            return;
        }
    }
}

void Navigator::close(std::size_t index, std::optional<std::any> result, bool removal)
{
    // This copy keeps the route alive for the observers and the result after the stack lets go of
    // it.
    const std::shared_ptr<Route> route = _routes.at(index);
    const bool wasTop = index + 1 == _routes.size();
    _routes.erase(_routes.begin() + static_cast<std::ptrdiff_t>(index));

    route->_navigator = nullptr;
    route->_completed = true;
    if (route->_host) {
        route->_host->hide();
        // Deletion is deferred because the call may come from the host's own event handler, as in
        // the overlay's dismiss; hiding it takes it off the screen at once.
        route->_host->deleteLater();
    }
    if (wasTop)
        showTop(nullptr);

    Route *newTop = top();
    const auto observers = _observers;
    for (auto *observer : observers) {
        if (removal)
            observer->didRemove(*route, newTop);
        else
            observer->didPop(*route, newTop);
    }
    if (wasTop && newTop) {
        for (auto *observer : observers)
            observer->didChangeTop(*newTop, route.get());
    }
    if (wasTop)
        emit topChanged();
    // A value without content counts as no result.
    if (result && !result->has_value())
        result.reset();
    // Settled last, so code that continues with the result finds the stack updated and the
    // observers informed.
    route->_result->settle(std::move(result), nullptr);
}

// Shows the top page and the modal routes above it; pages below stay alive, hidden. Focus returns to
// where it was in the route that is on top again, or moves into a newly shown modal.
void Navigator::showTop(Route *previousTop)
{
    (void)previousTop;
    if (_routes.empty())
        return;
    std::size_t firstShown = _routes.size() - 1;
    // With page A, page B and modal M the index goes from 2 to 1: A is hidden, then B and M are
    // raised in that order, which leaves M in front.
    while (firstShown > 0 && !_routes[firstShown]->isPage())
        --firstShown;
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        auto &host = _routes[i]->_host;
        if (!host)
            continue;
        if (i >= firstShown) {
            host->show();
            host->raise();
        } else {
            host->hide();
        }
    }

    Route *current = _routes.back().get();
    // A navigator that is not visible arranges its routes but does not take the keyboard.
    if (!current->_host || !isVisible())
        return;
    QWidget *target = current->_lastFocus;
    // A view hidden meanwhile (a tab left while a page was above it) cannot take the keyboard.
    if (target && (!target->isVisibleTo(current->_host) || !target->isEnabled()))
        target = nullptr;
    if (!target) {
        QWidget *focused = QApplication::focusWidget();
        if (focused && current->_host->isAncestorOf(focused))
            return;
        target = firstFocusable(current->_host);
    }
    // A page without a focusable control leaves the focus alone; a modal takes it on its overlay.
    if (!target && current->isModal())
        target = current->_host;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void Navigator::layoutRoute(Route &route)
{
    if (route._host)
        route._host->setGeometry(rect());
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Hidden routes are resized too, so a page has the right size when it is uncovered.
    for (const auto &route : _routes)
        layoutRoute(*route);
}

// Keyboard focus stays inside the top modal route while one is open.
void Navigator::onFocusChanged(QWidget *, QWidget *now)
{
    Route *current = top();
    // Focus that leaves the navigator altogether, for another part of the window or another
    // window, is not pulled back.
    if (!now || !current || !current->isModal() || !current->_host || !isAncestorOf(now))
        return;
    if (current->_host->isAncestorOf(now) || current->_host == now)
        return;
    QPointer<QWidget> host = current->_host;
    // Queued so that the focus is not moved again while Qt is still reporting this change. The
    // modal may be deleted before the call runs, hence the guarded pointer.
    QMetaObject::invokeMethod(
        this,
        [host] {
            if (!host)
                return;
            QWidget *target = firstFocusable(host);
            (target ? target : host.data())->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

} // namespace kestro
