#include "core/database/secret_reference_codec.h"
#include "core/network/query_encoding.h"
#include "features/playlists/data/xtream_credentials.h"
#include "ports/errors.h"
#include "testing/secret_encodings.h"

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

// The bytes written straight for binding are those of the redacted text encoded as UTF-8, in every
// case: secrets anywhere, texts outside ASCII, markers already present, a buffer reused row by row.
TEST(SecretReferenceCodec, Utf8FormIsTheRedactedTextEncoded)
{
    const QStringList addresses{
        "http://prov.example:8080/live/alice/p%2Bss%2Fw/123.ts",
        "http://alice:p%2Bss%2Fw@prov.example/get.php?username=alice&password=p+ss/w&output=ts",
        "http://logos.example/very/long/path/without/any/secret/in/it/at/all/logo-0123456789.png",
        "",
        "x",
        QString::fromUtf8("http://t\xC3\xA9l\xC3\xA9.example/alice/TOK/\xF0\x9F\x93\xBA.ts"),
        QString::fromUtf8("http://h/alice/TOK/caf\xC3\xA9"),
        QStringLiteral("http://h/alice/\u0001r/TOK"),
        QStringLiteral("http://h/a\u0001ice/TOK"),
        "http://h/alice/TOK/" + QString(QChar(0xD800)),
        "http://h/x?token=TOK#alice",
    };
    for (const SecretReferenceCodec &codec : {aliceCodec(), SecretReferenceCodec()}) {
        std::vector<char> buffer;
        for (const QString &address : addresses) {
            const size_t size = codec.redactUtf8(address, buffer);
            EXPECT_EQ(QByteArray(buffer.data(), qsizetype(size)), codec.redact(address).toUtf8()) << address.toStdString();
        }
    }
    // A secret known without a reference is never written.
    SecretReferenceCodec unreferenced = codecFor({{QStringLiteral("alice"), QString()}});
    std::vector<char> buffer;
    EXPECT_THROW(unreferenced.redactUtf8(QStringLiteral("http://h/alice/1.ts"), buffer), StateError);
    EXPECT_THROW(unreferenced.redactUtf8(QString::fromUtf8("http://h/alice/\xC3\xA9"), buffer), StateError);
    EXPECT_EQ(unreferenced.redactUtf8(QStringLiteral("http://h/bob/1.ts"), buffer), size_t(17));
}

// Every address a provider's account gives, for passwords of every character class and in every
// encoding a playlist or reply may use: the stored text holds the password in no form, and reads
// back exactly, also through a codec that knows the secrets only by their references.
TEST(SecretReferenceCodec, APasswordOfAnyCharacterClassIsFoundInEveryEncoding)
{
    const QString user = QStringLiteral("viewer-9");
    const QString userRef = QStringLiteral("0000000000000000000000000000000a");
    const QString passwordRef = QStringLiteral("0000000000000000000000000000000b");
    for (const QString &password : kestro::testing::passwordsOfEveryClass()) {
        SCOPED_TRACE(password.toStdString());
        SourceProfile profile;
        profile.id = QStringLiteral("p");
        profile.playlistUrl = QStringLiteral("http://prov.example:8080/panel/get.php?username=%1&password=%2&type=m3u_plus")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(user)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(password)));
        const std::optional<XtreamCredentials> account = tryExtractXtreamCredentials(profile);
        ASSERT_TRUE(account);
        ASSERT_EQ(account->password, password);
        const QString lower = [&] {
            QString text = account->liveStreamUrl(QStringLiteral("100"), QStringLiteral("ts"));
            for (qsizetype i = text.indexOf(u'%'); i >= 0 && i + 2 < text.size(); i = text.indexOf(u'%', i + 1))
                text.replace(i + 1, 2, text.mid(i + 1, 2).toLower());
            return text;
        }();
        const QString form = QString::fromLatin1(formEncodeValue(password));
        const QStringList addresses{
            account->liveStreamUrl(QStringLiteral("100"), QStringLiteral("ts")),
            account->movieUrl(QStringLiteral("7"), QStringLiteral("mkv")),
            account->seriesEpisodeUrl(QStringLiteral("70"), QStringLiteral("mp4")),
            XtreamStreamAddresses(*account, QStringLiteral("live"))(QStringLiteral("101"), QStringLiteral("m3u8")),
            account->guideAddress(),
            *profile.playlistUrl,
            lower,
            QStringLiteral("http://cdn.example/a.m3u8?user=viewer-9&pass=") + form + QStringLiteral("&x=1"),
            QStringLiteral("http://cdn.example/tv?k=") + QString::fromLatin1(QUrl::toPercentEncoding(password, "!$'()*+,;:@/?")),
            QStringLiteral("http://viewer-9:") + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QStringLiteral("@cdn.example/x"),
        };
        SecretReferenceCodec codec = codecFor({{user, userRef}, {password, passwordRef}});
        SecretReferenceCodec reader;
        reader.setResolver([&](const QString &ref) -> std::optional<QString> {
            if (ref == userRef)
                return user;
            if (ref == passwordRef)
                return password;
            return std::nullopt;
        });
        for (const QString &address : addresses) {
            SCOPED_TRACE(address.toStdString());
            const QString stored = codec.redact(address);
            std::vector<char> buffer;
            const size_t size = codec.redactUtf8(address, buffer);
            EXPECT_EQ(QByteArray(buffer.data(), qsizetype(size)), stored.toUtf8());
            EXPECT_EQ(kestro::testing::foundEncoding(stored.toUtf8(), password), QByteArray());
            EXPECT_FALSE(stored.contains(user));
            EXPECT_EQ(codec.restore(stored), address);
            EXPECT_EQ(reader.restore(stored), address);
            QSet<QString> refs;
            SecretReferenceCodec::collectReferences(stored, refs);
            EXPECT_TRUE(refs.contains(passwordRef));
        }
    }
}
