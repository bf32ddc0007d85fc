/*
 * Checks that web addresses inside free text lose their credentials before the text is shown. One
 * test feeds fixed strings to redactAddressesInText and compares the exact output. The other
 * builds addresses from a source profile through tryExtractXtreamCredentials, embeds them in
 * error-like texts and looks for remains of the password.
 */
#include "core/network/log_redaction.h"

#include "features/playlists/data/xtream_credentials.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestro;

TEST(LogRedaction, AddressesInTextsKeepOnlySchemeHostPortAndLastSegment)
{
    const QString lone = QString(QChar(0xD800));
    // The third pair shows that a quote ends an address: the query ?d goes, but the closing quote
    // stays.
    const QList<QPair<QString, QString>> cases{
        {"open 'http://u:p@h:8080/live/user/pass/12.ts?token=x' failed", "open 'http://h:8080/12.ts' failed"},
        {"a http://h/x/y b\thttps://k/get.php?password=s\n", "a http://h/y b\thttps://k/get.php\n"},
        {"9-rtsp://h/a/b \"http://h/c?d\"", "9-rtsp://h/b \"http://h/c\""},
        {"no address :// here, nor x:// there", "no address :// here, nor x:// there"},
        // A lone surrogate anywhere in the text does not stop the rest from being redacted.
        {lone + " http://h/live/user/pass/1.ts " + lone, lone + " http://h/1.ts " + lone},
        {"http://h/live/us" + lone + "er/pass/1.ts", "http://h/1.ts"},
    };
    for (const auto &[text, redacted] : cases)
        EXPECT_EQ(redactAddressesInText(text), redacted) << text.toStdString();
}

// A user name or password with quotes stays inside its address: quoted in an error text, the address
// is redacted whole and nothing of the secret is left.
TEST(LogRedaction, BuiltXtreamAddressesHideCredentialsWithQuotes)
{
    SourceProfile profile;
    profile.id = QStringLiteral("p");
    profile.playlistUrl = QStringLiteral("http://srv:8080/");
    for (const auto &[user, password] : QList<QPair<QString, QString>>{
             {"o'brien", "pass'wo\"rds"}, {"plain", "secret'ive"}, {"us\"er", "xyz'abc\"def ghi"}}) {
        profile.username = user;
        profile.password = password;
        const auto credentials = tryExtractXtreamCredentials(profile);
        // Stops the test here on failure, since the loop below dereferences the result.
        ASSERT_TRUE(credentials);
        for (const QString &address : {credentials->liveStreamUrl("7", "ts"), credentials->movieUrl("8", "mkv"),
                                       credentials->seriesEpisodeUrl("9", "mp4"), credentials->guideAddress(),
                                       credentials->catchupSourceUrl("7")}) {
            // A raw quote would end the address early when the text is redacted, leaving the rest
            // of the password behind it.
            EXPECT_FALSE(address.contains(u'\'') || address.contains(u'"')) << address.toStdString();
            for (const QString &text : {"Failed to open '" + address + "'.", "\"" + address + "\"", address}) {
                const QString shown = redactAddressesInText(text);
                // The password may appear raw or percent-encoded, where a single quote becomes
                // %27.
                for (const QString &secret : {password, QString::fromLatin1(QUrl::toPercentEncoding(password))})
                    EXPECT_FALSE(shown.contains(secret)) << shown.toStdString();
                // Catches partial leaks: pass'wo"rds is searched for as pass, wo and rds.
                for (const QString &part : password.split(QRegularExpression("['\" ]"), Qt::SkipEmptyParts))
                    EXPECT_FALSE(shown.contains(part)) << shown.toStdString();
                // Without this, output that dropped the address entirely would pass too.
                EXPECT_TRUE(shown.contains("http://srv:8080/")) << shown.toStdString();
            }
        }
    }
}
