#pragma once

#include "ports/native_channel.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <functional>
#include <utility>

namespace kestro::testing {

// A host's method channel for tests: each method answers through its script; a method without one is
// "not implemented". Every call is logged, and replies may be delayed to let calls overlap.
class FakeNativeChannel final : public NativeChannel {
public:
    using Handler = std::function<QCborValue(const QCborValue &arguments)>;

    explicit FakeNativeChannel(QString name = QStringLiteral("kestro_player/window")) : _name(std::move(name)) {}

    QHash<QString, Handler> handlers;
    QStringList calls;
    std::chrono::milliseconds replyDelay{0};

    void answer(const QString &method, QCborValue value)
    {
        handlers.insert(method, [value](const QCborValue &) { return value; });
    }
    void fail(const QString &method, const QString &code, const QString &message)
    {
        handlers.insert(method, [code, message](const QCborValue &) -> QCborValue { throw NativeCallError(code, message); });
    }
    int callCount(const QString &method) const { return int(calls.count(method)); }

    QString name() const override { return _name; }

    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments = {}) override
    {
        calls.append(method);
        const auto delay = replyDelay;
        const Handler handler = handlers.value(method);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (!handler)
            throw NativeNotImplementedError(method);
        co_return handler(arguments);
    }

private:
    QString _name;
};

} // namespace kestro::testing
