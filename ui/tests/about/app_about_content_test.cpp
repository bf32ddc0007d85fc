// The About body: which addresses become links, the density and text scale thresholds, the version
// line, and the words of each language.
#include "about/app_about_content.h"
#include "identity/kestro_identity_field.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

TEST(AboutLinks, OnlyWebAddressesWithAHostAndMailAddressesWithAnAddress)
{
    const struct {
        const char *address;
        bool usable;
    } cases[] = {
        {"https://kestro.example/help", true},
        {"http://kestro.example", true},
        {"HTTPS://KESTRO.EXAMPLE", true},
        {"mailto:help@kestro.example", true},
        {"mailto:", false},
        {"https://", false},
        {"https:///path-only", false},
        {"ftp://kestro.example", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"kestro.example", false},
        {"", false},
        {"   ", false},
        {"http://exa mple.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(aboutLinkIsUsable(QString::fromLatin1(c.address)), c.usable) << c.address;
}

// Returns a future that has already finished, so a test can read the version line straight after
// building the content, without running the event loop.
QFuture<QMap<QString, QString>> metadata(QString version)
{
    return QtFuture::makeReadyFuture(QMap<QString, QString>{{QStringLiteral("app_version"), version}});
}

// Every call makes a fresh button, because the content takes it into its own widget tree. One
// result therefore serves one content and must not be reused for a second.
AppAboutContent::Options options(std::optional<AppAboutContent::Identity> identity = std::nullopt)
{
    AppAboutContent::Options o;
    o.metadataLoader = [] { return metadata(QStringLiteral("2.4.1")); };
    o.identity = std::move(identity);
    o.action = new QPushButton(QStringLiteral("Open Playlist Hub"));
    return o;
}

TEST(AppAboutContent, ThresholdsOfWidthAndHeight)
{
    // The rows sit in pairs around each limit. Width 899 to 900 raises the text scale from 1.0 to
    // 1.4, and 619 to 620 puts the cards side by side. Compact comes from either direction:
    // 899x679 is compact through its height, 359x900 through its width.
    const struct {
        QSize size;
        bool compact;
        double text;
        bool sideBySide;
    } cases[] = {
        {{899, 700}, false, 1.0, true},
        {{900, 700}, false, 1.4, true},
        {{899, 679}, true, 1.0, true},
        {{359, 900}, true, 1.0, false},
        {{619, 900}, false, 1.0, false},
        {{620, 900}, false, 1.0, true},
    };
    for (const auto &c : cases) {
        AppAboutContent content(options());
        content.resize(c.size);
        content.show();
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height());
        EXPECT_EQ(content.isCompact(), c.compact);
        EXPECT_DOUBLE_EQ(content.textScale(), c.text);
        EXPECT_EQ(content.cardsSideBySide(), c.sideBySide);
        EXPECT_LE(content.column()->geometry().bottom(), c.size.height()) << "never taller than its box";
        EXPECT_EQ(content.column()->objectName(), "about-fit-content");
    }
}

TEST(AppAboutContent, ShrinksToFitInsteadOfScrolling)
{
    AppAboutContent content(options());
    content.resize(500, 300);
    content.show();
    EXPECT_LT(content.fitScale(), 1.0);
    EXPECT_LE(content.column()->height(), 300);
    // The same content is resized, so the scale has to be worked out again on each resize and must
    // stop at 1 when there is room to spare.
    content.resize(1200, 900);
    EXPECT_DOUBLE_EQ(content.fitScale(), 1.0) << "never grown";
}

TEST(AppAboutContent, IdentityValuesLinksAndPlaylistRows)
{
    // In order: an address with spaces around it, a missing device key, a website, and a mail link
    // with nothing after the scheme. Each one takes a different path through the checks below.
    AppAboutContent::Identity identity{QStringLiteral("  AA:BB:CC  "), QString(), QStringLiteral("https://kestro.example"),
                                       QStringLiteral("mailto:")};
    AppAboutContent content(options(identity));
    content.resize(1000, 720);
    content.show();
    auto *mac = content.findChild<KestroIdentityField *>(QStringLiteral("about-mac"));
    auto *key = content.findChild<KestroIdentityField *>(QStringLiteral("about-device-key"));
    ASSERT_TRUE(mac && key);
    EXPECT_EQ(mac->value(), "AA:BB:CC") << "trimmed";
    EXPECT_TRUE(mac->copyButton());
    EXPECT_EQ(key->value(), "—");
    EXPECT_FALSE(key->copyButton()) << "nothing to copy";
    EXPECT_EQ(content.linkLabels(), QStringList{"Website"}) << "an empty mailto is dropped";
    EXPECT_FALSE(content.findChild<QWidget *>(QStringLiteral("about-expiry"))) << "no playlist, no expiry row";
    EXPECT_TRUE(content.findChild<QWidget *>(QStringLiteral("about-playlist-footer"))->isAncestorOf(
        content.findChild<QPushButton *>()));
    EXPECT_EQ(content.buildInfo()->versionText(), "Version 2.4.1");

    // Without any identity the content must still build, and it offers no links.
    AppAboutContent none(options());
    none.resize(1000, 720);
    none.show();
    EXPECT_TRUE(none.linkLabels().isEmpty());
}

TEST(AppAboutContent, ArabicWordsAndAnUnknownOrMissingVersion)
{
    AppAboutContent::Options o = options();
    // The loader succeeds here, but the word "unknown" counts as no version, so the line shows the
    // "not available" text and not the word itself.
    o.metadataLoader = [] { return metadata(QStringLiteral("unknown")); };
    o.playlistName = QStringLiteral("Home IPTV");
    QWidget frame;
    // The language is set on the parent before the content is built, so the content finds Arabic
    // by inheritance while it chooses its words.
    frame.setLocale(QLocale(QLocale::Arabic));
    auto *content = new AppAboutContent(std::move(o), &frame);
    content->resize(1000, 720);
    frame.show();
    EXPECT_EQ(content->buildInfo()->versionText(), "الإصدار غير متاح");
    auto *disclaimer = content->findChild<QLabel *>(QStringLiteral("about-disclaimer"));
    ASSERT_TRUE(disclaimer);
    // The text opens with U+200F, the right-to-left mark. Direction is taken from the first
    // strongly directed character, which would otherwise be the Latin K.
    EXPECT_EQ(disclaimer->text(), u"\u200FKestroPlayer مشغل وسائط. لا يتضمن قنوات أو محتوى.");
    // The Latin name first does not turn the sentence left to right: its full stop ends on the left.
    EXPECT_TRUE(disclaimer->text().isRightToLeft());
    EXPECT_TRUE(content->findChild<QWidget *>(QStringLiteral("about-expiry"))) << "a playlist has its expiry row";

    // A version that has not arrived yet, then a failed load.
    QPromise<QMap<QString, QString>> pending;
    // The promise has not even been started, so the line must show its fallback text while it
    // waits.
    AppBuildInfo waiting([&] { return pending.future(); }, {}, false);
    EXPECT_EQ(waiting.versionText(), "Version Unavailable");
    AppBuildInfo failed(
        [] {
            // The exception is stored between start and finish, so the future ends as failed. The
            // future shares the promise's state and stays valid after this local promise is gone.
            QPromise<QMap<QString, QString>> broken;
            broken.start();
            broken.setException(std::make_exception_ptr(std::runtime_error("no metadata")));
            broken.finish();
            return broken.future();
        },
        {}, false);
    EXPECT_EQ(failed.versionText(), "Version Unavailable");
    pending.start();
    pending.addResult(QMap<QString, QString>{{QStringLiteral("app_version"), QStringLiteral("3.0")}});
    pending.finish();
    // The late result may reach the line through the event loop, so the test keeps the loop
    // running until the text changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.versionText() == "Version 3.0"; }));

    for (const char *code : {"en", "fr", "es", "ar", "de"})
        EXPECT_FALSE(aboutWordFor(QString::fromLatin1(code), AboutWord::support).isEmpty());
    // German has no words of its own, so the lookup falls back to English and does not return an
    // empty text.
    EXPECT_EQ(aboutWordFor(u"de", AboutWord::support), "Support") << "any other language is English";
    EXPECT_EQ(aboutWordFor(u"fr", AboutWord::key), "Clé de l’appareil");
}

} // namespace
