/*
 * Pins down how an Xtream account is recognised in a source profile and how the addresses of its
 * API, guide and streams are spelled. Most tests build a profile through one helper, hand it to
 * tryExtractXtreamCredentials and compare the resulting addresses as exact strings, so any change
 * of escaping or folder handling shows up here. The last test holds XtreamStreamAddresses, which
 * is set up once per account and kind, against the methods that build one address at a time, so
 * that the two cannot drift apart.
 */
#include "features/playlists/data/xtream_credentials.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// An omitted secret stays std::nullopt, which differs from an empty string; the cases below depend
// on leaving out the password alone or both secrets.
SourceProfile profileWith(const QString &playlistUrl, std::optional<QString> username = std::nullopt,
                          std::optional<QString> password = std::nullopt)
{
    SourceProfile profile;
    profile.id = QStringLiteral("p1");
    profile.playlistUrl = playlistUrl;
    profile.username = username;
    profile.password = password;
    return profile;
}

} // namespace

TEST(XtreamCredentials, RecognisesAccountsFromTheLinkOrTheProfile)
{
    struct Case {
        const char *what;
        SourceProfile profile;
        std::optional<QString> api; // none: not an account
        QString live;               // live address of stream 7 under "default"
    };
    // The script name is replaced and its folder kept, so /panel/get.php leads to
    // /panel/player_api.php. The output parameter decides what "default" resolves to: m3u8 in the
    // first case, ts where it is missing or blank.
    const QList<Case> cases{
        {"playlist link in a folder", profileWith("http://srv:8080/panel/get.php?username=u&password=p&output=m3u8"),
         QStringLiteral("http://srv:8080/panel/player_api.php"), QStringLiteral("http://srv:8080/panel/live/u/p/7.m3u8")},
        {"server and profile secrets", profileWith("http://srv", "u", "p"), QStringLiteral("http://srv/player_api.php"),
         QStringLiteral("http://srv/live/u/p/7.ts")},
        {"default port dropped, query wins over profile", profileWith("https://srv:443/get.php?username=q&password=w", "u", "p"),
         QStringLiteral("https://srv/player_api.php"), QStringLiteral("https://srv/live/q/w/7.ts")},
        {"blank output is ts", profileWith("http://srv/a/b/?username=u&password=p&output=%20"),
         QStringLiteral("http://srv/a/b/player_api.php"), QStringLiteral("http://srv/a/b/live/u/p/7.ts")},
        {"present but empty password does not fall back", profileWith("http://srv/get.php?username=u&password=", "u", "p"),
         std::nullopt, {}},
        {"no secrets at all", profileWith("http://srv/list.m3u"), std::nullopt, {}},
        {"profile user name only", profileWith("http://srv", "u"), std::nullopt, {}},
        {"empty address", profileWith("", "u", "p"), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const auto credentials = tryExtractXtreamCredentials(c.profile);
        // The assertion ends the test on a mismatch, so past the check below both optionals hold a
        // value and can be dereferenced.
        ASSERT_EQ(credentials.has_value(), c.api.has_value()) << c.what;
        if (!credentials)
            continue;
        EXPECT_EQ(credentials->playerApiAddress(), *c.api) << c.what;
        EXPECT_EQ(credentials->liveStreamUrl(QStringLiteral("7"), credentials->liveExtension(QStringLiteral("default"))), c.live)
            << c.what;
    }
}

TEST(XtreamCredentials, AddressFormsKeepSecretsInOneSegmentEach)
{
    // These secrets contain characters that would split or cut short an address if left raw. In a
    // path the slash becomes %2F while the plus may stay.
    const auto credentials = tryExtractXtreamCredentials(profileWith("http://srv:8080/", "us er", "a/b+c?#%"));
    ASSERT_TRUE(credentials);
    // An explicit format is returned as given; only "default" asks for the account's own.
    EXPECT_EQ(credentials->liveExtension(QStringLiteral("ts")), "ts");
    EXPECT_EQ(credentials->liveExtension(QStringLiteral("m3u8")), "m3u8");
    EXPECT_EQ(credentials->movieUrl(QStringLiteral("42"), QStringLiteral("mkv")),
              "http://srv:8080/movie/us%20er/a%2Fb+c%3F%23%25/42.mkv");
    EXPECT_EQ(credentials->seriesEpisodeUrl(QStringLiteral("9"), QStringLiteral("mp4")),
              "http://srv:8080/series/us%20er/a%2Fb+c%3F%23%25/9.mp4");
    EXPECT_EQ(credentials->catchupSourceUrl(QStringLiteral("5")), "http://srv:8080/live/us%20er/a%2Fb+c%3F%23%25/5.ts");
    // Quotes are escaped too, so that a quoted address never ends inside a secret.
    const auto quoted = tryExtractXtreamCredentials(profileWith("http://srv:8080/", "o'b", "p'w\"d"));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->liveStreamUrl(QStringLiteral("5"), QStringLiteral("ts")), "http://srv:8080/live/o%27b/p%27w%22d/5.ts");
    EXPECT_EQ(quoted->guideAddress(), "http://srv:8080/xmltv.php?username=o%27b&password=p%27w%22d");
    // The folder comes from the link and precedes the secrets, so a quote in it needs the same
    // escaping.
    const auto quotedFolder = tryExtractXtreamCredentials(profileWith("http://srv/o'b/get.php?username=u&password=p"));
    ASSERT_TRUE(quotedFolder);
    EXPECT_EQ(quotedFolder->movieUrl(QStringLiteral("5"), QStringLiteral("mp4")), "http://srv/o%27b/movie/u/p/5.mp4");
    // Query values are encoded strictly: "+" must not become a space on the server.
    EXPECT_EQ(credentials->guideAddress(), "http://srv:8080/xmltv.php?username=us%20er&password=a%2Fb%2Bc%3F%23%25");
}

TEST(XtreamCredentials, BasePathIsTheScriptFolder)
{
    // The last segment is dropped for list.m3u8 just as for get.php. The result never ends in a
    // slash and doubled slashes collapse, so "/live" can be appended directly, even to the empty
    // path of a bare host.
    const QList<QPair<const char *, const char *>> cases{
        {"http://h/get.php", ""},         {"http://h/", ""},          {"http://h", ""},
        {"http://h/a/b/get.php", "/a/b"}, {"http://h/a//b/", "/a/b"}, {"http://h/a/list.m3u8", "/a"},
    };
    for (const auto &[address, base] : cases)
        EXPECT_EQ(xtreamBasePathFromPlaylistUri(QUrl(QString::fromUtf8(address))), QString::fromUtf8(base)) << address;
}

// Addresses built from a prefix made once must be those built in full, whatever the account and id.
TEST(XtreamCredentials, StreamAddressesOfACatalogueAreTheOnesBuiltOneByOne)
{
    // These accounts vary what URL handling might rewrite: host case, default port, quotes,
    // escapes already in the folder, a non-ASCII user name, a password with a literal %41 and an
    // IPv6 host.
    const QList<SourceProfile> accounts{
        profileWith("http://srv:8080/get.php?username=u&password=p"),
        profileWith("https://SRV.example:443/panel/x/get.php?username=u&password=p"),
        profileWith("http://srv/a'b/\"c\"/get.php", "us er", "a/b+c?#%"),
        profileWith("http://srv/%7Efolder/%2F/get.php", QString::fromUtf8("j\xC3\xBCrgen"), "p%41ss"),
        profileWith("http://[::1]:81/get.php?username=u&password=p"),
    };
    // Empty parts and dots matter because id and extension are joined by a dot: an empty id with
    // extension "." gives "..", which can be read as the parent folder.
    const QList<std::pair<QString, QString>> items{
        {"200001", "mkv"}, {"7", "ts"}, {"abc-DEF_1.2~", "m3u8"}, {"", "mp4"}, {"", "."}, {".", ""}, {"", ""},
        {"..", "x"}, {"a b", "mp4"}, {"1/2", "ts"}, {"42", "m k v"}, {"x%41", "ts"}, {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "mp4"},
        {"#1", "ts"}, {"1?", "ts"}, {"9", "[]"},
    };
    for (const SourceProfile &profile : accounts) {
        const auto credentials = tryExtractXtreamCredentials(profile);
        ASSERT_TRUE(credentials) << profile.playlistUrl->toStdString();
        // One object per kind serves all items of the account. The expected side is computed too,
        // so this proves agreement only; the tests above fix the exact spelling.
        const XtreamStreamAddresses live(*credentials, QStringLiteral("live"));
        const XtreamStreamAddresses movie(*credentials, QStringLiteral("movie"));
        const XtreamStreamAddresses series(*credentials, QStringLiteral("series"));
        for (const auto &[id, extension] : items) {
            const std::string what = profile.playlistUrl->toStdString() + " " + id.toStdString() + "." + extension.toStdString();
            EXPECT_EQ(live(id, extension), credentials->liveStreamUrl(id, extension)) << what;
            EXPECT_EQ(movie(id, extension), credentials->movieUrl(id, extension)) << what;
            EXPECT_EQ(series(id, extension), credentials->seriesEpisodeUrl(id, extension)) << what;
        }
    }
}
