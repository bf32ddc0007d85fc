/*
 * Runs the cloud playlist code over HTTP against a scripted web service and checks both sides: the
 * profiles and messages the client returns, and the requests and entries the service recorded. One
 * repository lists playlists and the other saves and deletes them, sharing a single API client and
 * credential store. The stored token decides whether a call may go out, so several tests check the
 * signed-out behaviour before they store one. Playlist ids link the two directions, since the id a
 * listing returns picks the endpoint of a later save or delete.
 */
#include "features/account/data/api_device_account_repository.h"
#include "features/sources/data/playlist_cloud_repository.h"

#include "core/network/api_client.h"
#include "../../support/stand_in_api_client.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::FakeCredentialStore;
using kestro::testing::ScriptedResponse;
using kestro::testing::WebServiceStandIn;

namespace kestro {
namespace {

// Members are built in declaration order and destroyed in reverse: the client takes its address
// from the running service, and both repositories take the client's service and the store. Keep
// that order when adding members.
class CloudPlaylists : public ::testing::Test {
protected:
    WebServiceStandIn service;
    FakeCredentialStore secrets;
    ApiClient api{kestro::testing::standInConfig(service, 300ms)};
    ApiDeviceAccountRepository account{api.service(), secrets, nullptr};
    PlaylistCloudRepository cloud{api.service(), secrets};

    // Puts a token from the service straight into the store, with no sign-in exchange. Until a
    // test calls this, the store holds no token.
    void signedIn() { secrets.secrets.insert(QStringLiteral("kestro.api.token"), service.issueToken()); }

    // Turns the outcome of a save into text: the message of a PlaylistSaveException, or a null
    // string when nothing was thrown. An exception of another type is not caught here and fails
    // the test.
    QString saveFailure(const SourceProfile &profile)
    {
        try {
            await(cloud.save(profile));
        } catch (const PlaylistSaveException &error) {
            return error.message();
        }
        return {};
    }
    // Deleting reports its failures with the same exception type as saving, so a null string again
    // means success.
    QString deleteFailure(const QString &id)
    {
        try {
            await(cloud.deletePlaylist(id));
        } catch (const PlaylistSaveException &error) {
            return error.message();
        }
        return {};
    }
    // Needs at least one recorded request to the path, as last() must not be called on an empty
    // list. A body that is not a JSON object comes back as an empty object.
    QJsonObject lastBody(const QByteArray &path) const
    {
        return QJsonDocument::fromJson(service.requestsTo(path).last().body).object();
    }
};

// The address may also be null or carry Xtream credentials, as several tests pass. The fixed name
// "List" reappears in the expected request body of the save test.
SourceProfile m3u(const QString &id, const QString &url)
{
    SourceProfile p;
    p.id = id;
    p.name = QStringLiteral("List");
    p.playlistUrl = url;
    return p;
}

TEST_F(CloudPlaylists, ListingIsReadPageByPageIntoSources)
{
    signedIn();
    // One entry per page makes the three playlists below take three requests.
    service.setPlaylistPageSize(1);
    // The blank epg_url must come back as no value, while the spaces around the user agent must be
    // kept.
    service.addPlaylist({{QStringLiteral("client_id"), QStringLiteral("local-a")},
                         {QStringLiteral("name"), QStringLiteral("A")},
                         {QStringLiteral("playlist_url"), QStringLiteral("http://a.example/list.m3u")},
                         {QStringLiteral("epg_url"), QStringLiteral("  ")},
                         {QStringLiteral("user_agent"), QStringLiteral(" Agent ")}});
    // With no client_id the id falls back to the service's number, here "remote:2" for the second
    // entry, and the missing name becomes "Playlist". The spaces around the server address are
    // trimmed before player_api.php is appended.
    service.addPlaylist({{QStringLiteral("type"), QStringLiteral("xtream")},
                         {QStringLiteral("server_url"), QStringLiteral(" http://x.example:8080/ ")},
                         {QStringLiteral("username_raw"), QStringLiteral("me")},
                         {QStringLiteral("password_raw"), QStringLiteral("p+ss")}});
    service.addPlaylist({{QStringLiteral("type"), QStringLiteral("xtream")},
                         {QStringLiteral("server_url"), QStringLiteral("")},
                         {QStringLiteral("username_raw"), QStringLiteral("me")},
                         {QStringLiteral("password_raw"), QStringLiteral("pw")},
                         {QStringLiteral("name"), QJsonValue::Null}});

    const QList<SourceProfile> profiles = await(account.fetchPlaylists());
    EXPECT_EQ(service.requestsTo("/playlists").size(), 3);
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0].id, QStringLiteral("local-a"));
    EXPECT_EQ(profiles[0].playlistUrl, QStringLiteral("http://a.example/list.m3u"));
    EXPECT_FALSE(profiles[0].epgUrl);
    EXPECT_EQ(profiles[0].userAgent, QStringLiteral(" Agent "));
    EXPECT_EQ(profiles[1].id, QStringLiteral("remote:2"));
    EXPECT_EQ(profiles[1].name, QStringLiteral("Playlist"));
    // The credentials stay secrets of the source; the address carries none of them.
    EXPECT_EQ(profiles[1].playlistUrl, QStringLiteral("http://x.example:8080/player_api.php"));
    EXPECT_EQ(profiles[1].username, QStringLiteral("me"));
    EXPECT_EQ(profiles[1].password, QStringLiteral("p+ss"));
    EXPECT_FALSE(profiles[2].playlistUrl) << "an Xtream account without a server has no address";

    // The page size is still 1, so without the paging data the client stops after the first page
    // and returns one of the three entries.
    service.setOmitListingMeta(true);
    service.clearRequests();
    EXPECT_EQ(await(account.fetchPlaylists()).size(), 1);
    EXPECT_EQ(service.requestsTo("/playlists").size(), 1) << "no meta: one page";

    // A numeric client_id is a format error that fails the whole listing; the entry is not
    // skipped.
    service.force("GET", "/playlists", ScriptedResponse::json(R"({"data":[{"client_id":5}]})"));
    EXPECT_THROW(await(account.fetchPlaylists()), FormatError);
    // Without a token the listing is empty and no request is sent, rather than an error.
    secrets.secrets.clear();
    service.clearRequests();
    EXPECT_TRUE(await(account.fetchPlaylists()).isEmpty());
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(CloudPlaylists, SavingSendsXtreamAccountsAsServerAndCredentialsAndOtherAddressesAsM3u)
{
    signedIn();
    // Stored as text, but sent as the JSON number 3 in the body below.
    secrets.secrets.insert(QStringLiteral("kestro.sync.generation"), QStringLiteral("3"));
    SourceProfile xtream = m3u(QStringLiteral("remote:17"), QStringLiteral("http://x.example:8080/sub/get.php?username=me&password=a%2Bb&type=m3u"));
    // Entries are numbered from 1 in the order they are added, so one plus sixteen makes number 17
    // exist for the PUT.
    service.addPlaylist({});
    for (int i = 0; i < 16; ++i)
        service.addPlaylist({});
    await(cloud.save(xtream));
    ASSERT_EQ(service.requestsTo("/playlists/17").size(), 1);
    EXPECT_EQ(service.requestsTo("/playlists/17")[0].method, QByteArray("PUT"));
    // Compared byte for byte, so the key order and the explicit nulls for unset fields are part of
    // the expectation.
    EXPECT_EQ(service.requestsTo("/playlists/17")[0].body,
              QByteArray(R"({"client_id":"remote:17","generation":3,"name":"List","type":"xtream","playlist_url":null,)"
                         R"("server_url":"http://x.example:8080/sub/","username":"me","password":"a+b","epg_url":null,)"
                         R"("user_agent":null,"referer":null,"origin":null})"));

    // What follows "remote:" is not a number, so the save goes to /device/playlists instead of a
    // numbered entry.
    SourceProfile list = m3u(QStringLiteral("remote:local-1"), QStringLiteral("https://m.example/list.m3u"));
    list.epgUrl = QStringLiteral("https://m.example/epg.xml");
    await(cloud.save(list));
    const QJsonObject created = lastBody("/device/playlists");
    EXPECT_EQ(created.value(QStringLiteral("type")).toString(), QStringLiteral("m3u"));
    EXPECT_EQ(created.value(QStringLiteral("playlist_url")).toString(), QStringLiteral("https://m.example/list.m3u"));
    EXPECT_TRUE(created.value(QStringLiteral("server_url")).isNull());
    EXPECT_EQ(created.value(QStringLiteral("epg_url")).toString(), QStringLiteral("https://m.example/epg.xml"));

    // A null address alone is refused with "Enter a playlist URL."; with a local file path the
    // save succeeds without sending anything.
    SourceProfile file = m3u(QStringLiteral("f"), QString());
    file.localFilePath = QStringLiteral("/home/me/list.m3u");
    service.clearRequests();
    await(cloud.save(file));
    EXPECT_EQ(service.requestCount(), 0) << "a local file never leaves the device";
}

TEST_F(CloudPlaylists, ACloudXtreamPlaylistSavedBackStaysAnXtreamAccount)
{
    signedIn();
    // The ampersand would split a query string if the password passed through an address
    // unescaped.
    service.addPlaylist({{QStringLiteral("type"), QStringLiteral("xtream")},
                         {QStringLiteral("name"), QStringLiteral("Mine")},
                         {QStringLiteral("server_url"), QStringLiteral("http://x.example:8080/")},
                         {QStringLiteral("username_raw"), QStringLiteral("me")},
                         {QStringLiteral("password_raw"), QStringLiteral("se&cret")}});
    // The fetched address ends in player_api.php and holds no credentials, so the save has to
    // recognise the account by the profile's username and password fields.
    SourceProfile fetched = await(account.fetchPlaylists()).first();
    fetched.name = QStringLiteral("Renamed");
    await(cloud.save(fetched));
    // Read from the service's own entries, so a fault in the client's listing cannot hide a wrong
    // save.
    const QJsonObject listed = service.playlists().first();
    EXPECT_EQ(listed.value(QStringLiteral("type")).toString(), QStringLiteral("xtream"));
    EXPECT_EQ(listed.value(QStringLiteral("server_url")).toString(), QStringLiteral("http://x.example:8080/"));
    EXPECT_EQ(listed.value(QStringLiteral("username_raw")).toString(), QStringLiteral("me"));
    EXPECT_EQ(listed.value(QStringLiteral("password_raw")).toString(), QStringLiteral("se&cret"));
    EXPECT_EQ(await(account.fetchPlaylists()).first().playlistUrl, fetched.playlistUrl);
}

TEST_F(CloudPlaylists, EachSaveFailureHasItsSentence)
{
    // Still signed out: the missing address is reported ahead of the missing account.
    EXPECT_EQ(saveFailure(m3u(QStringLiteral("a"), QString())), QStringLiteral("Enter a playlist URL."));
    EXPECT_EQ(saveFailure(m3u(QStringLiteral("a"), QStringLiteral("http://m.example/l.m3u"))),
              QStringLiteral("Connect this device to your account before saving online."));
    signedIn();
    // Covers a wrong scheme, a missing host and text that is no address. The token is already
    // stored, so the signed-out message cannot appear instead.
    for (const char *bad : {"ftp://m.example/l.m3u", "file:///l.m3u", "http://", "not an address"}) {
        EXPECT_EQ(saveFailure(m3u(QStringLiteral("a"), QString::fromUtf8(bad))),
                  QStringLiteral("Enter a valid HTTP or HTTPS playlist URL."))
            << bad;
    }
    // The sentence follows the status: 422, 401 and 500 each have their own, and the service's
    // message text is not shown.
    struct Case {
        ScriptedResponse answer;
        const char *sentence;
    } cases[] = {
        {ScriptedResponse::json(R"({"message":"limit"})", 422),
         "Could not save online. Check the connection details and your account playlist limit."},
        {ScriptedResponse::json(R"({"message":"Unauthenticated."})", 401),
         "Your device session has expired. Reconnect your account and retry."},
        {ScriptedResponse::json("{}", 500),
         "Could not save online. Check your connection and retry. Your entries are still here."},
    };
    for (const Case &c : cases) {
        service.force("POST", "/device/playlists", c.answer);
        EXPECT_EQ(saveFailure(m3u(QStringLiteral("a"), QStringLiteral("http://m.example/l.m3u"))),
                  QString::fromUtf8(c.sentence));
    }
    ScriptedResponse dropped = ScriptedResponse::json("{}");
    // The connection breaks after the response head, so a head without its body counts as a failed
    // save, with the same sentence as the 500.
    dropped.dropAfterHead = true;
    service.force("POST", "/device/playlists", dropped);
    EXPECT_EQ(saveFailure(m3u(QStringLiteral("a"), QStringLiteral("http://m.example/l.m3u"))),
              QStringLiteral("Could not save online. Check your connection and retry. Your entries are still here."));
    EXPECT_TRUE(service.playlists().isEmpty());
}

TEST_F(CloudPlaylists, AnyAcceptedAnswerIsASuccessfulSave)
{
    signedIn();
    // Success rests on the status alone: plain text, broken JSON, an array and an empty body are
    // all accepted.
    const ScriptedResponse answers[] = {
        ScriptedResponse::text("Created", 201),
        ScriptedResponse::json("not json", 200),
        ScriptedResponse::json("[1,2]", 200),
        ScriptedResponse::text("", 204),
    };
    for (const ScriptedResponse &answer : answers) {
        service.force("POST", "/device/playlists", answer);
        EXPECT_EQ(saveFailure(m3u(QStringLiteral("a"), QStringLiteral("http://m.example/l.m3u"))), QString())
            << answer.body.toStdString();
        // No entry 17 was added here; the forced answer takes its place, which covers the update
        // path as well as the create path.
        service.force("PUT", "/playlists/17", answer);
        EXPECT_EQ(saveFailure(m3u(QStringLiteral("remote:17"), QStringLiteral("http://m.example/l.m3u"))), QString())
            << answer.body.toStdString();
    }
}

TEST_F(CloudPlaylists, DeletingFindsThePlaylistByNumberOrClientIdAndTreatsMissingAsDone)
{
    EXPECT_EQ(deleteFailure(QStringLiteral("remote:1")),
              QStringLiteral("Reconnect your account before deleting this playlist."));
    signedIn();
    // Two entries per page put "remote:abc", the third entry, on the second page, hence two
    // listing requests and then a delete of number 3.
    service.setPlaylistPageSize(2);
    service.addPlaylist({{QStringLiteral("client_id"), QStringLiteral("x")}});
    service.addPlaylist({});
    service.addPlaylist({{QStringLiteral("client_id"), QStringLiteral("remote:abc")}});

    EXPECT_EQ(deleteFailure(QStringLiteral("remote:abc")), QString());
    EXPECT_EQ(service.requestsTo("/playlists").size(), 2) << "searched page by page";
    ASSERT_EQ(service.requestsTo("/playlists/3").size(), 1);
    EXPECT_EQ(service.playlists().size(), 2);

    service.clearRequests();
    // A numeric id goes straight to its own path, and the 404 counts as deleted. The id
    // "remote:nowhere" has no number and matches no entry, which also counts as done.
    EXPECT_EQ(deleteFailure(QStringLiteral("remote:99")), QString()) << "404: already gone";
    EXPECT_EQ(deleteFailure(QStringLiteral("remote:nowhere")), QString());
    EXPECT_EQ(service.requestsTo("/playlists/99").size(), 1);
    service.clearRequests();
    // An id without the "remote:" prefix sends no request at all.
    EXPECT_EQ(deleteFailure(QStringLiteral("local-7")), QString());
    EXPECT_EQ(service.requestCount(), 0);

    // Unlike a 404, a server error is reported, and both remaining entries stay.
    service.force("DELETE", "/playlists/1", ScriptedResponse::json("{}", 500));
    EXPECT_EQ(deleteFailure(QStringLiteral("remote:1")),
              QStringLiteral("Could not delete online. Check your connection and retry. Your playlist has been kept."));
    EXPECT_EQ(service.playlists().size(), 2);
}

// The service keys a device's playlists by the application's own id: a playlist made on this device
// and saved again is one entry, and once deleted it is gone from the listing.
TEST_F(CloudPlaylists, ADevicePlaylistSavedAgainIsOneEntryUntilItIsDeleted)
{
    signedIn();
    // "app:1700000000000001" is not a plain number, so the id is sent as a client id and not used
    // as an entry number.
    SourceProfile made = m3u(QStringLiteral("remote:app:1700000000000001"), QStringLiteral("http://a.example/get.php?username=me&password=one"));
    await(cloud.save(made));
    made.playlistUrl = QStringLiteral("http://a.example/get.php?username=me&password=two");
    await(cloud.save(made));
    made.name = QStringLiteral("Evening");
    await(cloud.save(made));
    const QList<SourceProfile> listed = await(account.fetchPlaylists());
    ASSERT_EQ(listed.size(), 1);
    // The listing returns the id the device chose, not "remote:1", so later saves and deletes
    // still find the same entry.
    EXPECT_EQ(listed[0].id, made.id);
    EXPECT_EQ(listed[0].name, QStringLiteral("Evening"));
    EXPECT_EQ(listed[0].password, std::optional<QString>(QStringLiteral("two")));

    EXPECT_EQ(deleteFailure(made.id), QString());
    EXPECT_TRUE(await(account.fetchPlaylists()).isEmpty());
}

} // namespace
} // namespace kestro
