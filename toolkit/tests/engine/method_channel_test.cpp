/*
 * Exercises a method channel inside one process: a MethodChannel on the host side and a
 * MethodChannelNativeChannel on the app side meet on a shared BinaryMessenger. A call runs from
 * invoke() to the host's handler, and the MethodResult handed to that handler brings back a value
 * or, through await(), an exception. Calls and replies are queued, so a test has to run the event
 * loop with await() or waitUntil() before it looks at an outcome. The last two tests leave the
 * channels out and feed bytes straight to method_codec.
 */
#include "engine/method_channel.h"
#include "engine/method_channel_native_channel.h"

#include "testing/await.h"

#include <QCborArray>
#include <QCborMap>
#include <QtNumeric>
#include <gtest/gtest.h>

#include <memory>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::waitUntil;

namespace {

// The two ends find each other by the shared messenger and the equal channel name. The messenger
// is declared first because both channels take its address; members are destroyed in reverse
// order, so it also outlives them.
struct ChannelPair {
    BinaryMessenger messenger;
    MethodChannel host{&messenger, QStringLiteral("kestro_test/channel")};
    MethodChannelNativeChannel app{&messenger, QStringLiteral("kestro_test/channel")};
};

} // namespace

TEST(MethodChannel, ValuesKeepTheirKindsBothWays)
{
    ChannelPair pair;
    QCborValue received;
    // Keeping the argument as the handler saw it, besides echoing it, tells a kind lost on the way
    // in from one lost on the way back.
    pair.host.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        received = call.arguments;
        result->success(call.arguments);
    });

    QCborMap map;
    map.insert(QStringLiteral("position"), 1500);
    map.insert(QStringLiteral("volume"), 0.5);
    // These are values that a loose conversion would merge: true, 1, 1.0 and "1" must stay four
    // different things. 1 << 40 needs more than 32 bits, and 0xFFFF0000 (4,294,901,760) fits an
    // unsigned 32-bit integer but would turn negative in a signed one. A default QCborValue is of
    // the undefined type and has to come back as that, not as null.
    const QList<QCborValue> values{QCborValue(true),
                                   QCborValue(1),
                                   QCborValue(qint64(1) << 40),
                                   QCborValue(qint64(0xFFFF0000)),
                                   QCborValue(1.0),
                                   QCborValue(QStringLiteral("1")),
                                   QCborValue(QStringLiteral("é blank")),
                                   QCborValue(),
                                   QCborValue(map)};
    for (const QCborValue &value : values) {
        const QCborValue reply = await(pair.app.invoke(QStringLiteral("echo"), value));
        EXPECT_EQ(received.type(), value.type()) << value.toDiagnosticNotation().toStdString();
        EXPECT_EQ(reply.type(), value.type()) << value.toDiagnosticNotation().toStdString();
        EXPECT_EQ(reply, value) << value.toDiagnosticNotation().toStdString();
    }
}

TEST(MethodChannel, EveryKindOfReplyReachesTheCaller)
{
    ChannelPair pair;
    pair.host.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method == QLatin1String("fail"))
            result->error(QStringLiteral("bad-args"), QStringLiteral("Expected a boolean argument."));
        else if (call.method == QLatin1String("unknown"))
            result->notImplemented();
        else if (call.method == QLatin1String("twice")) {
            result->success(1);
            result->success(2); // ignored
            result->error(QStringLiteral("late"), QStringLiteral("ignored"));
        }
        // "dropped": the result goes without an answer
    });

    // The code and the message have to be read from the exception, which EXPECT_THROW would not
    // allow; FAIL() covers an await() that returns normally.
    try {
        await(pair.app.invoke(QStringLiteral("fail"), true));
        FAIL() << "expected an error reply";
    } catch (const NativeCallError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("bad-args"));
        EXPECT_EQ(error.message(), QStringLiteral("Expected a boolean argument."));
    }
    EXPECT_THROW(await(pair.app.invoke(QStringLiteral("unknown"))), NativeNotImplementedError);
    // A MethodResult destroyed without an answer replies as not implemented, so the caller gets an
    // exception instead of waiting forever.
    EXPECT_THROW(await(pair.app.invoke(QStringLiteral("dropped"))), NativeNotImplementedError);
    // The first answer settles the call: the later 2 and the late error neither replace the 1 nor
    // raise anything.
    EXPECT_EQ(await(pair.app.invoke(QStringLiteral("twice"))), QCborValue(1));

    // Method names are compared exactly by the handler; a channel without a handler is not implemented.
    pair.host.setMethodCallHandler(nullptr);
    EXPECT_THROW(await(pair.app.invoke(QStringLiteral("fail"))), NativeNotImplementedError);
}

TEST(MethodChannel, CallsAndRepliesAreQueued)
{
    ChannelPair pair;
    bool handled = false;
    std::unique_ptr<MethodResult> held;
    pair.host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        handled = true;
        held = std::move(result);
    });
    std::optional<MethodReply> reply;
    // The host calls the channel name on which it has set the handler itself, so the same object
    // sends the call and receives it through the messenger.
    pair.host.invokeMethod(QStringLiteral("later"), {}, [&](const MethodReply &r) { reply = r; });
    // Nothing has run the event loop yet. A handler called from within invokeMethod() would
    // already have set the flag.
    EXPECT_FALSE(handled);
    ASSERT_TRUE(waitUntil([&] { return handled; }));
    // A result may be kept after the handler has returned and answered later. The reply callback
    // does not run inside success() but in a later turn, which the next check relies on.
    held->success(QStringLiteral("done"));
    EXPECT_FALSE(reply.has_value());
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->kind, MethodReply::Kind::Success);
    EXPECT_EQ(reply->value, QCborValue(QStringLiteral("done")));
}

TEST(MethodChannel, ACallInFlightWhenTheMessengerGoesIsNotLeftHanging)
{
    // On the heap, so that the test can destroy the messenger while both channels still exist.
    auto messenger = std::make_unique<BinaryMessenger>();
    MethodChannel host(messenger.get(), QStringLiteral("kestro_test/gone"));
    std::unique_ptr<MethodResult> held;
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) { held = std::move(result); });
    MethodChannelNativeChannel app(messenger.get(), QStringLiteral("kestro_test/gone"));
    auto task = app.invoke(QStringLiteral("hang"));
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    // No event loop runs between the two resets, so the call is still open for its caller when the
    // messenger goes; the task must end all the same.
    held.reset();
    messenger.reset();
    EXPECT_THROW(await(std::move(task)), NativeNotImplementedError);
    // After the messenger is gone, further calls are answered at once.
    EXPECT_THROW(await(app.invoke(QStringLiteral("again"))), NativeNotImplementedError);
}

TEST(MethodChannel, AChannelTakesItsHandlerAwayWhenItGoes)
{
    // The messenger outlives the inner scope, so a registration left behind by the channel's
    // destructor would still be found in it.
    BinaryMessenger messenger;
    {
        MethodChannel host(&messenger, QStringLiteral("kestro_test/scoped"));
        host.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
        EXPECT_TRUE(messenger.hasMessageHandler(QStringLiteral("kestro_test/scoped")));
    }
    EXPECT_FALSE(messenger.hasMessageHandler(QStringLiteral("kestro_test/scoped")));
}

TEST(MethodCodec, MalformedMessagesAreRejected)
{
    // The explicit length keeps the zero byte, at which a QByteArray made from a plain C string
    // would end. The next line sends well-formed CBOR that is no call.
    EXPECT_FALSE(method_codec::decodeCall(QByteArray("\xff\x00", 2)).has_value());
    EXPECT_FALSE(method_codec::decodeCall(QCborValue(42).toCbor()).has_value());
    // An empty reply is the not-implemented answer and no error; well-formed CBOR of the wrong
    // shape, as below, is an error.
    EXPECT_EQ(method_codec::decodeReply(QByteArray()).kind, MethodReply::Kind::NotImplemented);
    const MethodReply garbage = method_codec::decodeReply(QCborValue(QStringLiteral("x")).toCbor());
    EXPECT_EQ(garbage.kind, MethodReply::Kind::Error);
}

// Only an integer 0 or 1 is a status: reals (also NaN, or beyond the integer range) are not, and
// converting them would be undefined.
TEST(MethodCodec, OnlyAnIntegerIsAStatus)
{
    // Goes through the encoded bytes, so the decoder sees each status with the type it has on the
    // wire.
    const auto reply = [](const QCborArray &array) { return method_codec::decodeReply(QCborValue(array).toCbor()); };
    for (const QCborValue &status : {QCborValue(0.5), QCborValue(0.0), QCborValue(1.0), QCborValue(qQNaN()),
                                     QCborValue(1e300), QCborValue(-1e300), QCborValue(qInf()), QCborValue(true),
                                     QCborValue(QStringLiteral("0"))}) {
        // Each status is tried in the two-element shape of a success and in the four-element shape
        // of an error. 0.0 equals 0 as a number, yet [0.0, 7] must not pass as a success, and the
        // second shape must yield "bad-reply" and not the "code" it carries.
        const MethodReply success = reply({status, 7});
        EXPECT_EQ(success.kind, MethodReply::Kind::Error) << status.toDiagnosticNotation().toStdString();
        EXPECT_EQ(success.errorCode, "bad-reply");
        EXPECT_EQ(reply({status, "code", "message", {}}).errorCode, "bad-reply");
    }
    EXPECT_EQ(reply({0, 7}).kind, MethodReply::Kind::Success);
    EXPECT_EQ(reply({0, 7}).value, QCborValue(7));
    EXPECT_EQ(reply({1, "code", "message", {}}).errorCode, "code");
    // An integer is not enough either: 2 lies outside the two known statuses.
    EXPECT_EQ(reply({2, 7}).errorCode, "bad-reply");
}
