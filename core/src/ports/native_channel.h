#pragma once

#include "ports/errors.h"

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QString>

namespace kestro {

// An error reply of the host to a native method call: a code and a message.
class NativeCallError : public KestroError {
public:
    NativeCallError(QString code, const QString &message) : KestroError(message), _code(std::move(code)) {}
    const QString &code() const noexcept { return _code; }

private:
    QString _code;
};

// The host has no handler for the method, or there is no host at all (tests, a secondary window).
class NativeNotImplementedError : public KestroError {
public:
    explicit NativeNotImplementedError(const QString &method)
        : KestroError(QStringLiteral("No implementation found for method ") + method) {}
};

// The application's side of one named method channel to the host (e.g. "kestro_player/window").
// Values keep their kind: bool, 32/64-bit integer, real and text stay distinct.
class NativeChannel {
public:
    virtual ~NativeChannel() = default;
    virtual QString name() const = 0;
    // Completes with the host's success value, or throws NativeCallError / NativeNotImplementedError.
    virtual QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments = {}) = 0;
};

} // namespace kestro
