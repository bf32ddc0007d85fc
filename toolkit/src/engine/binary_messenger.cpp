#include "engine/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>
#include <QtDebug>

namespace kestro {

BinaryReply::~BinaryReply()
{
    if (_callback)
        send(std::nullopt);
}

void BinaryReply::send(std::optional<QByteArray> reply)
{
    if (!_callback) {
        qWarning("A channel message was answered twice; the second reply is dropped.");
        return;
    }
    auto callback = std::move(_callback);
    _callback = nullptr;
    callback(std::move(reply));
}

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::setMessageHandler(const QString &channel, MessageHandler handler)
{
    if (handler)
        _handlers.insert(channel, std::make_shared<MessageHandler>(std::move(handler)));
    else
        _handlers.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const
{
    return _handlers.contains(channel);
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, ReplyCallback onReply)
{
    // The reply is delivered on a later turn of the event loop, and only while the messenger lives;
    // a reply that can no longer be delivered is dropped together with its callback.
    QPointer<BinaryMessenger> self(this);
    auto deliverReply = [self, onReply = std::move(onReply)](std::optional<QByteArray> reply) mutable {
        if (!self || !onReply)
            return;
        QMetaObject::invokeMethod(
            self.data(), [onReply = std::move(onReply), reply = std::move(reply)]() { onReply(reply); },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, deliverReply = std::move(deliverReply)]() mutable {
            auto reply = std::make_unique<BinaryReply>(std::move(deliverReply));
            auto handler = _handlers.value(channel);
            if (!handler)
                return; // the reply object answers "no handler" as it goes
            try {
                (*handler)(message, std::move(reply));
            } catch (const std::exception &error) {
                qWarning("Handler of channel %s failed: %s", qPrintable(channel), error.what());
            }
        },
        Qt::QueuedConnection);
}

} // namespace kestro
