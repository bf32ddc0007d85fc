#pragma once

#include "engine/binary_messenger.h"

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// One method call: a name, compared exactly, and one argument value (null when there is none).
struct MethodCall {
    QString method;
    QCborValue arguments;
};

// The answer to one method call as the caller receives it.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QCborValue value;      // success value, or the error's details
    QString errorCode;     // error only
    QString errorMessage;  // error only

    static MethodReply success(QCborValue value = {});
    static MethodReply error(QString code, QString message, QCborValue details = {});
    static MethodReply notImplemented();
};

// The standard method codec: calls and replies as CBOR, so that bool, integers, reals and texts keep
// their kinds. A not-implemented reply is the empty message.
namespace method_codec {
QByteArray encodeCall(const MethodCall &call);
std::optional<MethodCall> decodeCall(const QByteArray &message);
QByteArray encodeReply(const MethodReply &reply);
MethodReply decodeReply(const std::optional<QByteArray> &message);
} // namespace method_codec

// The handler's side of one call. Exactly one of the three answers is sent; a result dropped without
// an answer answers "not implemented", and any answer after the first is ignored.
class MethodResult {
public:
    explicit MethodResult(std::unique_ptr<BinaryReply> reply) : _reply(std::move(reply)) {}
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const QCborValue &value = QCborValue(QCborValue::Null));
    void error(const QString &code, const QString &message, const QCborValue &details = {});
    void notImplemented();

private:
    void send(const MethodReply &reply);
    std::unique_ptr<BinaryReply> _reply;
};

// A named channel of method calls over a messenger. The handler side installs a handler; the caller
// side invokes methods and receives exactly one reply per call.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger *messenger, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return _name; }
    BinaryMessenger *messenger() const { return _messenger; }

    // Installs the handler; an empty handler removes it. The channel removes its handler when it goes.
    void setMethodCallHandler(Handler handler);

    // Calls a method; the callback runs later on the event loop with the reply.
    void invokeMethod(const QString &method, const QCborValue &arguments,
                      std::function<void(const MethodReply &)> callback);

    // The same as a task: the success value, or NativeCallError / NativeNotImplementedError.
    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments = {});

private:
    QPointer<BinaryMessenger> _messenger;
    QString _name;
    bool _ownsHandler = false;
};

} // namespace kestro
