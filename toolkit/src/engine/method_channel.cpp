/*
 * Carries named method calls over a binary messenger as CBOR and brings each answer back as a
 * reply object. The calling channel encodes and sends a call; the wrapper installed by the
 * receiving channel decodes it and passes it to the handler with a result object that writes the
 * reply. The reply returns as bytes, is decoded for the callback, and in the awaited form becomes
 * a value or an exception. An empty or absent reply stands for not implemented.
 */
#include "engine/method_channel.h"

#include "ports/native_channel.h"

#include <QCborArray>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace kestro {

MethodReply MethodReply::success(QCborValue value)
{
    MethodReply reply;
    reply.kind = Kind::Success;
    reply.value = std::move(value);
    return reply;
}

MethodReply MethodReply::error(QString code, QString message, QCborValue details)
{
    MethodReply reply;
    reply.kind = Kind::Error;
    reply.errorCode = std::move(code);
    reply.errorMessage = std::move(message);
    reply.value = std::move(details);
    return reply;
}

MethodReply MethodReply::notImplemented()
{
    return MethodReply{};
}

namespace method_codec {

QByteArray encodeCall(const MethodCall &call)
{
    return QCborValue(QCborArray{call.method, call.arguments}).toCbor();
}

std::optional<MethodCall> decodeCall(const QByteArray &message)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(message, &error);
    if (error.error != QCborError::NoError || !value.isArray())
        return std::nullopt;
    const QCborArray array = value.toArray();
    // The name must be text and the argument must be present: ["open", null] is accepted, ["open"]
    // is not.
    if (array.size() != 2 || !array.at(0).isString())
        return std::nullopt;
    return MethodCall{array.at(0).toString(), array.at(1)};
}

QByteArray encodeReply(const MethodReply &reply)
{
    // Status 0 leads a two-element array and status 1 a four-element one; neither encodes to zero
    // bytes, which leaves the empty message free to mean not implemented.
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        return QCborValue(QCborArray{0, reply.value}).toCbor();
    case MethodReply::Kind::Error:
        return QCborValue(QCborArray{1, reply.errorCode, reply.errorMessage, reply.value}).toCbor();
    case MethodReply::Kind::NotImplemented:
        break;
    }
    return {};
}

MethodReply decodeReply(const std::optional<QByteArray> &message)
{
    if (!message || message->isEmpty())
        return MethodReply::notImplemented();
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(*message, &error);
    const QCborArray array = value.toArray();
    // A message that is valid CBOR but not an array converts to an empty array, so it is caught
    // here too.
    if (error.error != QCborError::NoError || array.isEmpty())
        return MethodReply::error(QStringLiteral("bad-reply"), QStringLiteral("The reply could not be decoded."));
    // Only an integer is a status: a real such as 0.5 or NaN is not one, whatever it converts to.
    const QCborValue status = array.at(0);
    if (status.isInteger() && status.toInteger() == 0 && array.size() == 2)
        return MethodReply::success(array.at(1));
    // The length is part of the check: [1, "busy", "Try later", null] becomes an error reply,
    // while [1, "busy"] falls through to bad-reply.
    if (status.isInteger() && status.toInteger() == 1 && array.size() == 4)
        return MethodReply::error(array.at(1).toString(), array.at(2).toString(), array.at(3));
    return MethodReply::error(QStringLiteral("bad-reply"), QStringLiteral("The reply could not be decoded."));
}

} // namespace method_codec

MethodResult::~MethodResult()
{
    if (_reply && !_reply->answered())
        notImplemented();
}

void MethodResult::success(const QCborValue &value)
{
    send(MethodReply::success(value));
}

void MethodResult::error(const QString &code, const QString &message, const QCborValue &details)
{
    send(MethodReply::error(code, message, details));
}

void MethodResult::notImplemented()
{
    send(MethodReply::notImplemented());
}

void MethodResult::send(const MethodReply &reply)
{
    if (!_reply)
        return;
    // The empty encoding is passed on as no value at all; decodeReply maps both forms to not
    // implemented.
    const QByteArray encoded = method_codec::encodeReply(reply);
    if (encoded.isEmpty())
        _reply->send(std::nullopt);
    else
        _reply->send(encoded);
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name) : _messenger(messenger), _name(std::move(name)) {}

MethodChannel::~MethodChannel()
{
    // A channel used just for calling must not clear a handler that another channel installed
    // under the same name.
    if (_ownsHandler && _messenger)
        _messenger->setMessageHandler(_name, nullptr);
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!_messenger)
        return;
    if (!handler) {
        _messenger->setMessageHandler(_name, nullptr);
        _ownsHandler = false;
        return;
    }
    _ownsHandler = true;
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler)](const QByteArray &message, std::unique_ptr<BinaryReply> reply) {
            auto result = std::make_unique<MethodResult>(std::move(reply));
            const auto call = method_codec::decodeCall(message);
            if (!call) {
                result->error(QStringLiteral("bad-call"), QStringLiteral("The method call could not be decoded."));
                return;
            }
            // Ownership of the result passes to the handler, which may keep it and answer after
            // returning.
            handler(*call, std::move(result));
        });
}

void MethodChannel::invokeMethod(const QString &method, const QCborValue &arguments,
                                 std::function<void(const MethodReply &)> callback)
{
    if (!_messenger) {
        // No engine any more: nobody can answer.
        if (callback)
            callback(MethodReply::notImplemented());
        return;
    }
    _messenger->send(_name, method_codec::encodeCall({method, arguments}),
                     [callback = std::move(callback)](std::optional<QByteArray> reply) {
                         if (callback)
                             callback(method_codec::decodeReply(reply));
                     });
}

namespace {

// Completes the promise of one awaited call; if the reply can never arrive (the messenger went away
// with the call in flight), the call counts as not implemented rather than hanging its caller.
struct PendingCall {
    QPromise<MethodReply> promise;
    bool finished = false;
    void finish(const MethodReply &reply)
    {
        // The destructor calls this as well, so the guard keeps an answered call from being
        // completed twice.
        if (finished)
            return;
        finished = true;
        promise.addResult(reply);
        promise.finish();
    }
    ~PendingCall() { finish(MethodReply::notImplemented()); }
};

} // namespace

QCoro::Task<QCborValue> MethodChannel::invoke(QString method, QCborValue arguments)
{
    // Shared because std::function needs a copyable callback, and a QPromise can only be moved.
    auto pending = std::make_shared<PendingCall>();
    pending->promise.start();
    QFuture<MethodReply> future = pending->promise.future();
    invokeMethod(method, arguments, [pending](const MethodReply &reply) { pending->finish(reply); });
    // The callback must hold the last reference: if it is destroyed unanswered, PendingCall's
    // destructor completes the future. Kept here, the object would live as long as this suspended
    // coroutine, and the wait might never end.
    pending.reset();
    const MethodReply reply = co_await future;
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        co_return reply.value;
    case MethodReply::Kind::Error:
        // The error's details in reply.value do not travel with the exception; a caller that needs
        // them has to use invokeMethod.
        throw NativeCallError(reply.errorCode, reply.errorMessage);
    case MethodReply::Kind::NotImplemented:
        break;
    }
    throw NativeNotImplementedError(method);
}

} // namespace kestro
