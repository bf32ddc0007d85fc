// Redirects from a provider on https to a plain address, against a loopback server that speaks TLS
// with a certificate made for the test.
#include "core/network/http_client.h"
#include "core/network/http_error.h"
#include "features/epg/data/guide_sync_worker.h"
#include "features/playlists/data/m3u_playlist_reader.h"

#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_certificate.h"
#include "testing/xmltv_fixture.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

ScriptedResponse movedTo(const QString &target)
{
    ScriptedResponse moved = ScriptedResponse::text("", 302);
    moved.headers = {{"Location", target.toUtf8()}};
    return moved;
}

class Redirects : public ::testing::Test {
protected:
    TestCertificate certificate;
    LoopbackServer plain;
    LoopbackServer secure{certificate};
    void SetUp() override { certificate.trustForThisProcess(); }
};

} // namespace

TEST_F(Redirects, HttpsToHttpIsFollowedForPlaylistsGuidesAndXtreamCalls)
{
    plain.route("GET", "/list.m3u", ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,A\nhttp://s/1\n"));
    plain.route("GET", "/player_api.php", ScriptedResponse::json(R"({"user_info":{"auth":1}})"));
    XmltvFixtureOptions guide;
    plain.route("GET", "/guide.xml", ScriptedResponse::text(xmltvFixture(guide), 200, "text/xml"));
    secure.route("GET", "/list.m3u", movedTo(plain.url("/list.m3u")));
    secure.route("GET", "/player_api.php", movedTo(plain.url("/player_api.php")));
    secure.route("GET", "/guide.xml", movedTo(plain.url("/guide.xml")));
    HttpClient client{HttpClientConfig{}};

    EXPECT_TRUE(await(downloadPlaylist(client, secure.url("/list.m3u"), {})).contains(QStringLiteral("#EXTINF")));
    const HttpResponse api = await(client.get(secure.url("/player_api.php?username=u&password=p")));
    EXPECT_EQ(api.status, 200);
    EXPECT_EQ(plain.requestsTo("/player_api.php").size(), 1);

    TempDir dir;
    const GuideSyncReport report = syncGuideSnapshot(dir.file("guide.sqlite"), secure.url("/guide.xml"), {}, 0);
    EXPECT_EQ(report.outcome, GuideSyncReport::Outcome::Updated);
    EXPECT_EQ(plain.requestsTo("/guide.xml").size(), 1);
}

TEST_F(Redirects, AnAuthorizedRequestStaysWithItsOrigin)
{
    plain.route("GET", "/api/v1/device", ScriptedResponse::json("{}"));
    secure.route("GET", "/api/v1/device", movedTo(plain.url("/api/v1/device")));
    HttpClient client{HttpClientConfig{}};
    HttpRequestOptions authorized;
    authorized.header(QStringLiteral("Authorization"), QStringLiteral("Bearer secret-token"));

    EXPECT_THROW(await(client.get(secure.url("/api/v1/device"), {}, authorized)), HttpError);
    EXPECT_EQ(plain.requestCount(), 0);
}

// From a plain address the hops go on as from any other: on to https, where the network layer takes
// the request over, and never off its origin for an authorized request.
TEST_F(Redirects, HttpToHttpsIsFollowedAndAnAuthorizedRequestStaysWithItsOrigin)
{
    secure.route("GET", "/list.m3u", ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,A\nhttp://s/1\n"));
    plain.route("GET", "/moved.m3u", movedTo(plain.url("/list.m3u")));
    plain.route("GET", "/list.m3u", movedTo(secure.url("/list.m3u")));
    plain.route("GET", "/api/v1/device", movedTo(secure.url("/api/v1/device")));
    HttpClient client{HttpClientConfig{}};

    HttpRequestOptions text;
    text.responseType = ResponseType::Text;
    const HttpResponse list = await(client.get(plain.url("/moved.m3u"), {}, text));
    EXPECT_EQ(list.status, 200);
    EXPECT_TRUE(list.text.contains(QStringLiteral("#EXTINF")));
    EXPECT_EQ(list.url, QUrl(secure.url("/list.m3u")));

    HttpRequestOptions authorized;
    authorized.header(QStringLiteral("Authorization"), QStringLiteral("Bearer secret-token"));
    EXPECT_THROW(await(client.get(plain.url("/api/v1/device"), {}, authorized)), HttpError);
    EXPECT_EQ(secure.requestsTo("/api/v1/device").size(), 0);
}

// A same-origin redirect is followed by the network layer alone; a second go-ahead once broke the reply.
TEST_F(Redirects, AnAuthorizedRequestFollowsARedirectWithinItsOrigin)
{
    secure.route("GET", "/api/v1/here", movedTo(secure.url("/api/v1/device-here")));
    secure.route("GET", "/api/v1/device-here", ScriptedResponse::json("{}"));
    HttpClient client{HttpClientConfig{}};
    HttpRequestOptions authorized;
    authorized.header(QStringLiteral("Authorization"), QStringLiteral("Bearer secret-token"));

    EXPECT_EQ(await(client.get(secure.url("/api/v1/here"), {}, authorized)).status, 200);
    EXPECT_EQ(secure.requestsTo("/api/v1/device-here").value(0).header("Authorization"), "Bearer secret-token");
}

// The network layer ends a redirect loop in one of three ways: with an error, with the loop's own
// last redirect as the answer, or (about once in sixteen thousand tries) with that redirect's status
// after it has dropped its headers. A playlist download must fail each time, never store an empty
// playlist.
TEST_F(Redirects, ARedirectLoopNeverPassesAsAnEmptyPlaylist)
{
    plain.route("GET", "/loop.m3u", movedTo(plain.url("/loop.m3u")));
    HttpClient client{HttpClientConfig{}};
    int passed = 0;
    for (int i = 0; i < 100; ++i) {
        try {
            await(downloadPlaylist(client, plain.url("/loop.m3u"), {}));
            ++passed;
        } catch (const HttpError &error) {
            EXPECT_EQ(error.kind(), HttpErrorKind::BadResponse) << error.what();
        }
    }
    EXPECT_EQ(passed, 0) << "downloads of a redirect loop that passed";
}
