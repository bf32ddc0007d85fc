/*
 * Exercises the lookup of intro and credits segments against a loopback server, a clock the tests
 * advance by hand, and the JSON parser on its own. A load checks its arguments, looks for a stored
 * answer, joins a request already under way or sends one, and keeps the result. Failures never
 * reach the caller: they become empty segments. The tests therefore tell the paths apart mainly by
 * counting requests.
 */
#include "features/library/data/episode_segments_repository.h"

#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::FakeClock;
using kestro::testing::LoopbackServer;
using kestro::testing::RecordedRequest;
using kestro::testing::ScriptedResponse;

namespace kestro {
namespace {

// 21 minutes, or 1260000 ms, the figure the parsing limits below are measured against.
constexpr auto episodeLength = 1260s;

// A segment service that echoes the requested episode with one intro and open-ended credits.
ScriptedResponse echoReply(const RecordedRequest &request)
{
    return ScriptedResponse::json("{\"tmdb_id\": " + request.queryValue("tmdb_id") + ", \"type\": \"tv\", \"season\": "
                                  + request.queryValue("season") + ", \"episode\": " + request.queryValue("episode")
                                  + R"(, "intro": [{"start_ms": 5000, "end_ms": 65000}], "credits": [{"start_ms": 1200000}]})");
}

// repository takes the server's address and the clock, so both are declared before it.
class EpisodeSegmentsRepositoryTest : public ::testing::Test {
protected:
    LoopbackServer server;
    FakeClock clock;
    EpisodeSegmentsRepository repository{server.baseUrl(), clock};

    EpisodeSegments load(std::optional<QString> id, std::optional<int> season, std::optional<int> episode,
                         std::chrono::microseconds duration = episodeLength)
    {
        return await(repository.load(std::move(id), season, episode, duration));
    }
};

TEST_F(EpisodeSegmentsRepositoryTest, AsksForTheEpisodeAndReadsItsSegments)
{
    server.route("GET", "/v3/media", echoReply);
    const EpisodeSegments segments = load(QStringLiteral("1399"), 1, 3, episodeLength + 250ms);
    EXPECT_EQ(segments.intro, (QList<EpisodeSegment>{{5000ms, 65000ms}}));
    // Credits without an end run to the end of the episode, here 1260 s + 250 ms = 1260250 ms.
    EXPECT_EQ(segments.credits, (QList<EpisodeSegment>{{1200000ms, 1260250ms}}));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().rawQuery, QByteArray("tmdb_id=1399&season=1&episode=3&duration_ms=1260250"));
}

TEST_F(EpisodeSegmentsRepositoryTest, IncompleteRequestsGiveEmptySegmentsWithoutAsking)
{
    server.route("GET", "/v3/media", echoReply);
    struct Case {
        std::optional<QString> id;
        std::optional<int> season;
        std::optional<int> episode;
        std::chrono::microseconds duration;
    };
    // Each case breaks one rule: the id must be a positive number, the season 0 or more, the
    // episode 1 or more and the duration above zero.
    const Case cases[] = {
        {QStringLiteral("0"), 1, 1, episodeLength},  {QStringLiteral("abc"), 1, 1, episodeLength},
        {std::nullopt, 1, 1, episodeLength},         {QStringLiteral("-5"), 1, 1, episodeLength},
        {QStringLiteral("12"), -1, 1, episodeLength}, {QStringLiteral("12"), std::nullopt, 1, episodeLength},
        {QStringLiteral("12"), 1, 0, episodeLength},  {QStringLiteral("12"), 1, std::nullopt, episodeLength},
        {QStringLiteral("12"), 1, 1, 0s},             {QStringLiteral("12"), 1, 1, -1s},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(load(c.id, c.season, c.episode, c.duration).isEmpty());
    // Checked before the last load, which does send a request: its id is accepted despite the
    // spaces around it.
    EXPECT_EQ(server.requestCount(), 0);
    // Season 0 (specials) is a real season.
    EXPECT_FALSE(load(QStringLiteral(" 12 "), 0, 1).isEmpty());
}

TEST_F(EpisodeSegmentsRepositoryTest, AnswersStayFreshForSixHoursAndShareAKeyWithinASecond)
{
    // The delay keeps the first request open while the second load starts, so the second has to
    // join it.
    server.route("GET", "/v3/media", [](const RecordedRequest &request) {
        ScriptedResponse response = echoReply(request);
        response.delay = 50ms;
        return response;
    });
    auto first = repository.load(QStringLiteral("1399"), 1, 1, episodeLength);
    // The key uses whole seconds: 1260.999 s still falls under 1260.
    auto second = repository.load(QStringLiteral("1399"), 1, 1, episodeLength + 999ms);
    EXPECT_FALSE(await(std::move(first)).isEmpty());
    EXPECT_FALSE(await(std::move(second)).isEmpty());
    EXPECT_EQ(server.requestCount(), 1);

    // 21599 s after storing, the answer is still used; one second later, at exactly 21600 s, it
    // has expired and is requested again.
    clock.advanceSeconds(6 * 3600 - 1);
    EXPECT_FALSE(load(QStringLiteral("1399"), 1, 1).isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
    clock.advanceSeconds(1);
    EXPECT_FALSE(load(QStringLiteral("1399"), 1, 1).isEmpty());
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(load(QStringLiteral("1399"), 1, 1).isEmpty());
    EXPECT_EQ(server.requestCount(), 2);

    // A second more is another key.
    load(QStringLiteral("1399"), 1, 1, episodeLength + 1s);
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(EpisodeSegmentsRepositoryTest, MismatchedAndFailedRepliesAreEmptyAndRemembered)
{
    // An intro without start_ms begins at 0, which the accepted episode 7 below shows.
    const QByteArray segments = R"(, "intro": [{"end_ms": 90000}], "credits": [])";
    server.route("GET", "/v3/media", [&](const RecordedRequest &request) {
        const QByteArray episode = request.queryValue("episode");
        if (episode == "1") // echoes another episode
            return ScriptedResponse::json(R"({"tmdb_id": 7, "type": "tv", "season": 1, "episode": 2)" + segments + "}");
        if (episode == "2") // a movie
            return ScriptedResponse::json(R"({"tmdb_id": 7, "type": "movie", "season": 1, "episode": 2)" + segments + "}");
        // The id arrives as the string "7". It is not converted, so it does not match the
        // requested number 7.
        if (episode == "3") // another title
            return ScriptedResponse::json(R"({"tmdb_id": "7", "type": "tv", "season": 1, "episode": 3)" + segments + "}");
        // Valid JSON, but an array where an object is needed.
        if (episode == "4")
            return ScriptedResponse::json("[1, 2]");
        if (episode == "5")
            return ScriptedResponse::text("not json", 200);
        if (episode == "6")
            return ScriptedResponse::json("{}", 500);
        // Numbers compare as numbers: 6.0 is 6.
        return ScriptedResponse::json(R"({"tmdb_id": 7.0, "type": "tv", "season": 1, "episode": 7.0)" + segments + "}");
    });
    for (int episode = 1; episode <= 6; ++episode)
        EXPECT_TRUE(load(QStringLiteral("7"), 1, episode).isEmpty()) << episode;
    EXPECT_EQ(load(QStringLiteral("7"), 1, 7).intro, (QList<EpisodeSegment>{{0ms, 90000ms}}));
    EXPECT_EQ(server.requestCount(), 7);
    // Asks for all seven again. The unchanged count shows that empty results from failures are
    // stored just like good ones.
    for (int episode = 1; episode <= 7; ++episode)
        load(QStringLiteral("7"), 1, episode);
    EXPECT_EQ(server.requestCount(), 7);
}

// An answer is a few hundred bytes; one without end, or announcing 5 GB, ends at the 1 MiB budget and
// gives no segments, like any answer that cannot be read.
TEST_F(EpisodeSegmentsRepositoryTest, AnAnswerPastItsBudgetGivesEmptySegments)
{
    server.route("GET", "/v3/media", [](const RecordedRequest &request) {
        ScriptedResponse r = ScriptedResponse::json({});
        // After the opening, each chunk holds 2048 copies of a 15-byte entry, 30720 bytes, so the
        // 35th chunk passes 1 MiB. The array is never closed.
        r.generate = [](qint64 at) { return at == 0 ? QByteArray(R"({"intro":[)") : QByteArray(R"({"start_ms":1},)").repeated(2048); };
        // Episode 2 also announces its length up front. The qint64 is needed because 5 << 30 does
        // not fit in a 32-bit int.
        if (request.queryValue("episode") == "2")
            r.generatedLength = qint64(5) << 30;
        return r;
    });
    EXPECT_TRUE(load(QStringLiteral("1399"), 1, 1).isEmpty());
    EXPECT_TRUE(load(QStringLiteral("1399"), 1, 2).isEmpty());
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(EpisodeSegmentsRepositoryTest, DeadServiceGivesEmptySegments)
{
    // A refused connection and, below, an address that is not HTTP both give empty segments, not
    // an exception.
    EpisodeSegmentsRepository dead(QStringLiteral("http://127.0.0.1:%1").arg(kestro::testing::refusedPort()), clock);
    EXPECT_TRUE(await(dead.load(QStringLiteral("1399"), 1, 1, episodeLength)).isEmpty());
    EpisodeSegmentsRepository unusable(QStringLiteral("ftp://segments.example"), clock);
    EXPECT_TRUE(await(unusable.load(QStringLiteral("1399"), 1, 1, episodeLength)).isEmpty());
}

TEST_F(EpisodeSegmentsRepositoryTest, KeepsTheLastSixtyFourStoredAnswers)
{
    server.route("GET", "/v3/media", echoReply);
    for (int episode = 1; episode <= 64; ++episode)
        load(QStringLiteral("1"), 1, episode);
    load(QStringLiteral("1"), 1, 1); // reading does not keep an answer longer
    EXPECT_EQ(server.requestCount(), 64);
    load(QStringLiteral("1"), 1, 65); // removes episode 1, the oldest stored
    // Episode 2 must be checked before episode 1: storing 1 again evicts 2, by then the oldest.
    load(QStringLiteral("1"), 1, 2);
    EXPECT_EQ(server.requestCount(), 65);
    // Needs a new request although it was read after all 64 were stored: eviction follows the
    // order of storing, not of use.
    load(QStringLiteral("1"), 1, 1);
    EXPECT_EQ(server.requestCount(), 66);
}

TEST(EpisodeSegmentsParse, ReadsSegmentsWithinTheEpisode)
{
    const auto parse = [](const char *json) {
        return EpisodeSegmentsRepository::parse(QJsonDocument::fromJson(json).object(), episodeLength);
    };
    // Bad entries are dropped one by one without spoiling their neighbours. Dropped intros: no
    // end, a negative start, zero length, an end 1 ms past the episode, a string as a number, and
    // an entry that is no object. Fractions are cut off, so 1000.9 becomes 1000, and an end
    // exactly at the episode's length is allowed.
    const EpisodeSegments segments = parse(R"({
        "intro": [{"end_ms": 90000}, {"start_ms": 100000}, {"start_ms": 1000.9, "end_ms": 2000.7},
                  {"start_ms": -1, "end_ms": 5}, {"start_ms": 10, "end_ms": 10}, {"start_ms": 0, "end_ms": 1260001},
                  {"start_ms": "0", "end_ms": 50}, "junk", {"start_ms": 0, "end_ms": 1260000}],
        "credits": [{"start_ms": 1200000}, {"end_ms": 1250000}, {"start_ms": 1210000, "end_ms": null},
                    {"start_ms": 1250000, "end_ms": 1300000}]
    })");
    EXPECT_EQ(segments.intro, (QList<EpisodeSegment>{{0ms, 90000ms}, {1000ms, 2000ms}, {0ms, 1260000ms}}));
    // For credits a missing or null end means the end of the episode, but a missing start drops
    // the entry. An end past the episode, such as 1300000, is not shortened to fit; the entry is
    // dropped.
    EXPECT_EQ(segments.credits, (QList<EpisodeSegment>{{1200000ms, 1260000ms}, {1210000ms, 1260000ms}}));

    // A value that is not an array counts as having no segments.
    EXPECT_TRUE(parse(R"({"intro": {"start_ms": 0, "end_ms": 5}, "credits": "none"})").isEmpty());
}

} // namespace
} // namespace kestro
