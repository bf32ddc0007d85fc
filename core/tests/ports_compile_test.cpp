#include "ports/native_channel.h"
#include "ports/secure_key_value_store.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

class EchoChannel final : public kestro::NativeChannel {
public:
    QString name() const override { return QStringLiteral("test"); }
    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments) override
    {
        if (method == QLatin1String("echo"))
            co_return arguments;
        throw kestro::NativeNotImplementedError(method);
    }
};

} // namespace

TEST(NativeChannelPort, CoroutinesCompleteAndRethrow)
{
    EchoChannel channel;
    EXPECT_EQ(QCoro::waitFor(channel.invoke(QStringLiteral("echo"), QCborValue(qint64(42)))).toInteger(), 42);
    EXPECT_THROW(QCoro::waitFor(channel.invoke(QStringLiteral("missing"))), kestro::NativeNotImplementedError);
}
