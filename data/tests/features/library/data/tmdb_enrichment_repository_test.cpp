/*
 * Checks how title details, a person's works and discovery pages are fetched from the web service
 * and decoded, using real HTTP clients against a loopback server. Enrichment loads go through a
 * cache of limited size keyed by the item, and loads of the same item at the same time share one
 * request. Unlike a missing match, which is a normal result, HTTP errors and malformed replies are
 * thrown to the caller and are not cached. Request counts show whether a result came from the
 * cache or the server.
 */
#include "features/library/data/tmdb_enrichment_repository.h"

#include "core/network/http_client.h"
#include "core/network/web_service_client.h"
#include "core/network/http_error.h"
#include "ports/errors.h"
#include "testing/await.h"
#include "testing/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::LoopbackServer;
using kestro::testing::RecordedRequest;
using kestro::testing::ScriptedResponse;

namespace kestro {
namespace {

// Built as a chain, so the order of declaration matters: client needs the server's address,
// service needs client and repository needs service.
class TmdbEnrichmentRepositoryTest : public ::testing::Test {
protected:
    LoopbackServer server;
    HttpClient client{HttpClientConfig{.baseUrl = server.url(QStringLiteral("/api/v1")),
                                       .connectTimeout = 2s,
                                       .receiveTimeout = 2s}};
    WebServiceClient service{client};
    TmdbEnrichmentRepository repository{service};

    // Answers every enrichment request with the requested title as the details' title.
    void serveEnrichments(std::chrono::milliseconds delay = 0ms)
    {
        server.route("GET", "/api/v1/tmdb/enrichment", [delay](const RecordedRequest &request) {
            // The title is inserted into the JSON as it stands, so a title with a quote or
            // backslash would break the reply.
            ScriptedResponse response = ScriptedResponse::json(
                R"({"matched": true, "details": {"id": 7, "title": ")" + request.queryValue("title") + R"("}})");
            response.delay = delay;
            return response;
        });
    }

    // The title doubles as id and source id. Leaving out the year or TMDB id leaves that part of
    // the cache key empty.
    static MediaItem movie(const QString &title, std::optional<QString> year = {}, std::optional<QString> tmdbId = {})
    {
        return MediaItem{.id = title, .sourceId = title, .type = MediaItemType::movie, .title = title,
                         .year = std::move(year), .tmdbId = std::move(tmdbId)};
    }
};

TEST_F(TmdbEnrichmentRepositoryTest, ConcurrentLoadsShareOneRequestAndLaterOnesComeFromTheCache)
{
    // Without the delay the first load might finish before the second starts, and the test would
    // see a cache hit instead of a shared request.
    serveEnrichments(100ms);
    const MediaItem item = movie(QStringLiteral("Alien"));
    auto first = repository.load(item);
    auto second = repository.load(item);
    const TmdbEnrichment a = await(std::move(first));
    const TmdbEnrichment b = await(std::move(second));
    EXPECT_TRUE(a.matched && b.matched);
    EXPECT_EQ(b.details->title, QStringLiteral("Alien"));
    EXPECT_EQ(server.requestCount(), 1);

    EXPECT_EQ(await(repository.load(item)).details->title, QStringLiteral("Alien"));
    EXPECT_EQ(server.requestCount(), 1);

    // Without a year or TMDB id only the type and the title are sent.
    const RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.rawQuery, QByteArray("type=movie&title=Alien"));
    // The key is type, TMDB id, title and year joined by colons; the empty places of a missing id
    // and year keep their colons.
    EXPECT_EQ(TmdbEnrichmentRepository::cacheKey(item), QStringLiteral("movie::Alien:"));
    EXPECT_FALSE(request.hasHeader("Authorization"));
}

TEST_F(TmdbEnrichmentRepositoryTest, SendsYearAndTmdbIdWhenKnown)
{
    serveEnrichments();
    MediaItem show = movie(QStringLiteral("Dark & Light"), QStringLiteral("2017"), QStringLiteral("70523"));
    show.type = MediaItemType::series;
    await(repository.load(show));
    const RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.queryValue("type"), QByteArray("series"));
    // The ampersand has to be escaped in the query, or the title would end at "Dark ".
    EXPECT_EQ(request.queryValue("title"), QByteArray("Dark & Light"));
    EXPECT_EQ(request.queryValue("year"), QByteArray("2017"));
    EXPECT_EQ(request.queryValue("tmdb_id"), QByteArray("70523"));
    EXPECT_EQ(TmdbEnrichmentRepository::cacheKey(show), QStringLiteral("series:70523:Dark & Light:2017"));
}

TEST_F(TmdbEnrichmentRepositoryTest, KeepsTheMostRecentlyUsedResults)
{
    serveEnrichments();
    const auto title = [](int i) { return QStringLiteral("Title %1").arg(i); };
    for (int i = 0; i < TmdbEnrichmentRepository::maxCachedResults; ++i)
        await(repository.load(movie(title(i))));
    ASSERT_EQ(server.requestCount(), 48);

    // Served from the cache, but the read moves "Title 0" to the front, which leaves "Title 1" as
    // the least recently used.
    await(repository.load(movie(title(0)))); // now the most recent
    await(repository.load(movie(title(48)))); // the 49th evicts "Title 1"
    EXPECT_EQ(server.requestCount(), 49);
    // "Title 0" and "Title 2" are checked before "Title 1", since loading "Title 1" again evicts
    // another entry.
    await(repository.load(movie(title(0))));
    await(repository.load(movie(title(2))));
    EXPECT_EQ(server.requestCount(), 49);
    await(repository.load(movie(title(1))));
    EXPECT_EQ(server.requestCount(), 50);
}

TEST_F(TmdbEnrichmentRepositoryTest, FailuresReachEveryWaiterAndAreRetried)
{
    std::atomic<int> calls = 0;
    server.route("GET", "/api/v1/tmdb/enrichment", [&calls](const RecordedRequest &) {
        const int call = ++calls;
        // Four replies in turn: an HTTP error, a page that is not JSON despite its status 200,
        // JSON whose cast has the wrong type, and at last a valid one.
        ScriptedResponse response = call == 1 ? ScriptedResponse::json(R"({"error": "busy"})", 503)
                                    : call == 2 ? ScriptedResponse::text("<html>oops</html>", 200, "text/html")
                                    : call == 3 ? ScriptedResponse::json(R"({"cast": "nobody"})")
                                                : ScriptedResponse::json(R"({"matched": true})");
        response.delay = 50ms;
        return response;
    });
    const MediaItem item = movie(QStringLiteral("Heat"));
    auto first = repository.load(item);
    auto second = repository.load(item);
    // Both loads waited on the same request, so both get its error, and the count below stays at
    // 1.
    EXPECT_THROW(await(std::move(first)), HttpError);
    EXPECT_THROW(await(std::move(second)), HttpError);
    EXPECT_EQ(server.requestCount(), 1);

    // A failure is not kept, so each further load asks again and meets the next reply: the HTML
    // page, then the bad cast.
    EXPECT_THROW(await(repository.load(item)), FormatError);
    EXPECT_THROW(await(repository.load(item)), FormatError);
    EXPECT_TRUE(await(repository.load(item)).matched);
    EXPECT_TRUE(await(repository.load(item)).matched);
    // Five loads after the shared failure would be too many for this count: the fourth request
    // succeeded, and the load after it came from the cache.
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(TmdbEnrichmentRepositoryTest, EmptyBodyIsAnUnmatchedEnrichment)
{
    // An empty body with status 200 is read as "no match" and does not raise the FormatError that
    // unreadable text does.
    server.route("GET", "/api/v1/tmdb/enrichment", ScriptedResponse::text("", 200, "application/json"));
    const TmdbEnrichment enrichment = await(repository.load(movie(QStringLiteral("Nothing"))));
    EXPECT_FALSE(enrichment.matched);
    EXPECT_FALSE(enrichment.details);
    EXPECT_TRUE(enrichment.cast.isEmpty());
}

TEST_F(TmdbEnrichmentRepositoryTest, PersonWorksAndDiscoveryPages)
{
    // The bare 5 is skipped, leaving two works. The entry without a title is kept, and its type
    // "tv" becomes a series.
    server.route("GET", "/api/v1/tmdb/people/6384/works",
                 ScriptedResponse::json(R"({"items": [{"id": 603, "title": "The Matrix"}, 5, {"id": 604, "type": "tv"}]})"));
    // A reply without items is an empty list, while items of the wrong type, as for person 2, is
    // an error.
    server.route("GET", "/api/v1/tmdb/people/1/works", ScriptedResponse::json(R"({})"));
    server.route("GET", "/api/v1/tmdb/people/2/works", ScriptedResponse::json(R"({"items": {"id": 1}})"));
    server.route("GET", "/api/v1/tmdb/discovery",
                 ScriptedResponse::json(R"({"items": [{"id": 9}], "genres": [{"id": 18, "name": "Drama"}], "totalPages": 3})"));

    const QList<TmdbContent> works = await(repository.personWorks(6384));
    ASSERT_EQ(works.size(), 2);
    EXPECT_EQ(works[1].type, MediaItemType::series);
    EXPECT_TRUE(await(repository.personWorks(1)).isEmpty());
    EXPECT_THROW(await(repository.personWorks(2)), FormatError);

    const TmdbDiscoveryPage page =
        await(repository.discover(MediaItemType::series, QStringLiteral("top_rated"), 2, QStringLiteral("fr"), 18));
    EXPECT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.genreName(18), QStringLiteral("Drama"));
    // The reply names no page, so the result says 1 even though page 2 was requested.
    EXPECT_EQ(page.page, 1);
    EXPECT_EQ(page.totalPages, 3);
    EXPECT_EQ(server.requestsTo("/api/v1/tmdb/discovery").first().rawQuery,
              QByteArray("type=series&mode=top_rated&page=2&language=fr&genre=18"));

    await(repository.discover(MediaItemType::movie, QStringLiteral("trending"), 1, QStringLiteral("en")));
    // Without a genre argument the parameter is left out of the query altogether.
    EXPECT_EQ(server.requestsTo("/api/v1/tmdb/discovery").last().rawQuery,
              QByteArray("type=movie&mode=trending&page=1&language=en"));
}

} // namespace
} // namespace kestro
