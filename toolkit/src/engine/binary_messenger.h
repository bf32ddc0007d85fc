#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// The answer side of one message: called at most once; dropping it unanswered answers "no handler".
class BinaryReply {
public:
    using Callback = std::function<void(std::optional<QByteArray>)>;
    explicit BinaryReply(Callback callback) : _callback(std::move(callback)) {}
    ~BinaryReply();
    BinaryReply(const BinaryReply &) = delete;
    BinaryReply &operator=(const BinaryReply &) = delete;

    // An empty optional means that nobody handles the message.
    void send(std::optional<QByteArray> reply);
    bool answered() const { return !_callback; }

private:
    Callback _callback;
};

// Carries encoded messages between the application and the host (or a plugin) by channel name.
// Delivery and replies are queued on the event loop, so a caller never sees its reply before its
// send returns, and every message gets exactly one reply.
class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const QByteArray &message, std::unique_ptr<BinaryReply> reply)>;
    using ReplyCallback = std::function<void(std::optional<QByteArray> reply)>;

    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // Installs (or with an empty handler removes) the handler of a channel.
    void setMessageHandler(const QString &channel, MessageHandler handler);
    bool hasMessageHandler(const QString &channel) const;

    // Sends a message; onReply runs later on the event loop, with nothing when no handler answers.
    void send(const QString &channel, const QByteArray &message, ReplyCallback onReply);

private:
    QHash<QString, std::shared_ptr<MessageHandler>> _handlers;
};

} // namespace kestro
