#include "engine/display_server_catch_up.h"

#include "engine/event_turn.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <utility>

#if defined(KESTRO_HAS_XCB)
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#endif

namespace kestro {

#if defined(KESTRO_HAS_XCB)
namespace {

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// One request in flight and its answer looked for; a child of the context, it goes with it.
class X11CatchUp final : public QObject {
public:
    X11CatchUp(QObject *context, xcb_connection_t *connection, std::function<void()> then,
               std::chrono::milliseconds limit, std::chrono::milliseconds pollInterval)
        : QObject(context), _connection(connection), _then(std::move(then)), _limit(limit)
    {
        // The server answers requests in the order they came: this one's answer comes after all
        // sent before it are handled.
        _sequence = xcb_get_input_focus(_connection).sequence;
        xcb_flush(_connection);
        _since.start();
        _poll.setTimerType(Qt::PreciseTimer);
        _poll.setInterval(pollInterval);
        connect(&_poll, &QTimer::timeout, this, &X11CatchUp::poll);
        _poll.start();
    }

    ~X11CatchUp() override
    {
        // An answer no one asks for would stay in the connection's queue.
        if (!_answered)
            xcb_discard_reply(_connection, _sequence);
    }

private:
    void poll()
    {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(_connection, _sequence, &reply, &error)) {
            std::free(reply);
            std::free(error);
            _answered = true;
        } else if (_since.elapsed() < _limit.count()) {
            return;
        }
        _poll.stop();
        auto then = std::exchange(_then, {});
        deleteLater();
        then();
    }

    xcb_connection_t *_connection;
    std::function<void()> _then;
    std::chrono::milliseconds _limit;
    unsigned int _sequence = 0;
    bool _answered = false;
    QElapsedTimer _since;
    QTimer _poll;
};

} // namespace
#endif

void whenDisplayServerCaughtUp(QObject *context, std::function<void()> then, std::chrono::milliseconds limit,
                               std::chrono::milliseconds pollInterval)
{
    if (!context || !then)
        return;
#if defined(KESTRO_HAS_XCB)
    if (xcb_connection_t *connection = x11Connection()) {
        new X11CatchUp(context, connection, std::move(then), limit, pollInterval);
        return;
    }
#endif
    runInOwnTurn(context, std::move(then));
}

} // namespace kestro
