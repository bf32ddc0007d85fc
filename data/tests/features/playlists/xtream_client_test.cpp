/*
 * Drives XtreamClient against a scripted panel and checks both sides: the requests the panel
 * received and the channels, media, details and expiry dates the client made of its answers. A
 * test sets replies by action name, with the empty name for the plain account request, then passes
 * a client task to the fixture's run, which fires retry timers until the task ends. Main lists are
 * asked for first and their failure ends the load, while failed categories only cost the group
 * names. The last test reaches the same client through the playlist repository.
 */
#include "features/playlists/data/xtream_client.h"

#include "core/network/http_client.h"
#include "features/playlists/data/http_playlist_catalog_repository.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/xtream_stand_in.h"

#include "features/channels/domain/channel_id_normalizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::FakeTimerScheduler;
using kestro::testing::ScriptedResponse;
using kestro::testing::XtreamStandIn;
using namespace std::chrono_literals;

namespace {

// Only arrays and objects are supported: another kind of value has no object form and would be
// written as an empty object.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The members depend on one another in declaration order. The client is built from http and
// timers, so it must stay below them, which also means it is destroyed before they are.
struct XtreamFixture {
    XtreamStandIn provider{"/panel"};
    HttpClient http{HttpClientConfig{}};
    FakeTimerScheduler timers;
    XtreamClient client{http, XtreamClientOptions{&timers, 300ms}};

    // The plus sign in the password shows where encoding happens: it stays as it is in stream
    // paths and becomes %2B in queries. The agent's blanks must be gone from the header that is
    // sent. The output goes into the playlist link, and an empty one leaves the choice of live
    // format to the client.
    SourceProfile account(const QString &output = {}) const
    {
        SourceProfile profile;
        profile.id = QStringLiteral("acc");
        profile.playlistUrl = provider.playlistLink(QStringLiteral("u"), QStringLiteral("p+1"), output);
        profile.userAgent = QStringLiteral(" KestroTest/1 ");
        profile.referer = QStringLiteral("http://ref.example/");
        return profile;
    }
    QString api(const QString &path) const { return provider.origin() + QStringLiteral("/panel/") + path; }

    // Runs a task to its end, firing each retry wait it asks for; `waits` receives their delays.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        // An optional lets the result start empty, so T needs no default constructor.
        std::optional<T> result;
        std::exception_ptr error;
        bool done = false;
        // The lambda captures nothing and gets its state as arguments. A coroutine keeps its
        // parameters in its own frame, but captures would live in this temporary closure, which is
        // gone after the statement while the coroutine may still be suspended. The references stay
        // valid because run does not return before the loop below ends.
        auto runner = [](QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error,
                         bool &done) -> QCoro::Task<void> {
            try {
                result.emplace(co_await std::move(task));
            } catch (...) {
                // The exception is stored, not let out of the coroutine, so that the loop below
                // ends normally and the error can be rethrown from run with its type intact.
                error = std::current_exception();
            }
            // Set after both the success and the failure path; if a failure skipped it, the loop
            // would wait for a task that had already ended.
            done = true;
        }(std::move(task), result, error, done);
        // Real network time passes inside waitUntil, while retry waits stand still until fired
        // here. A client that retries after 400 ms and 800 ms therefore goes round with two fired
        // timers and without the 1.2 seconds of waiting.
        while (!done) {
            // Neither an end nor a pending timer means the task is stuck, and throwing reports
            // that in place of an endless loop.
            if (!kestro::testing::waitUntil([&] { return done || timers.pendingCount() > 0; }))
                throw std::runtime_error("task did not complete");
            // The wait may have ended because the task finished, and then there may be no timer to
            // fire.
            if (!done)
                timers.fireNext();
        }
        if (error)
            std::rethrow_exception(error);
        // With no error stored, the result must have been set, so it can be dereferenced and moved
        // out.
        return std::move(*result);
    }
};

// Catches only the error type asked for, so a different exception leaves the helper and fails the
// test. A task that succeeds is recorded as a failure, and the empty return value then fails the
// caller's comparison too. Callers put the call in double parentheses because the comma between
// the template arguments would otherwise split the macro's arguments.
template <typename T, typename Error>
QString failureOf(XtreamFixture &f, QCoro::Task<T> task)
{
    try {
        f.run(std::move(task));
    } catch (const Error &error) {
        return error.message();
    }
    ADD_FAILURE() << "no failure of the expected type";
    return {};
}

// One full entry, one with a stream address of its own, one with unusable values and one that is
// not an object. The last must be skipped without failing the list, so four elements give three
// channels. Numbers come both as numbers and as texts, such as "7" for the archive days.
const QJsonArray kLiveStreams{
    QJsonObject{{"num", 1}, {"name", "News One"}, {"stream_id", 11}, {"epg_channel_id", "News.One"},
                {"stream_icon", "http://img/1.png"}, {"category_id", "2"}, {"tv_archive", 1},
                {"tv_archive_duration", "7"}},
    QJsonObject{{"num", "2"}, {"name", "Direct"}, {"stream_id", "12"}, {"direct_source", " rtmp://cdn.example/live/x "},
                {"category_id", "9"}, {"epg_channel_id", QJsonValue::Null}, {"stream_icon", " "}},
    QJsonObject{{"num", "x"}, {"stream_id", 13}, {"direct_source", "file:///etc/passwd"}, {"category_id", ""},
                {"tv_archive", "0"}},
    QJsonValue("not an object"),
};

// The first name must lose its blanks. The second category is known but has an empty name, so its
// channels are grouped by number as "Category 9".
const QJsonArray kLiveCategories{QJsonObject{{"category_id", "2"}, {"category_name", " News "}},
                                 QJsonObject{{"category_id", 9}, {"category_name", ""}}};

} // namespace

TEST(XtreamClient, LiveChannelsWithCategoriesInTheChosenFormat)
{
    XtreamFixture f;
    f.provider.reply("get_live_streams", ScriptedResponse::json(json(kLiveStreams)));
    f.provider.reply("get_live_categories", ScriptedResponse::json(json(kLiveCategories)));

    // With "default" the format named in the account's link decides, here m3u8.
    const QList<Channel> channels = f.run(f.client.loadChannels(f.account(QStringLiteral("m3u8")), QStringLiteral("default")));
    ASSERT_EQ(channels.size(), 3);

    const Channel &news = channels[0];
    EXPECT_EQ(news.id, "11");
    EXPECT_EQ(news.name, "News One");
    // The plus sign stays unencoded in a path, unlike in the query checked further down.
    EXPECT_EQ(news.streamUrl, f.api("live/u/p+1/11.m3u8"));
    EXPECT_EQ(news.originalId, "News.One");
    EXPECT_EQ(news.normalizedId, normalizeChannelId(QStringLiteral("News.One")));
    EXPECT_EQ(news.groupTitle, "News");
    EXPECT_EQ(news.logoUrl, "http://img/1.png");
    EXPECT_EQ(news.sortOrder, 1);
    ASSERT_TRUE(news.catchup);
    EXPECT_EQ(news.catchup->mode, "xc");
    EXPECT_EQ(news.catchup->days, 7);
    // The archive always speaks MPEG-TS, whatever the live format.
    EXPECT_EQ(news.catchup->source, f.api("live/u/p+1/11.ts"));

    const Channel &direct = channels[1];
    EXPECT_EQ(direct.streamUrl, "rtmp://cdn.example/live/x");
    EXPECT_EQ(direct.originalId, "Direct");        // null guide id: the name
    EXPECT_EQ(direct.groupTitle, "Category 9");   // blank category name
    // An icon made only of blanks counts as no logo.
    EXPECT_FALSE(direct.logoUrl);
    EXPECT_EQ(direct.sortOrder, 2);

    const Channel &unnamed = channels[2];
    EXPECT_EQ(unnamed.name, "Unnamed Channel");
    // A local file offered as the stream is never handed to the player.
    EXPECT_EQ(unnamed.streamUrl, f.api("live/u/p+1/13.m3u8"));
    EXPECT_EQ(unnamed.groupTitle, "Uncategorized");
    // The num of "x" is not a number, so there is no sort order; it does not become 0.
    EXPECT_FALSE(unnamed.sortOrder);
    // An archive flag sent as the text "0" means no archive, although the text itself is not
    // empty.
    EXPECT_FALSE(unnamed.catchup);

    // The list first, then its categories, each with the account, the action and the profile's headers.
    EXPECT_EQ(f.provider.actions(), (QList<QByteArray>{"get_live_streams", "get_live_categories"}));
    const auto request = f.provider.apiRequests("get_live_streams").first();
    // In a query a bare plus sign can be read as a blank, which would change the password, so it
    // has to arrive as %2B.
    EXPECT_EQ(request.target, "/panel/player_api.php?username=u&password=p%2B1&action=get_live_streams");
    EXPECT_EQ(request.header("User-Agent"), "KestroTest/1");
    EXPECT_EQ(request.header("Referer"), "http://ref.example/");
    // The profile sets no origin, so the header must be absent, not empty.
    EXPECT_FALSE(request.hasHeader("Origin"));
}

TEST(XtreamClient, LiveFormatsTsAndM3u8OverrideTheAccountOutput)
{
    XtreamFixture f;
    // One scripted reply serves all three loads. No categories are scripted, which does not matter
    // to the stream addresses.
    f.provider.reply("get_live_streams", ScriptedResponse::json(R"([{"stream_id":5,"name":"A"}])"));
    // An explicit choice wins over the link's output, in both directions.
    EXPECT_EQ(f.run(f.client.loadChannels(f.account(QStringLiteral("m3u8")), QStringLiteral("ts"))).first().streamUrl,
              f.api("live/u/p+1/5.ts"));
    EXPECT_EQ(f.run(f.client.loadChannels(f.account(), QStringLiteral("m3u8"))).first().streamUrl,
              f.api("live/u/p+1/5.m3u8"));
    // With neither a choice nor an output in the link, ts is used.
    EXPECT_EQ(f.run(f.client.loadChannels(f.account(), QStringLiteral("default"))).first().streamUrl,
              f.api("live/u/p+1/5.ts"));
}

TEST(XtreamClient, ChannelsLoadWhateverBecomesOfTheLiveCategories)
{
    // The five cases fail at different stages: no answer in time, an error status, a page sent
    // with status 200, JSON that breaks off, and valid JSON of the wrong shape.
    const QList<QPair<const char *, ScriptedResponse>> cases{
        {"slower than its time-out", [] {
             auto slow = ScriptedResponse::json(json(kLiveCategories));
             // The delay has to be set after the reply is made, hence the small function called on
             // the spot.
             slow.delay = 1500ms;
             return slow;
         }()},
        {"failing", ScriptedResponse::json(R"({"error":"down"})", 500)},
        {"an error page", ScriptedResponse::text("<html><body>Forbidden</body></html>", 200, "text/html")},
        {"malformed JSON", ScriptedResponse::json("[{")},
        {"an object", ScriptedResponse::json(R"({"category_id":"2"})")},
    };
    for (const auto &[what, categories] : cases) {
        // A new fixture for each case keeps replies and pending waits from reaching the next one.
        XtreamFixture f;
        f.provider.reply("get_live_streams", ScriptedResponse::json(json(kLiveStreams)));
        f.provider.reply("get_live_categories", categories);
        const QList<Channel> channels = f.run(f.client.loadChannels(f.account(), QStringLiteral("default")));
        ASSERT_EQ(channels.size(), 3) << what;
        // Without names the id still gives a group, so channels of one category stay together.
        // Only the channel with an empty category id is uncategorized.
        EXPECT_EQ(channels[0].groupTitle, "Category 2") << what;
        EXPECT_EQ(channels[2].groupTitle, "Uncategorized") << what;
    }
}

// Panels label their JSON text/html and put a byte-order mark before it: the body decides, for the
// live categories as for the other lists.
TEST(XtreamClient, MislabelledAndMarkedListsStillRead)
{
    XtreamFixture f;
    // Here the list carries both faults, the wrong type and the mark, while the categories carry
    // only the wrong type. The group "News" proves that both were read, since failed categories
    // would give "Category 2".
    f.provider.reply("get_live_streams", ScriptedResponse::text("\xEF\xBB\xBF" + json(kLiveStreams), 200, "text/html"));
    f.provider.reply("get_live_categories", ScriptedResponse::text(json(kLiveCategories), 200, "text/html; charset=UTF-8"));
    const QList<Channel> channels = f.run(f.client.loadChannels(f.account(), QStringLiteral("default")));
    ASSERT_EQ(channels.size(), 3);
    EXPECT_EQ(channels[0].groupTitle, "News");

    // For movies it is the category name that proves the second list was read: had it been
    // rejected, the movie would be "Uncategorized".
    f.provider.reply("get_vod_streams", ScriptedResponse::text("\xEF\xBB\xBF[{\"stream_id\":4,\"name\":\"Heat\",\"category_id\":\"1\"}]"));
    f.provider.reply("get_vod_categories",
                     ScriptedResponse::text("\xEF\xBB\xBF[{\"category_id\":\"1\",\"category_name\":\"Crime\"}]", 200, "text/html"));
    const QList<MediaItem> movies = f.run(f.client.loadMedia(f.account(), MediaItemType::movie));
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].title, "Heat");
    EXPECT_EQ(movies[0].category, "Crime");
}

TEST(XtreamClient, LiveStreamFailures)
{
    {
        XtreamFixture f;
        // The body also says auth 0, but with status 401 the provider's own message is what the
        // user gets to read.
        f.provider.reply("get_live_streams", ScriptedResponse::json(R"({"user_info":{"auth":0},"message":"Invalid login"})", 401));
        EXPECT_EQ((failureOf<QList<Channel>, PlaylistLoadException>(f, f.client.loadChannels(f.account(), "default"))),
                  "Invalid login");
        // Nothing else is asked once the list failed.
        EXPECT_EQ(f.provider.actions(), QList<QByteArray>{"get_live_streams"});
    }
    {
        XtreamFixture f;
        // This status lies outside the standard HTTP classes and comes with no body, so the
        // sentence names the number and lists likely reasons.
        f.provider.reply("get_live_streams", ScriptedResponse::text("", 884));
        EXPECT_EQ((failureOf<QList<Channel>, PlaylistLoadException>(f, f.client.loadChannels(f.account(), "default"))),
                  "Provider response 884: the playlist server refused this request. This often means the account is "
                  "expired, the source is restricted to a specific app/IP, or custom headers are required.");
    }
    // A list that breaks off, a page, two documents in a row and a single object are all refused.
    // The panel answered with success, so this is a FormatError, not a load failure with the
    // provider's words.
    for (const QByteArray &body : {QByteArray("[{\"stream_id\":1},"), QByteArray("<html>"), QByteArray("[] []"),
                                  QByteArray(R"({"stream_id":1})")}) {
        XtreamFixture f;
        f.provider.reply("get_live_streams", ScriptedResponse::json(body));
        EXPECT_THROW(f.run(f.client.loadChannels(f.account(), "default")), FormatError) << body.constData();
    }
    {
        XtreamFixture f;
        // An empty body is taken as a provider without live channels. Movie lists differ: there
        // the same body is an error.
        f.provider.reply("get_live_streams", ScriptedResponse::json(""));
        EXPECT_TRUE(f.run(f.client.loadChannels(f.account(), "default")).isEmpty());
    }
    {
        XtreamFixture f;
        // The link is replaced so that it points at a local port that refuses connections, which
        // gives the failure without leaving the machine.
        SourceProfile dead = f.account();
        dead.playlistUrl = QStringLiteral("http://127.0.0.1:%1/get.php?username=u&password=p").arg(kestro::testing::refusedPort());
        EXPECT_EQ((failureOf<QList<Channel>, PlaylistLoadException>(f, f.client.loadChannels(dead, "default"))),
                  "The playlist server could not be reached.");
    }
}

TEST(XtreamClient, MoviesAndSeriesWithCategoriesAndArtwork)
{
    XtreamFixture f;
    // The first movie tests cleaning: "[]" is no extension, a decimal comma is read, blanks around
    // the year go, and the empty first backdrop is passed over. The second tests fallbacks: a
    // cover of "N/A" gives way to the poster, and 4.5 out of five doubles to 9.00. The last two
    // offer stream addresses of their own.
    f.provider.reply("get_vod_streams", ScriptedResponse::json(json(QJsonArray{
        QJsonObject{{"num", 1}, {"name", "Heat"}, {"stream_id", 42}, {"container_extension", "[]"},
                    {"category_id", 3}, {"stream_icon", "images/heat.jpg"}, {"rating", "8,2"},
                    {"year", " 1995 "}, {"tmdb", 949}, {"backdrop_path", QJsonArray{"", "https://img/b.jpg"}}},
        QJsonObject{{"stream_id", "43"}, {"container_extension", " mkv "}, {"category_id", "77"},
                    {"rating", ""}, {"rating_5based", 4.5}, {"cover", "N/A"}, {"poster", "//cdn.example/p.jpg"}},
        QJsonObject{{"stream_id", 44}, {"direct_source", "https://cdn.example/44.mp4"}},
        QJsonObject{{"stream_id", 45}, {"direct_source", "lavfi://testsrc"}},
    })));
    f.provider.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"3","category_name":"Action"}])"));

    const QList<MediaItem> movies = f.run(f.client.loadMedia(f.account(), MediaItemType::movie));
    ASSERT_EQ(movies.size(), 4);
    EXPECT_EQ(movies[0].id, "movie_42");
    EXPECT_EQ(movies[0].sourceId, "42");
    EXPECT_EQ(movies[0].title, "Heat");
    EXPECT_EQ(movies[0].category, "Action");
    // With no usable extension the address ends in mp4.
    EXPECT_EQ(movies[0].playbackUrl, f.api("movie/u/p+1/42.mp4"));
    // A relative image is resolved against the panel's path, not just its host.
    EXPECT_EQ(movies[0].posterUrl, f.api("images/heat.jpg"));
    EXPECT_EQ(movies[0].backdropUrl, "https://img/b.jpg");
    EXPECT_EQ(movies[0].rating, "8.20");
    EXPECT_EQ(movies[0].year, "1995");
    EXPECT_EQ(movies[0].tmdbId, "949");
    EXPECT_EQ(movies[1].title, "Untitled");
    // Category 77 is not in the list. Movies then become "Uncategorized", where a live channel
    // would be grouped as "Category 77".
    EXPECT_EQ(movies[1].category, "Uncategorized");
    EXPECT_EQ(movies[1].playbackUrl, f.api("movie/u/p+1/43.mkv"));
    EXPECT_EQ(movies[1].rating, "9.00");
    // An address that starts with two slashes has no scheme of its own and is completed with http.
    EXPECT_EQ(movies[1].posterUrl, "http://cdn.example/p.jpg");
    EXPECT_EQ(movies[2].playbackUrl, "https://cdn.example/44.mp4");
    // The address offered for this movie has a scheme that is not accepted, so the usual panel
    // address is built in its place.
    EXPECT_EQ(movies[3].playbackUrl, f.api("movie/u/p+1/45.mp4"));
    EXPECT_EQ(f.provider.actions(), (QList<QByteArray>{"get_vod_streams", "get_vod_categories"}));

    // Both ids are present, and series_id must win, because it is the one sent back when details
    // are requested.
    f.provider.reply("get_series", ScriptedResponse::json(R"([{"series_id":7,"stream_id":99,"name":"Dark","category_id":"1","cover":"http://img/d.jpg"}])"));
    f.provider.reply("get_series_categories", ScriptedResponse::text("<html>oops</html>"));
    const QList<MediaItem> series = f.run(f.client.loadMedia(f.account(), MediaItemType::series));
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0].id, "series_7");
    EXPECT_EQ(series[0].type, MediaItemType::series);
    // A series has no stream of its own, so there is no playback address.
    EXPECT_FALSE(series[0].playbackUrl);
    EXPECT_EQ(series[0].category, "Uncategorized");
    EXPECT_EQ(series[0].posterUrl, "http://img/d.jpg");
    EXPECT_EQ(f.provider.apiRequests("get_series").first().target,
              "/panel/player_api.php?username=u&password=p%2B1&action=get_series");
}

TEST(XtreamClient, CatalogueListsRetryTransientFailures)
{
    {
        XtreamFixture f;
        // Two failures followed by a good answer use up the three tries. The waits double from 400
        // ms to 800 ms, and run fires them without real waiting.
        f.provider.replies("get_vod_streams", {ScriptedResponse::json("{}", 503), ScriptedResponse::json("{}", 503),
                                               ScriptedResponse::json(R"([{"stream_id":1}])")});
        EXPECT_EQ(f.run(f.client.loadMedia(f.account(), MediaItemType::movie)).size(), 1);
        EXPECT_EQ(f.timers.delays(), (QList<std::chrono::milliseconds>{400ms, 800ms}));
        EXPECT_EQ(f.provider.apiRequests("get_vod_streams").size(), 3);
    }
    {
        XtreamFixture f;
        // The three messages differ so that the test can tell which answer is reported: it is the
        // last one. With the list lost, the categories are not requested at all.
        f.provider.replies("get_series", {ScriptedResponse::json(R"({"message":"busy 1"})", 503),
                                          ScriptedResponse::json(R"({"message":"busy 2"})", 502),
                                          ScriptedResponse::json(R"({"message":"busy 3"})", 504)});
        EXPECT_EQ((failureOf<QList<MediaItem>, PlaylistLoadException>(f, f.client.loadMedia(f.account(), MediaItemType::series))),
                  "busy 3");
        EXPECT_EQ(f.provider.apiRequests("get_series").size(), 3);
        EXPECT_TRUE(f.provider.apiRequests("get_series_categories").isEmpty());
    }
    {
        XtreamFixture f;
        // A 404 will not change by asking again, so it fails after one request and no timer is
        // set.
        f.provider.reply("get_vod_streams", ScriptedResponse::json(R"({"error":"Not found"})", 404));
        EXPECT_EQ((failureOf<QList<MediaItem>, PlaylistLoadException>(f, f.client.loadMedia(f.account(), MediaItemType::movie))),
                  "Not found");
        EXPECT_EQ(f.provider.apiRequests("get_vod_streams").size(), 1);
        EXPECT_TRUE(f.timers.delays().isEmpty());
    }
}

// Catalogue replies that make no real progress end as timed out: one that trickles within the
// receive time-out, and one that brings enough but never ends.
TEST(XtreamClient, CatalogueRepliesThatMakeNoRealProgressTimeOut)
{
    XtreamFixture f;
    // A second client with limits of its own shares the fixture's timers, so run can still fire
    // its retries.
    XtreamClient client{f.http, XtreamClientOptions{.timers = &f.timers, .receiveTimeout = 300ms, .progressBytes = 4096,
                                                    .deadline = 1500ms}};
    ScriptedResponse trickle = ScriptedResponse::text({}, 200, "application/octet-stream");
    // Each piece is 16 bytes and comes every 40 ms, so pauses stay well under 300 ms. In that time
    // only about seven pieces arrive, roughly 112 bytes against the 4096 asked for in
    // progressBytes.
    trickle.generate = [](qint64 sent) { return sent == 0 ? QByteArray("[") : QByteArray("{\"stream_id\":1},"); };
    trickle.chunkDelay = 40ms;
    ScriptedResponse endless = trickle;
    // Here a piece holds 16000 bytes, which is progress enough, so only the deadline of 1500 ms
    // can end a body that never closes.
    endless.generate = [](qint64 sent) { return sent == 0 ? QByteArray("[") : QByteArray("{\"stream_id\":1},").repeated(1000); };
    endless.chunkDelay = 20ms;
    for (const ScriptedResponse &reply : {trickle, endless}) {
        f.provider.reply("get_vod_streams", reply);
        // Requests are counted per reply, so those of the previous round must go first.
        f.provider.server().clearRequests();
        EXPECT_EQ((failureOf<QList<MediaItem>, PlaylistLoadException>(f, client.loadMedia(f.account(), MediaItemType::movie))),
                  "The playlist server took too long to respond.");
        // A time-out is worth another try, as before.
        EXPECT_EQ(f.provider.apiRequests("get_vod_streams").size(), 3);
    }
}

// Every catalogue answer has a size budget, kept as the answer comes: one without end, or one whose
// head announces more, fails with the budget's sentence and is not tried again. An answer just within
// the budget, in many pieces, loads whole.
TEST(XtreamClient, CatalogueAnswersPastTheirBudgetFailAsTooLarge)
{
    XtreamFixture f;
    // The budget is 1048576 bytes, small enough to pass quickly.
    const qint64 budget = qint64(1) << 20;
    XtreamClient client{f.http, XtreamClientOptions{.timers = &f.timers, .maxCatalogBytes = budget}};
    const QByteArray movie = R"({"stream_id":1,"name":"Film","container_extension":"mp4"},)";
    ScriptedResponse endless = ScriptedResponse::json({});
    // One entry is 58 bytes, so a piece of 500 holds 29000 and the budget is passed in the 37th
    // such piece.
    endless.generate = [movie](qint64 sent) { return sent == 0 ? QByteArray("[") : movie.repeated(500); };
    ScriptedResponse announced = endless;
    // The announced length is 5 GiB, far past the budget, so the head alone is enough to refuse
    // it. The shift is done in 64 bits because the value does not fit in an int.
    announced.generatedLength = qint64(5) << 30;
    const QString tooLarge = QStringLiteral("The provider's catalog is too large to load.");
    for (const char *action : {"get_live_streams", "get_vod_streams", "get_series"}) {
        for (const ScriptedResponse &reply : {endless, announced}) {
            SCOPED_TRACE(action);
            f.provider.reply(action, reply);
            f.provider.server().clearRequests();
            // The action is compared through a view, which compares characters; two plain pointers
            // would compare addresses. Both branches must give a QString because the result types
            // of the loads differ.
            const QString failure = action == QByteArrayView("get_live_streams")
                ? failureOf<QList<Channel>, PlaylistLoadException>(f, client.loadChannels(f.account(), QStringLiteral("default")))
                : failureOf<QList<MediaItem>, PlaylistLoadException>(
                      f, client.loadMedia(f.account(), action == QByteArrayView("get_series") ? MediaItemType::series
                                                                                              : MediaItemType::movie));
            EXPECT_EQ(failure, tooLarge);
            // One request only: a catalogue that is too large would be just as large on the next
            // try.
            EXPECT_EQ(f.provider.apiRequests(action).size(), 1);
        }
    }

    // Just within the budget: 1 MiB of list, to its last entry.
    const int count = int((budget - 2) / movie.size());
    // Two bytes are set aside for the brackets, which leaves room for 18078 entries of 58 bytes.
    // The chop removes the comma after the last entry, since JSON does not allow one before the
    // closing bracket. The result is 1048525 bytes, 51 below the budget.
    QByteArray list = "[" + movie.repeated(count);
    list.chop(1);
    list += "]";
    ASSERT_LE(list.size(), budget);
    f.provider.reply("get_vod_streams", ScriptedResponse::json(list));
    f.provider.reply("get_vod_categories", endless); // categories past the budget leave the films uncategorized
    const QList<MediaItem> films = f.run(client.loadMedia(f.account(), MediaItemType::movie));
    EXPECT_EQ(films.size(), count);
    // The last entry is read as well, so a list cut off near the limit would be noticed. value
    // gives an empty item when the index is out of range, and the test then fails without reading
    // past the end.
    EXPECT_EQ(films.value(count - 1).title, QStringLiteral("Film"));
    EXPECT_EQ(films.value(0).category, QStringLiteral("Uncategorized"));
}

TEST(XtreamClient, RetryAfterIsHeldBetweenOneAndFiveSeconds)
{
    // Values in seconds are held to the range: 30 becomes 5, while 0 and -4 become 1. A date is
    // not read as a number, so the ordinary first wait of 400 ms applies.
    const QList<QPair<QByteArray, std::chrono::milliseconds>> cases{
        {"30", 5s}, {"0", 1s}, {"2", 2s}, {"-4", 1s}, {"Wed, 21 Oct 2015 07:28:00 GMT", 400ms}};
    for (const auto &[retryAfter, wait] : cases) {
        XtreamFixture f;
        auto busy = ScriptedResponse::json("{}", 429);
        busy.headers.append({"Retry-After", retryAfter});
        // The busy answer is given to the categories, which shows that they are retried too. The
        // name "Kids" can come only from the second answer.
        f.provider.replies("get_vod_categories", {busy, ScriptedResponse::json(R"([{"category_id":"1","category_name":"Kids"}])")});
        f.provider.reply("get_vod_streams", ScriptedResponse::json(R"([{"stream_id":1,"category_id":1}])"));
        EXPECT_EQ(f.run(f.client.loadMedia(f.account(), MediaItemType::movie)).first().category, "Kids") << retryAfter.constData();
        EXPECT_EQ(f.timers.delays(), QList<std::chrono::milliseconds>{wait}) << retryAfter.constData();
    }
}

TEST(XtreamClient, BrokenMediaListsAndCategories)
{
    // The first body is the account object of an accepted login, so it is not a refused login but
    // simply no list. The empty body fails too, unlike for live channels.
    for (const QByteArray &body : {QByteArray(R"({"user_info":{"auth":1}})"), QByteArray("not json"), QByteArray("")}) {
        XtreamFixture f;
        f.provider.reply("get_vod_streams", ScriptedResponse::json(body));
        EXPECT_EQ((failureOf<QList<MediaItem>, PlaylistLoadException>(f, f.client.loadMedia(f.account(), MediaItemType::movie))),
                  "The provider returned an invalid catalog. Please try again.")
            << body.constData();
    }
    {
        // Categories that fail for good leave every item uncategorised.
        XtreamFixture f;
        // The numeric category id would match a category if there were one, so the missing name is
        // due to the failed request alone.
        f.provider.reply("get_vod_streams", ScriptedResponse::json(R"([{"stream_id":1,"category_id":1}])"));
        f.provider.reply("get_vod_categories", ScriptedResponse::json("{}", 403));
        EXPECT_EQ(f.run(f.client.loadMedia(f.account(), MediaItemType::movie)).first().category, "Uncategorized");
        // A 403 is final, so the categories are asked for once.
        EXPECT_EQ(f.provider.apiRequests("get_vod_categories").size(), 1);
    }
    {
        XtreamFixture f;
        // A valid empty list is a provider without movies, which must not be confused with the
        // empty body above.
        f.provider.reply("get_vod_streams", ScriptedResponse::json("[]"));
        EXPECT_TRUE(f.run(f.client.loadMedia(f.account(), MediaItemType::movie)).isEmpty());
    }
}

TEST(XtreamClient, AccountExpiry)
{
    // Instants count microseconds, so 1000000000 seconds become 1000000000000000, which needs the
    // 64-bit type.
    const auto local = [](qint64 seconds) { return std::optional<Instant>(seconds * 1000000); };
    // The date may be a number or a text with blanks around it. Zero, an empty text, null and a
    // written-out calendar date mean no known expiry, as do a user_info of the wrong kind and a
    // body that is not JSON. None of these may throw.
    const QList<QPair<QByteArray, std::optional<Instant>>> cases{
        {R"({"user_info":{"exp_date":"1000000000"}})", local(1000000000)},
        {R"({"user_info":{"exp_date":1000000000}})", local(1000000000)},
        // An expired or refused account still reports its date.
        {R"({"user_info":{"auth":0,"status":"Expired","exp_date":" 1700000000 "}})", local(1700000000)},
        {R"({"user_info":{"exp_date":"0"}})", std::nullopt},
        {R"({"user_info":{"exp_date":""}})", std::nullopt},
        {R"({"user_info":{"exp_date":null}})", std::nullopt},
        {R"({"user_info":{"exp_date":"2030-01-01"}})", std::nullopt},
        {R"({"user_info":[]})", std::nullopt},
        {R"([1])", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[body, expected] : cases) {
        XtreamFixture f;
        // The empty name stands for the request without an action, which is the one that returns
        // the account.
        f.provider.reply("", ScriptedResponse::json(body));
        EXPECT_EQ(f.run(f.client.loadExpiration(f.account())), expected) << body.constData();
        EXPECT_EQ(f.provider.apiRequests().first().target, "/panel/player_api.php?username=u&password=p%2B1");
    }
    XtreamFixture f;
    // The body holds a valid date, but with status 401 it is not used, and the failure gives no
    // expiry where a list would throw.
    f.provider.reply("", ScriptedResponse::json(R"({"user_info":{"exp_date":"1000000000"}})", 401));
    EXPECT_EQ(f.run(f.client.loadExpiration(f.account())), std::nullopt);
}

TEST(XtreamClient, DetailsRequestsAndFailures)
{
    XtreamFixture f;
    // An empty episodes object does not stop the details from being read.
    f.provider.reply("get_series_info", ScriptedResponse::json(R"({"info":{"name":"Dark","genre":"Drama"},"episodes":{}})"));
    MediaItem series;
    series.id = QStringLiteral("series_7");
    series.sourceId = QStringLiteral("7");
    series.type = MediaItemType::series;
    const auto details = f.run(f.client.loadMediaDetails(f.account(), series));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->genre, "Drama");
    // The item's type picks both the action and the name of the id parameter: series_id here,
    // vod_id for the movie below. The number sent is the source id, not the prefixed id.
    EXPECT_EQ(f.provider.apiRequests("get_series_info").first().target,
              "/panel/player_api.php?username=u&password=p%2B1&action=get_series_info&series_id=7");

    // The type is left at its default, and the request checked below shows that such an item is
    // asked for as a movie.
    MediaItem movie;
    movie.id = QStringLiteral("movie_5");
    movie.sourceId = QStringLiteral("5");
    // 503 is a status that the catalogue lists try again, so this reply shows that details do not
    // follow the same rule.
    f.provider.reply("get_vod_info", ScriptedResponse::json(R"({"error":"down"})", 503));
    EXPECT_EQ((failureOf<std::optional<MediaDetails>, PlaylistLoadException>(f, f.client.loadMediaDetails(f.account(), movie))),
              "down");
    // Details are never retried.
    EXPECT_EQ(f.provider.apiRequests("get_vod_info").size(), 1);
    EXPECT_EQ(f.provider.apiRequests("get_vod_info").first().target,
              "/panel/player_api.php?username=u&password=p%2B1&action=get_vod_info&vod_id=5");

    // This user_info has no auth member, so it does not count as a refused login and the answer
    // fails for lacking its details.
    f.provider.reply("get_vod_info", ScriptedResponse::json(R"({"user_info":{}})"));
    EXPECT_EQ((failureOf<std::optional<MediaDetails>, FormatError>(f, f.client.loadMediaDetails(f.account(), movie))),
              "Missing details object");
}

TEST(XtreamClient, ARefusedLoginIsNamedOnEveryAction)
{
    // A wrong username or password: the panel answers every action with the account object, auth 0.
    const QByteArray refusals[] = {R"({"user_info":{"auth":0}})", R"( {"user_info":{"auth":"0","status":"Disabled"}} )",
                                   R"({"user_info":{"auth":false}})"};
    // The flag comes as a number, a text and a boolean, and the second body also has blanks around
    // it. Each must be recognised as a refusal before the reader complains that the answer is not
    // a list.
    for (const QByteArray &refusal : refusals) {
        XtreamFixture f;
        // Each action gets the refusal, so the result does not depend on which one the client asks
        // for first.
        for (const char *action : {"get_live_streams", "get_live_categories", "get_vod_streams", "get_vod_categories",
                                   "get_series", "get_series_categories", "get_vod_info", "get_series_info"})
            f.provider.reply(action, ScriptedResponse::json(refusal));
        const QString sentence = QStringLiteral("The provider did not accept this login. Please check the username and password.");
        // The helper is given XtreamLoginRejected itself, so a general failure that happened to
        // have the same sentence would not pass.
        EXPECT_EQ((failureOf<QList<Channel>, XtreamLoginRejected>(f, f.client.loadChannels(f.account(), "default"))), sentence)
            << refusal.constData();
        for (MediaItemType type : {MediaItemType::movie, MediaItemType::series})
            EXPECT_EQ((failureOf<QList<MediaItem>, XtreamLoginRejected>(f, f.client.loadMedia(f.account(), type))), sentence)
                << refusal.constData();
        MediaItem movie;
        movie.id = QStringLiteral("movie_5");
        movie.sourceId = QStringLiteral("5");
        EXPECT_EQ((failureOf<std::optional<MediaDetails>, XtreamLoginRejected>(f, f.client.loadMediaDetails(f.account(), movie))),
                  sentence)
            << refusal.constData();
    }
    // The account object of a login that was accepted is no refusal: an empty list is still an empty list.
    XtreamFixture f;
    // With auth 1 the object is still not a list, so the load fails with FormatError and not as a
    // refused login.
    f.provider.reply("get_live_streams", ScriptedResponse::json(R"({"user_info":{"auth":1}})"));
    EXPECT_THROW(f.run(f.client.loadChannels(f.account(), "default")), FormatError);
}

TEST(XtreamClient, AnAccountLoadsThroughThePlaylistCatalogLikeAnM3uSource)
{
    XtreamFixture f;
    f.provider.reply("get_live_streams", ScriptedResponse::json(json(kLiveStreams)));
    f.provider.reply("get_live_categories", ScriptedResponse::json(json(kLiveCategories)));
    f.provider.reply("", ScriptedResponse::json(R"({"user_info":{"exp_date":"1000000000"}})"));
    // The guide function below only records the address it is handed. It refers to this list,
    // which must therefore be declared before the repository and outlive it.
    QStringList guideAddresses;
    // The parameters are taken by value, so the coroutine holds its own copies however long it
    // runs. The second function returns no programmes because this test does not look at catch-up.
    HttpPlaylistCatalogRepository::Guides guides{
        [&](QString, QString address, HttpHeaders, GuideSyncScope) -> QCoro::Task<void> {
            guideAddresses.append(address);
            co_return;
        },
        [](QString, CatchupWindows) -> QCoro::Task<QList<EpgProgram>> { co_return QList<EpgProgram>{}; }};
    // The repository receives a pointer to the fixture's client, so account profiles run through
    // the same scripted panel and timers as in the other tests.
    HttpPlaylistCatalogRepository repository(f.http, guides, &f.client);

    EXPECT_EQ(f.run(repository.loadChannels(f.account())).size(), 3);
    // The factor turns seconds into microseconds, as in the expiry test.
    EXPECT_EQ(f.run(repository.loadExpiration(f.account())), std::optional<Instant>(Instant(1000000000) * 1000000));
    // Awaited directly because run keeps its result in an optional, which cannot hold void. No
    // retry timers are fired on this path.
    await(repository.refreshGuide(f.account()));
    // The guide address is worked out from the account's link, since the profile names none, and
    // the password is encoded as in the other queries.
    EXPECT_EQ(guideAddresses, QStringList{f.api("xmltv.php?username=u&password=p%2B1")});

    // A plain playlist link carries no username or password, so there is no account to ask.
    SourceProfile m3u;
    m3u.id = QStringLiteral("m3u");
    m3u.playlistUrl = f.provider.origin() + QStringLiteral("/list.m3u");
    // Both calls must come back empty without an error, so callers can ask them of either kind of
    // source.
    EXPECT_FALSE(f.run(repository.loadExpiration(m3u)));
    EXPECT_FALSE(f.run(repository.loadMediaDetails(m3u, MediaItem{})));
}
