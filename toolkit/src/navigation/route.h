#pragma once

#include "navigation/page_storage.h"
#include "state/pending_result.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class Navigator;

// Builds a route's content when the route is pushed. The navigator takes ownership of the widget.
using RouteBuilder = std::function<QWidget *()>;

// One entry of a navigator's stack: a page or a modal (dialog, sheet). A route is pushed once; its
// result is the value given to `Navigator::pop`, or none when it was closed any other way (Escape, a
// click outside a modal, popUntil, removal, the navigator going away). Each route has its own page
// storage, which its views find with `PageStorage::of`.
class Route {
public:
    enum class Kind { Page, Modal };

    virtual ~Route();
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

    Kind kind() const { return _kind; }
    bool isPage() const { return _kind == Kind::Page; }
    bool isModal() const { return _kind == Kind::Modal; }
    // The path of a named route ("/", "/player"); empty for anonymous ones.
    QString name() const { return _name; }

    Navigator *navigator() const { return _navigator; }
    // Whether the route is on its navigator's stack / at its top / at its bottom.
    bool isActive() const;
    bool isCurrent() const;
    bool isFirst() const;

    // The content built for this route (nullptr before it is pushed and after it is closed).
    QWidget *content() const { return _content; }
    PageStorage &pageStorage() { return _storage; }

    // Consulted by `Navigator::maybePop` (the back action, Escape, a click outside a modal): false
    // keeps the route open. `Navigator::pop` and `popUntil` do not ask.
    void setPopGuard(std::function<bool()> allowPop) { _popGuard = std::move(allowPop); }
    bool allowsPop() const { return !_popGuard || _popGuard(); }

protected:
    Route(Kind kind, RouteBuilder builder, QString name);

private:
    friend class Navigator;

    Kind _kind;
    RouteBuilder _builder;
    QString _name;
    QPointer<Navigator> _navigator;
    QPointer<QWidget> _host;    // the widget that lies in the navigator: the page, or the modal overlay
    QPointer<QWidget> _content; // the built content (the page itself, or the modal's frame)
    QPointer<QWidget> _lastFocus;
    PageStorage _storage;
    std::shared_ptr<detail::Pending<std::optional<std::any>>> _result;
    bool _completed = false;
    std::function<bool()> _popGuard;
};

// A page that fills the navigator. Pages below the top page stay alive (hidden) with their state.
class PageRoute final : public Route {
public:
    static std::shared_ptr<PageRoute> create(RouteBuilder builder, QString name = {});

private:
    PageRoute(RouteBuilder builder, QString name) : Route(Kind::Page, std::move(builder), std::move(name)) {}
};

// A dialog or sheet shown inside the window above the current page: a scrim over the whole navigator
// and the content (the frame) placed by `alignment`, at its size hint within `inset` of the edges
// (expanding size policies take the whole room). When `dismissible`, Escape and a press on the scrim
// outside the frame close it without a result (unless its pop guard refuses).
class ModalRoute final : public Route {
public:
    struct Options {
        QColor scrim = QColor::fromRgba(0xB3000000);
        bool dismissible = true;
        Qt::Alignment alignment = Qt::AlignCenter;
        QMargins inset;
    };

    static std::shared_ptr<ModalRoute> create(RouteBuilder builder, Options options);
    static std::shared_ptr<ModalRoute> create(RouteBuilder builder) { return create(std::move(builder), Options{}); }

    const Options &options() const { return _options; }

private:
    ModalRoute(RouteBuilder builder, Options options)
        : Route(Kind::Modal, std::move(builder), {}), _options(std::move(options))
    {
    }
    Options _options;
};

} // namespace kestro
