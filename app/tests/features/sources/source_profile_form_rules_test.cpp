// The playlist form's rules: the Xtream address builder, the guide address, the ids, the profile it
// saves, the management link and the page's thresholds.
#include "features/sources/presentation/playlist_management_uri.h"
#include "features/sources/presentation/source_profile_form_rules.h"
#include "features/sources/presentation/source_profiles_layout.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace source_profile_form;

// Wraps a literal as a present optional, so a table row can hold either a value or std::nullopt.
// text("") is therefore present but empty, which the source type test sets apart from a missing
// file path.
std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

TEST(XtreamPlaylistAddress, IsBuiltFromTheServerAndTheCredentials)
{
    struct Case {
        const char *server, *username, *password, *output;
        std::optional<QString> expected;
    };
    // The scheme defaults to http and a blank output becomes ts, as the second row shows. A script
    // name, query or trailing slash after the server is dropped, while a folder such as /panel
    // stays in front of get.php. Credentials typed in the fields replace those in the pasted
    // address: username=old gives way to u. With both fields empty the two parameters are left
    // out, and me:pw@ stays in front of the host.
    const Case cases[] = {
        {"  ", "u", "p", "ts", std::nullopt},
        {"tv.example.com:8080", "u", "p", "", text("http://tv.example.com:8080/get.php?username=u&password=p&type=m3u_plus&output=ts")},
        {"https://tv.example.com:8080", " u ", " p ", "m3u8", text("https://tv.example.com:8080/get.php?username=u&password=p&type=m3u_plus&output=m3u8")},
        {"https://tv.example.com:8080/get.php?username=old&password=old", "u", "p", "ts", text("https://tv.example.com:8080/get.php?username=u&password=p&type=m3u_plus&output=ts")},
        {"https://tv.example.com:8080/player_api.php", "u", "p", "ts", text("https://tv.example.com:8080/get.php?username=u&password=p&type=m3u_plus&output=ts")},
        {"http://tv.example.com/panel/", "u", "p", "ts", text("http://tv.example.com/panel/get.php?username=u&password=p&type=m3u_plus&output=ts")},
        {"http://me:pw@tv.example.com:25461", "", "", "ts", text("http://me:pw@tv.example.com:25461/get.php?type=m3u_plus&output=ts")},
        // A password keeps its "+", "&" and spaces: each reaches the server as typed.
        {"tv.example.com", "a b", "p+&=q", "ts", text("http://tv.example.com/get.php?username=a%20b&password=p%2B%26%3Dq&type=m3u_plus&output=ts")},
        // No address at all: the text itself, without the added scheme.
        {"not a server", "u", "p", "ts", text("not a server")},
    };
    for (const Case &c : cases) {
        // The optionals are compared whole, so a blank server must give no value at all and an
        // empty string would fail. The server text names the failing row.
        EXPECT_EQ(buildXtreamPlaylistUrl(QString::fromUtf8(c.server), QString::fromUtf8(c.username),
                                         QString::fromUtf8(c.password), QString::fromUtf8(c.output)),
                  c.expected)
            << c.server;
    }
}

TEST(GuideAddress, SitsBesideThePlaylistScriptWithOnlyTheCredentials)
{
    // The password stands before the username here, as in the call to deriveXmltvUrl. All four
    // members have the same type, so a swapped pair would compile and show itself only as a wrong
    // address.
    struct Case {
        std::optional<QString> playlist, password, username, expected;
    };
    // A script at the end of the path is replaced by xmltv.php, and type and output are dropped. A
    // passed password wins over the address's while the username still comes from the address:
    // "other" goes with u. list.m3u is no such script, so xmltv.php is added after it, and only
    // when credentials are passed in. An empty password parameter, a relative address or a missing
    // playlist gives no guide.
    const Case cases[] = {
        {text("http://tv.example.com:8080/get.php?username=u&password=p&type=m3u_plus&output=ts"), std::nullopt,
         std::nullopt, text("http://tv.example.com:8080/xmltv.php?username=u&password=p")},
        {text("https://tv.example.com/panel/player_api.php?username=u&password=p"), text("other"), std::nullopt,
         text("https://tv.example.com/panel/xmltv.php?username=u&password=other")},
        {text("http://cdn.example.com/list.m3u"), std::nullopt, std::nullopt, std::nullopt},
        {text("http://cdn.example.com/list.m3u"), text("p"), text("u"), text("http://cdn.example.com/list.m3u/xmltv.php?username=u&password=p")},
        {text("http://tv.example.com/get.php?username=u&password="), std::nullopt, std::nullopt, std::nullopt},
        {text("/relative/get.php?username=u&password=p"), std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, text("p"), text("u"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deriveXmltvUrl(c.playlist, c.password, c.username), c.expected) << c.playlist.value_or(QStringLiteral("-")).toStdString();
}

TEST(PlaylistIds, NewOnesAreRemoteAppAndLocalFilesTakeTheLocalPrefix)
{
    // The number goes unchanged after "remote:app:", so two playlists get different ids only if
    // their numbers differ.
    EXPECT_EQ(newProfileId(1765812345678901), QStringLiteral("remote:app:1765812345678901"));
    // Only the leading "remote:" is swapped for "local:", and the rest of the id stays:
    // remote:app:17 becomes local:app:17 and remote:42 becomes local:42. An Xtream type leaves the
    // id alone, and an id that is already local is not prefixed a second time.
    EXPECT_EQ(profileIdFor(QStringLiteral("remote:app:17"), PlaylistSourceType::localM3u), QStringLiteral("local:app:17"));
    EXPECT_EQ(profileIdFor(QStringLiteral("remote:42"), PlaylistSourceType::localM3u), QStringLiteral("local:42"));
    EXPECT_EQ(profileIdFor(QStringLiteral("remote:42"), PlaylistSourceType::xtreamCodes), QStringLiteral("remote:42"));
    EXPECT_EQ(profileIdFor(QStringLiteral("local:app:17"), PlaylistSourceType::localM3u), QStringLiteral("local:app:17"));
}

TEST(SourceType, IsInferredFromTheFileOrTheXtreamShapeOfTheAddress)
{
    // Leaves the username and password fields of the profile unset, so an Xtream result in the
    // checks below can come only from the address.
    auto profile = [](std::optional<QString> url, std::optional<QString> file) {
        SourceProfile p;
        p.id = QStringLiteral("remote:1");
        p.playlistUrl = std::move(url);
        p.localFilePath = std::move(file);
        return std::optional<SourceProfile>(p);
    };
    // Without a profile the answer is the M3U address type, which is also the fallback for an
    // address that does not have the full Xtream shape.
    EXPECT_EQ(inferType(std::nullopt), PlaylistSourceType::m3uUrl);
    // A file path wins even beside a complete Xtream address. The next check gives an empty path,
    // which counts as no file, and the same address then decides.
    EXPECT_EQ(inferType(profile(text("http://h/get.php?username=u&password=p"), text("/m/list.m3u"))),
              PlaylistSourceType::localM3u);
    EXPECT_EQ(inferType(profile(text("http://h/get.php?username=u&password=p"), text(""))), PlaylistSourceType::xtreamCodes);
    EXPECT_EQ(inferType(profile(text("http://h/p/player_api.php?username=u&password=p"), {})), PlaylistSourceType::xtreamCodes);
    // The right script with a username alone is not enough, and in the next check both credentials
    // on list.m3u are not enough either. Script name and credentials have to come together.
    EXPECT_EQ(inferType(profile(text("http://h/get.php?username=u"), {})), PlaylistSourceType::m3uUrl);
    EXPECT_EQ(inferType(profile(text("http://h/list.m3u?username=u&password=p"), {})), PlaylistSourceType::m3uUrl);
}

TEST(FormStart, AnEditedXtreamPlaylistShowsItsServerCredentialsAndOutput)
{
    SourceProfile xtream;
    xtream.id = QStringLiteral("remote:7");
    xtream.name = QStringLiteral("Home");
    xtream.playlistUrl = QStringLiteral("https://tv.example.com:8080/panel/get.php?username=qu&password=qp&type=m3u_plus&output=m3u8");
    // Splits the one stored address back into form fields: the folder stays with the server, while
    // the script and its query go. The M3U address field stays empty for an Xtream playlist.
    // QString() equals both a null and an empty string, so that check accepts either.
    const SourceProfileEntries entries = initialEntries(xtream);
    EXPECT_EQ(entries.type, PlaylistSourceType::xtreamCodes);
    EXPECT_EQ(entries.server, QStringLiteral("https://tv.example.com:8080/panel"));
    EXPECT_EQ(entries.url, QString());
    EXPECT_EQ(entries.username, QStringLiteral("qu"));
    EXPECT_EQ(entries.password, QStringLiteral("qp"));
    EXPECT_EQ(entries.output, QStringLiteral("m3u8"));
    // Saved again unchanged, the address comes back as it was, "m3u8" included.
    EXPECT_EQ(buildProfile(entries, xtream, xtream.id).playlistUrl, xtream.playlistUrl);

    // The profile's own secrets win over the address's.
    xtream.username = QStringLiteral("own");
    // The address still says username=qu, so "own" can only have come from the profile's field.
    EXPECT_EQ(initialUsername(xtream), QStringLiteral("own"));
    EXPECT_EQ(initialEntries(std::nullopt), SourceProfileEntries{});
    // Text that cannot be read as an address comes back untouched instead of being lost, and a
    // missing address gives an empty field.
    EXPECT_EQ(xtreamServerFromUrl(text("::not an address")), QStringLiteral("::not an address"));
    EXPECT_EQ(xtreamServerFromUrl(std::nullopt), QString());
}

// An account the panel lists comes with the player API address and its credentials kept apart: it
// is an Xtream account in the form, and saving it again keeps its user name and password.
TEST(FormStart, AListedXtreamAccountIsAnXtreamAccountWithItsOwnCredentials)
{
    SourceProfile listed;
    listed.id = QStringLiteral("remote:app:1700000000000000");
    listed.name = QStringLiteral("Evening");
    listed.playlistUrl = QStringLiteral("http://tv.example.com:8080/player_api.php");
    listed.username = QStringLiteral("qu");
    listed.password = QStringLiteral("q p");
    // The address has no query here. The script name together with the credentials stored in the
    // profile's own fields is enough.
    EXPECT_TRUE(looksXtream(listed));
    const SourceProfileEntries entries = initialEntries(listed);
    EXPECT_EQ(entries.type, PlaylistSourceType::xtreamCodes);
    EXPECT_EQ(entries.server, QStringLiteral("http://tv.example.com:8080"));
    EXPECT_EQ(entries.username, QStringLiteral("qu"));
    EXPECT_EQ(entries.password, QStringLiteral("q p"));
    // Saving turns the player API address into a get.php link. The password is escaped inside the
    // link, "q p" becoming q%20p, while the separate password field keeps the plain text.
    const SourceProfile saved = buildProfile(entries, listed, listed.id);
    EXPECT_EQ(saved.username, listed.username);
    EXPECT_EQ(saved.password, listed.password);
    EXPECT_EQ(saved.playlistUrl, text("http://tv.example.com:8080/get.php?username=qu&password=q%20p&type=m3u_plus&output=ts"));

    // Without both credentials, or on another script, it stays an M3U address.
    SourceProfile half = listed;
    half.password.reset();
    EXPECT_FALSE(looksXtream(half));
    // Both credentials stay set, so the changed script name alone turns the account into an M3U
    // address.
    SourceProfile other = listed;
    other.playlistUrl = QStringLiteral("http://tv.example.com:8080/list.m3u");
    EXPECT_EQ(inferType(other), PlaylistSourceType::m3uUrl);
}

TEST(SavedProfile, FollowsTheTypeAndKeepsTheEditedProfilesOtherFields)
{
    // Every field filled here has a known fate in a save: the id, agent, referer and token are
    // carried over, the name and address are replaced, and the guide depends on the type.
    SourceProfile existing;
    existing.id = QStringLiteral("remote:9");
    existing.name = QStringLiteral("Old");
    existing.playlistUrl = QStringLiteral("http://old.example.com/get.php?username=ou&password=op");
    existing.epgUrl = QStringLiteral("http://guide.example.com/epg.xml");
    existing.userAgent = QStringLiteral("Agent");
    existing.referer = QStringLiteral("http://ref.example.com/");
    existing.accessToken = QStringLiteral("tok");

    // The name is left empty on purpose for the check of the "Untitled Playlist" fallback.
    SourceProfileEntries xtream;
    xtream.type = PlaylistSourceType::xtreamCodes;
    xtream.server = QStringLiteral("tv.example.com:8080");
    xtream.username = QStringLiteral("u");
    xtream.password = QStringLiteral("p");
    const SourceProfile saved = buildProfile(xtream, existing, existing.id);
    EXPECT_EQ(saved.id, QStringLiteral("remote:9"));
    EXPECT_EQ(saved.name, QStringLiteral("Untitled Playlist"));
    // An Xtream save derives the guide from the server and credentials, and so replaces the guide
    // address the edited profile had.
    EXPECT_EQ(saved.epgUrl, QStringLiteral("http://tv.example.com:8080/xmltv.php?username=u&password=p"));
    EXPECT_EQ(saved.username, QStringLiteral("u"));
    EXPECT_EQ(saved.password, QStringLiteral("p"));
    EXPECT_EQ(saved.userAgent, existing.userAgent);
    EXPECT_EQ(saved.referer, existing.referer);
    EXPECT_EQ(saved.accessToken, existing.accessToken);
    EXPECT_FALSE(saved.localFilePath);

    // An M3U address never gets the credentials still typed in the Xtream fields: it keeps the
    // edited profile's guide and stores no user name or password.
    SourceProfileEntries m3u = xtream;
    m3u.type = PlaylistSourceType::m3uUrl;
    m3u.url = QStringLiteral(" http://cdn.example.com/list.m3u ");
    m3u.name = QStringLiteral(" Lounge ");
    const SourceProfile address = buildProfile(m3u, existing, existing.id);
    // The address and the name lose the spaces typed around them before they are stored.
    EXPECT_EQ(address.playlistUrl, QStringLiteral("http://cdn.example.com/list.m3u"));
    EXPECT_EQ(address.epgUrl, existing.epgUrl);
    EXPECT_EQ(address.name, QStringLiteral("Lounge"));
    EXPECT_FALSE(address.username);
    EXPECT_FALSE(address.password);
    // With no edited profile to take a guide from and no credentials in the address, the guide
    // stays unset, although u and p are still in the entries.
    EXPECT_EQ(buildProfile(m3u, std::nullopt, QStringLiteral("remote:app:1")).epgUrl, std::nullopt);

    // An Xtream link typed as an M3U address brings its own credentials for the guide.
    m3u.url = QStringLiteral("http://tv.example.com/get.php?username=qu&password=qp&type=m3u_plus");
    // The result holds qu and qp from the link's query and not u and p, which are still in the
    // username and password entries.
    EXPECT_EQ(buildProfile(m3u, std::nullopt, QStringLiteral("remote:app:1")).epgUrl,
              QStringLiteral("http://tv.example.com/xmltv.php?username=qu&password=qp"));

    // Switching the online playlist to a local file makes a new local playlist beside it.
    SourceProfileEntries local = xtream;
    // The entries still hold an Xtream server and credentials, and the edited profile still has an
    // address. None of these may reach the local playlist. The id becomes local:9, so saving it
    // does not overwrite remote:9.
    local.type = PlaylistSourceType::localM3u;
    local.file = QStringLiteral("/media/lists/home.m3u");
    const SourceProfile copy = buildProfile(local, existing, existing.id);
    EXPECT_EQ(copy.id, QStringLiteral("local:9"));
    EXPECT_EQ(copy.localFilePath, local.file);
    EXPECT_FALSE(copy.playlistUrl);
    EXPECT_EQ(copy.epgUrl, existing.epgUrl);
    EXPECT_FALSE(copy.username);
    // A copy needs two things: the local file type and an existing online playlist. A new local
    // file is a plain save, and an Xtream edit stays the same playlist.
    EXPECT_TRUE(savesLocalCopy(PlaylistSourceType::localM3u, existing));
    EXPECT_FALSE(savesLocalCopy(PlaylistSourceType::localM3u, std::nullopt));
    EXPECT_FALSE(savesLocalCopy(PlaylistSourceType::xtreamCodes, existing));
}

TEST(SavedProfile, IncompleteEntriesAreNotSaved)
{
    struct Case {
        PlaylistSourceType type;
        const char *server, *url, *file, *username, *password;
        bool complete;
    };
    // Completeness depends on the fields of the chosen type. The first row has a server, address
    // and credentials but a blank file, so it fails as a local file. An address does not stand in
    // for the Xtream server, and a password of one space counts as blank.
    const Case cases[] = {
        {PlaylistSourceType::localM3u, "tv", "http://a/l.m3u", "  ", "u", "p", false},
        {PlaylistSourceType::localM3u, "", "", "/m/l.m3u", "", "", true},
        {PlaylistSourceType::m3uUrl, "tv", " ", "/m/l.m3u", "u", "p", false},
        {PlaylistSourceType::m3uUrl, "", "http://a/l.m3u", "", "", "", true},
        {PlaylistSourceType::xtreamCodes, "tv", "", "", "u", " ", false},
        {PlaylistSourceType::xtreamCodes, "", "http://a/l.m3u", "", "u", "p", false},
        {PlaylistSourceType::xtreamCodes, "tv", "", "", "u", "p", true},
    };
    for (const Case &c : cases) {
        SourceProfileEntries entries;
        entries.type = c.type;
        entries.server = QString::fromUtf8(c.server);
        entries.url = QString::fromUtf8(c.url);
        entries.file = QString::fromUtf8(c.file);
        entries.username = QString::fromUtf8(c.username);
        entries.password = QString::fromUtf8(c.password);
        EXPECT_EQ(isComplete(entries), c.complete) << int(c.type) << " " << c.server << c.url << c.file;
    }
}

TEST(PlaylistManagementLink, CarriesTheIdentifierAndKeyInItsFragment)
{
    const auto mac = text("0A:1B:2C:3D:4E:5F");
    // The site's own path and query are replaced by /device-login, with an empty query before the
    // fragment. The key is trimmed and then form encoded: " key 1+2 " becomes key+1%2B2, and each
    // colon of the identifier becomes %3A. A browser does not send the fragment with its page
    // request.
    EXPECT_EQ(playlistManagementUri(text("https://manage.example.com/some/path?x=1"), mac, text(" key 1+2 ")),
              text("https://manage.example.com/device-login?#device_identifier=0A%3A1B%3A2C%3A3D%3A4E%3A5F&device_key=key+1%2B2"));
    // User info and port belong to the site and survive, unlike its path.
    EXPECT_EQ(playlistManagementUri(text("http://me@manage.example.com:8443"), mac, text("k")),
              text("http://me@manage.example.com:8443/device-login?#device_identifier=0A%3A1B%3A2C%3A3D%3A4E%3A5F&device_key=k"));
    // No link is made from a blank key, a missing identifier, a scheme such as ftp or an address
    // without a scheme, so a caller has to handle the empty result.
    EXPECT_EQ(playlistManagementUri(text("https://manage.example.com"), mac, text("   ")), std::nullopt);
    EXPECT_EQ(playlistManagementUri(text("https://manage.example.com"), std::nullopt, text("k")), std::nullopt);
    EXPECT_EQ(playlistManagementUri(text("ftp://manage.example.com"), mac, text("k")), std::nullopt);
    EXPECT_EQ(playlistManagementUri(text("manage.example.com"), mac, text("k")), std::nullopt);
    // Without a site the build's web site address is used.
    EXPECT_TRUE(playlistManagementUri(std::nullopt, mac, text("k")).value_or(QString()).contains(u"/device-login?#"));
}

TEST(PlaylistPageLayout, ThresholdsAndCardColumns)
{
    using namespace source_profiles_layout;
    // Each pair sits on both sides of a limit, and the limit itself already belongs to the larger
    // layout: 899 is narrow and 900 is wide.
    EXPECT_FALSE(isWide(899));
    EXPECT_TRUE(isWide(900));
    EXPECT_FALSE(labelledAddButton(519));
    EXPECT_TRUE(labelledAddButton(520));
    EXPECT_FALSE(qrBesideIdentity(439));
    EXPECT_TRUE(qrBesideIdentity(440));
    EXPECT_FALSE(credentialsSideBySide(459));
    EXPECT_TRUE(credentialsSideBySide(460));

    struct Case {
        double width;
        bool compact;
        int columns;
    };
    // Two columns return to one at 900 when not compact, even at 1800, because the wide page shows
    // the form beside the list. Compact pages get their second column somewhere above 590 and at
    // the latest at 650.
    const Case cases[] = {{720, false, 2}, {590, true, 1}, {650, true, 2}, {899, false, 2},
                          {300, false, 1}, {900, false, 1}, {1800, false, 1}, {200, true, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(cardColumns(c.width, c.compact), c.columns) << c.width;
    EXPECT_EQ(cardSpacing(true), 8);
    EXPECT_EQ(cardSpacing(false), 14);
    // The height grows with the text scale but not in proportion: a scale of 1.5 adds 24 to 164,
    // where full scaling would give 246.
    EXPECT_EQ(cardHeight(1.0), 164);
    EXPECT_EQ(cardHeight(1.5), 188);
}

} // namespace
} // namespace kestro
