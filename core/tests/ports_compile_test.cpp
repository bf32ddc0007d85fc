/*
 * Checks that a QCoro coroutine declared by the NativeChannel port hands its result or its
 * exception to whoever awaits it. EchoChannel stands in for a platform channel, and the test
 * drives it with await.
 */
#include "ports/native_channel.h"
#include "ports/secure_key_value_store.h"
#include "testing/await.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace {

class EchoChannel final : public kestro::NativeChannel {
public:
    QString name() const override { return QStringLiteral("test"); }
    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments) override
    {
        if (method == QLatin1String("later")) {
            QTimer timer;
            timer.start(1);
            // Suspends for real until the event loop fires the timer, unlike "echo", which
            // completes without waiting.
            co_await timer;
            co_return arguments;
        }
        if (method == QLatin1String("echo"))
            co_return arguments;
        // Thrown inside a coroutine, so it surfaces when the task is awaited.
        throw kestro::NativeNotImplementedError(method);
    }
};

} // namespace

TEST(NativeChannelPort, CoroutinesCompleteAndRethrow)
{
    using kestro::testing::await;
    EchoChannel channel;
    EXPECT_EQ(await(channel.invoke(QStringLiteral("echo"), QCborValue(qint64(42)))).toInteger(), 42);
    EXPECT_EQ(await(channel.invoke(QStringLiteral("later"), QCborValue(true))).toBool(), true);
    EXPECT_THROW(await(channel.invoke(QStringLiteral("missing"), {})), kestro::NativeNotImplementedError);
}
