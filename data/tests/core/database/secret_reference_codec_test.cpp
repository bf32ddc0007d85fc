#include "core/database/secret_reference_codec.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

const QString aliceRef = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString passRef = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString tokenRef = QStringLiteral("00000000000000000000000000000001");

SecretReferenceCodec codecFor(const QList<SecretTable::Entry> &entries)
{
    SecretReferenceCodec codec;
    codec.setTable(std::make_shared<const SecretTable>(entries, QHash<QString, QString>()));
    return codec;
}

SecretReferenceCodec aliceCodec()
{
    return codecFor({{QStringLiteral("alice"), aliceRef}, {QStringLiteral("p+ss/w"), passRef}, {QStringLiteral("TOK"), tokenRef}});
}

} // namespace

TEST(SecretReferenceCodec, ReplacesWholeComponentsAndRestoresExactly)
{
    SecretReferenceCodec codec = aliceCodec();
    struct Case {
        const char *address;
        bool changed;
    };
    const Case cases[] = {
        {"http://prov.example:8080/live/alice/p%2Bss%2Fw/123.ts", true},        // encoded segment
        {"http://prov.example/alice/p+ss/w/1.ts", true},                         // raw user name only
        {"http://prov.example/get.php?username=alice&password=p%2Bss%2Fw&type=m3u_plus", true},
        {"http://alice:p%2Bss%2Fw@prov.example/x", true},                        // user information
        {"http://prov.example/x?token=TOK&k#alice", true},                       // fragment kept as is
        {"http://prov.example/alice2/xalice/?q=alicex", false},                  // parts only
        {"http://alice.example/?alice", false},                                  // host and bare key
        {"/live/alice/TOK/\u0001r.ts", true},                                    // marker already present
        {"", false},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const QString stored = codec.redact(address);
        EXPECT_EQ(stored != address, c.changed) << c.address;
        EXPECT_FALSE(stored.contains("TOK")) << c.address;
        EXPECT_FALSE(stored.contains("p%2Bss")) << c.address;
        EXPECT_FALSE(QString(stored).remove("alice.example").contains("/alice/")) << c.address;
        EXPECT_EQ(codec.restore(stored), address) << c.address;
        // Any codec that can resolve the references reads the same address.
        SecretReferenceCodec other;
        other.setResolver([](const QString &ref) -> std::optional<QString> {
            if (ref == aliceRef)
                return QStringLiteral("alice");
            if (ref == passRef)
                return QStringLiteral("p+ss/w");
            if (ref == tokenRef)
                return QStringLiteral("TOK");
            return std::nullopt;
        });
        EXPECT_EQ(other.restore(stored), address) << c.address;
    }
    EXPECT_EQ(codec.redact(QStringLiteral("http://h/get.php?username=alice&password=x")),
              QStringLiteral("http://h/get.php?username=\u0001r") + aliceRef + QStringLiteral("&password=x"));
}

TEST(SecretReferenceCodec, JsonTextsAreRedactedStringByString)
{
    SecretReferenceCodec codec = aliceCodec();
    const QString json = QStringLiteral(
        R"({"b":{"kind":"channel","payload":{"stream_url":"http://h/live/alice/p%2Bss%2Fw/1.ts","name":"a \"alice\""}},)"
        R"("list":["TOK", "x"], "n": 3})");
    const QString stored = codec.redactText(json);
    EXPECT_FALSE(stored.contains("p%2Bss")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("TOK")) << stored.toStdString();
    EXPECT_EQ(codec.restore(stored), json);
    // Plain setting values are one address.
    EXPECT_EQ(codec.restore(codec.redactText(QStringLiteral("TOK"))), QStringLiteral("TOK"));
    EXPECT_NE(codec.redactText(QStringLiteral("TOK")), QStringLiteral("TOK"));
    EXPECT_EQ(codec.redactText(QStringLiteral("true")), QStringLiteral("true"));
}

TEST(SecretReferenceCodec, UnknownReferencesAndMarkersSurviveAsTheyAre)
{
    SecretReferenceCodec empty;
    const QString address = QStringLiteral("http://h/u/p/1.ts");
    EXPECT_EQ(empty.redact(address), address);
    EXPECT_EQ(empty.restore(address), address);
    EXPECT_EQ(empty.redact(std::optional<QString>()), std::nullopt);
    // A marker already in a text round-trips without a table too.
    const QString marked = QStringLiteral("http://h/\u0001r") + aliceRef;
    EXPECT_EQ(empty.restore(empty.redact(marked)), marked);
    // A reference nobody can resolve stays in place.
    const QString stored = aliceCodec().redact(QStringLiteral("http://h/alice/1.ts"));
    EXPECT_EQ(empty.restore(stored), stored);
}
