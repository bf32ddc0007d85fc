#pragma once

#include "engine/method_channel.h"
#include "ports/native_channel.h"

namespace kestro {

// The data layer's port to a host channel, carried by a method channel of the window's engine.
class MethodChannelNativeChannel : public NativeChannel {
public:
    MethodChannelNativeChannel(BinaryMessenger *messenger, const QString &name) : _channel(messenger, name) {}
    QString name() const override { return _channel.name(); }
    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments = {}) override
    {
        return _channel.invoke(std::move(method), std::move(arguments));
    }

private:
    MethodChannel _channel;
};

} // namespace kestro
