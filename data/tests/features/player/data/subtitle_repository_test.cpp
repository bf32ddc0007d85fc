#include "features/player/data/subtitle_repository.h"

#include "core/network/http_client.h"
#include "core/network/web_service_client.h"
#include "core/network/http_error.h"
#include "ports/errors.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/loopback_server.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::FakeCredentialStore;
using kestro::testing::LoopbackServer;
using kestro::testing::ScriptedResponse;

namespace kestro {
namespace {

class SubtitleRepositoryTest : public ::testing::Test {
protected:
    // The members build on one another in declaration order: the client needs the server's
    // address, the service needs the client, and the repository needs the service and the store.
    // Moving one above what it uses would hand over an object that is not yet constructed.
    LoopbackServer server;
    HttpClient client{HttpClientConfig{.baseUrl = server.url(QStringLiteral("/api/v1")),
                                       .connectTimeout = 2s,
                                       .receiveTimeout = 2s}};
    FakeCredentialStore credentials;
    WebServiceClient service{client};
    SubtitleRepository repository{service, credentials};

    void serve(const QByteArray &body, int status = 200)
    {
        server.route("GET", "/api/v1/subtitles/search", ScriptedResponse::json(body, status));
    }
};

TEST_F(SubtitleRepositoryTest, NoTokenNoRequest)
{
    serve(R"({"data": []})");
    // The pass without an entry has to come first, because the insert of the second pass stays in
    // the store for the rest of the test.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        if (token)
            credentials.secrets.insert(QStringLiteral("kestro.api.token"), *token);
        try {
            await(repository.search(QStringLiteral("603")));
            ADD_FAILURE() << "search without a token did not fail";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Device sign-in required for cloud subtitles."));
        }
    }
    // The count covers both passes, so the refusal comes before anything is sent.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SubtitleRepositoryTest, SendsTheBearerTokenAndOnlyTheGivenNumbers)
{
    credentials.secrets.insert(QStringLiteral("kestro.api.token"), QStringLiteral("tok+en/1"));
    // Seven entries go in and two come out. The dropped ones have no address, a blank one, a file
    // address, a bare path, or are no object at all; one bad entry does not spoil the reply.
    serve(R"({"data": [
        {"url": "https://subs.example/1.srt", "display": "English", "format": "srt", "language": "en"},
        {"display": "No address"},
        {"url": "   ", "display": "Blank"},
        {"url": "file:///etc/passwd", "display": "Local"},
        {"url": "/home/user/a.srt", "display": "Path"},
        "junk",
        {"url": "https://subs.example/2.vtt", "fileName": "b.vtt"}
    ]})");
    const QList<RemoteSubtitle> hits = await(repository.search(QStringLiteral("603")));
    ASSERT_EQ(hits.size(), 2);
    // The label joins the display text and the format in capitals, so "English" and "srt" give
    // "English - SRT". The last entry has neither, and its file name stands in.
    EXPECT_EQ(hits[0].label, QStringLiteral("English - SRT"));
    EXPECT_EQ(hits[0].language, QStringLiteral("en"));
    EXPECT_EQ(hits[1].label, QStringLiteral("b.vtt"));

    await(repository.search(QStringLiteral("1399"), 2, 5));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The token travels as stored: its plus sign and slash are not percent-encoded.
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer tok+en/1"));
    // A search without season and episode leaves both parameters out instead of sending them empty
    // or as zero.
    EXPECT_EQ(requests[0].rawQuery, QByteArray("id=603"));
    EXPECT_EQ(requests[1].rawQuery, QByteArray("id=1399&season=2&episode=5"));
}

TEST_F(SubtitleRepositoryTest, RepliesWithoutADataListGiveNoHits)
{
    credentials.secrets.insert(QStringLiteral("kestro.api.token"), QStringLiteral("t"));
    // All five bodies arrive with status 200, so only their shape differs: no list, an object
    // where the list belongs, an array at the top, a null, and no body. Each counts as nothing
    // found, not as an error.
    for (const QByteArray &body : {QByteArray("{}"), QByteArray(R"({"data": {"url": "x"}})"), QByteArray("[]"),
                                  QByteArray(R"({"data": null})"), QByteArray("")}) {
        serve(body);
        EXPECT_TRUE(await(repository.search(QStringLiteral("1"))).isEmpty()) << body.constData();
    }
    server.route("GET", "/api/v1/subtitles/search", ScriptedResponse::text("<html>", 200, "text/html"));
    EXPECT_TRUE(await(repository.search(QStringLiteral("1"))).isEmpty());

    // This body has no data list either, but the status decides first: a refusal must not look
    // like an empty result.
    serve(R"({"message": "Unauthenticated."})", 401);
    try {
        await(repository.search(QStringLiteral("1")));
        ADD_FAILURE() << "a refused search did not fail";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.status(), 401);
    }
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

TEST(SubtitleRepositoryAgainstTheService, SignedInDevicesFindHitsAndRevokedTokensFail)
{
    kestro::testing::WebServiceStandIn stand;
    HttpClient client{HttpClientConfig{.baseUrl = stand.baseUrl(), .connectTimeout = 2s, .receiveTimeout = 2s}};
    WebServiceClient service{client};
    FakeCredentialStore credentials;
    credentials.secrets.insert(QStringLiteral("kestro.api.token"), stand.issueToken());
    stand.setSubtitles({QJsonObject{{"url", "https://subs.example/a.srt"}, {"display", "Français"}}});
    SubtitleRepository repository{service, credentials};

    const QList<RemoteSubtitle> hits = await(repository.search(QStringLiteral("603")));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].label, QStringLiteral("Français"));

    // The store still holds the old token, so the second search does reach the service. The
    // failure is therefore the service's HttpError and not the StateError of a device without a
    // token.
    stand.revokeTokens();
    EXPECT_THROW(await(repository.search(QStringLiteral("603"))), HttpError);
}

} // namespace
} // namespace kestro
