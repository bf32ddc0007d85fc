#pragma once

#include "navigation/route.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

// Told about every change of a navigator's stack. `didChangeTop` follows each push, pop and removal
// that changed the top route; `Route::kind()` tells pages from modal routes. The navigator does not
// own its observers: remove one before destroying it.
class Navigator;

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route &route, Route *previous) { (void)route, (void)previous; }
    // `previous` is the route below the one that went, now on top.
    virtual void didPop(Route &route, Route *previous) { (void)route, (void)previous; }
    virtual void didRemove(Route &route, Route *previous) { (void)route, (void)previous; }
    virtual void didChangeTop(Route &top, Route *previousTop) { (void)top, (void)previousTop; }

    // The navigator this observer was added to (none before, and after its removal).
    Navigator *navigator() const { return _navigator; }

private:
    friend class Navigator;
    QPointer<Navigator> _navigator;
};

// One stack of pages and modal routes per window, laid over the window's content area. `push`
// returns a task of the route's result; modal routes are overlays inside the window (never a nested
// event loop). Named routes come from the route table ("/" and "/player" in the application).
//
//   auto *navigator = Navigator::of(this);
//   auto result = co_await navigator->push<bool>(ModalRoute::create([] { return new ConfirmDialog; }));
//   if (result.value_or(false)) ...
//   // inside the dialog: Navigator::of(this)->pop(true);
//
// A closed route's widgets are deleted on the next turn of the event loop, so a route may close
// itself from its own button's click handler.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<std::shared_ptr<Route>()>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Pushes the route at once; the task completes on a later turn after the route closed, with the
    // value given to pop when it has type T, otherwise none.
    template <typename T = std::any>
    QCoro::Task<std::optional<T>> push(std::shared_ptr<Route> route)
    {
        auto pending = pushRoute(std::move(route));
        return awaitResult<T>(std::move(pending));
    }

    void setRouteTable(QHash<QString, RouteFactory> routes) { _routeTable = std::move(routes); }
    // Pushes the route the table names; an unknown name pushes nothing and completes with none.
    template <typename T = std::any>
    QCoro::Task<std::optional<T>> pushNamed(const QString &name)
    {
        auto route = routeNamed(name);
        auto pending = route ? pushRoute(std::move(route)) : nullptr;
        return awaitResult<T>(std::move(pending));
    }

    // Closes the top route with `result`; false (and nothing happens) when only one route is left.
    bool pop(std::any result = {});
    // pop() unless the top route's guard refuses or it is the only route; true when it closed.
    bool maybePop(std::any result = {});
    bool canPop() const { return _routes.size() > 1; }
    // Closes routes from the top until `keep` holds for the top route (the first route always stays).
    void popUntil(const std::function<bool(const Route &)> &keep);
    void popToFirst();
    // Takes a route out wherever it lies; it completes without a result.
    void removeRoute(Route &route);
    // Where the focus goes when the route holding `widget` is on top again (a route below the top
    // whose shown content changed meanwhile); nothing happens for the top route.
    void setFocusOnReturn(QWidget *widget);

    Route *top() const { return _routes.empty() ? nullptr : _routes.back().get(); }
    int depth() const { return static_cast<int>(_routes.size()); }
    Route *routeAt(int index) const { return _routes.at(static_cast<std::size_t>(index)).get(); }
    int indexOf(const Route &route) const;

    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

    // The navigator that holds `widget`, or nullptr.
    static Navigator *of(const QWidget *widget);

signals:
    void topChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ModalOverlay;

    std::shared_ptr<detail::Pending<std::optional<std::any>>> pushRoute(std::shared_ptr<Route> route);
    std::shared_ptr<Route> routeNamed(const QString &name) const;
    // Takes the route at `index` off the stack and completes it.
    void close(std::size_t index, std::optional<std::any> result, bool removal);
    void showTop(Route *previousTop);
    void layoutRoute(Route &route);
    void onFocusChanged(QWidget *old, QWidget *now);

    template <typename T>
    static QCoro::Task<std::optional<T>> awaitResult(std::shared_ptr<detail::Pending<std::optional<std::any>>> pending)
    {
        if (!pending)
            co_return std::nullopt;
        detail::PendingAwaiter<std::optional<std::any>> awaiter{std::move(pending)};
        std::optional<std::any> result = co_await awaiter;
        if constexpr (std::is_same_v<T, std::any>) {
            if (result && result->has_value())
                co_return std::move(*result);
            co_return std::nullopt;
        } else {
            if (result && result->has_value()) {
                if (const T *value = std::any_cast<T>(&*result))
                    co_return *value;
            }
            co_return std::nullopt;
        }
    }

    std::vector<std::shared_ptr<Route>> _routes;
    std::vector<NavigatorObserver *> _observers;
    QHash<QString, RouteFactory> _routeTable;
};

} // namespace kestro
