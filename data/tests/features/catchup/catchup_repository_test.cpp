#include "features/catchup/data/catchup_repository.h"

#include "core/network/http_client.h"
#include "core/network/http_error.h"
#include "features/catchup/domain/catchup_playback.h"
#include "features/channels/domain/channel_id_normalizer.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/xtream_stand_in.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::ScriptedResponse;
using kestro::testing::XtreamStandIn;

namespace {

Channel channelAt(const QString &streamUrl, std::optional<QString> catchupSource = std::nullopt)
{
    Channel channel;
    channel.id = QStringLiteral("1234");
    channel.originalId = QStringLiteral("News.One");
    channel.name = QStringLiteral("News One");
    channel.streamUrl = streamUrl;
    channel.catchup = CatchupConfig(QStringLiteral("xc"), 3, std::move(catchupSource), 0);
    return channel;
}

QJsonObject listing(qint64 start, qint64 stop, const QString &title, QJsonObject extra = {})
{
    extra.insert("start_timestamp", QString::number(start));
    extra.insert("stop_timestamp", stop);
    extra.insert("title", title);
    return extra;
}

} // namespace

TEST(CatchupRepository, AsksTheAccountBehindTheLiveAddress)
{
    XtreamStandIn provider("/panel");
    provider.reply("get_simple_data_table",
                   ScriptedResponse::text(QJsonDocument(QJsonObject{{"epg_listings", QJsonArray{listing(1709668800, 1709672400, "TmV3cw==",
                                                                         {{"id", 77}, {"start", "2024-03-05 21:00:00"}})}}})
                                              .toJson(),
                                          200, "text/html"));
    HttpClient http{HttpClientConfig{}};
    CatchupRepository repository(http);
    SourceProfile profile;
    profile.userAgent = QStringLiteral("KestroTest/1");
    profile.origin = QStringLiteral(" ");

    // The catch-up source wins over the stream address.
    const Channel channel = channelAt(QStringLiteral("http://elsewhere.invalid/x.m3u8"),
                                      provider.origin() + QStringLiteral("/panel/live/us%20er/p%2B1/1234.ts"));
    const QList<EpgProgram> archive = await(repository.loadXtreamArchive(profile, channel));
    ASSERT_EQ(archive.size(), 1);
    EXPECT_EQ(archive[0].title(), "News");
    EXPECT_EQ(archive[0].channelId(), normalizeChannelId(QStringLiteral("News.One")));
    EXPECT_EQ(archive[0].start(), Instant(1709668800) * 1000000);
    EXPECT_EQ(archive[0].end(), Instant(1709672400) * 1000000);
    EXPECT_EQ(archive[0].catchupId(), "77");
    EXPECT_EQ(archive[0].startText(), "2024-03-05 21:00:00");

    const auto requests = provider.apiRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target,
              "/panel/player_api.php?username=us%20er&password=p%2B1&action=get_simple_data_table&stream_id=1234");
    EXPECT_EQ(requests[0].header("User-Agent"), "KestroTest/1");
    EXPECT_FALSE(requests[0].hasHeader("Origin"));

    // The provider's start text replays on the provider's clock.
    kestro::testing::FakeClock clock;
    clock.setMicros(Instant(1709700000) * 1000000);
    EXPECT_EQ(CatchupPlayback::url(channel, archive[0], clock),
              provider.origin() + QStringLiteral("/panel/timeshift/us%20er/p%2B1/60/2024-03-05:21-00/1234.ts"));
}

TEST(CatchupRepository, AddressesWithoutALivePathAskNothing)
{
    XtreamStandIn provider;
    HttpClient http{HttpClientConfig{}};
    CatchupRepository repository(http);
    for (const QString &path : {QStringLiteral("/movie/u/p/1.ts"), QStringLiteral("/live/u/1.ts"),
                               QStringLiteral("/live/u/p/1/extra.ts")}) {
        Channel channel = channelAt(provider.origin() + path);
        channel.catchup.reset();
        EXPECT_TRUE(await(repository.loadXtreamArchive({}, channel)).isEmpty()) << path.toStdString();
    }
    EXPECT_TRUE(provider.apiRequests().isEmpty());
}

TEST(CatchupRepository, FailuresOfTheRequest)
{
    XtreamStandIn provider;
    HttpClient http{HttpClientConfig{}};
    CatchupRepository repository(http);
    const Channel channel = channelAt(provider.origin() + QStringLiteral("/live/u/p/9.m3u8"));

    provider.reply("get_simple_data_table", ScriptedResponse::json(R"({"error":"no"})", 500));
    EXPECT_THROW(await(repository.loadXtreamArchive({}, channel)), HttpError);
    provider.reply("get_simple_data_table", ScriptedResponse::json(R"([{"epg_listings":[]}])"));
    EXPECT_THROW(await(repository.loadXtreamArchive({}, channel)), FormatError);
    provider.reply("get_simple_data_table", ScriptedResponse::text("<html>"));
    EXPECT_THROW(await(repository.loadXtreamArchive({}, channel)), FormatError);
    provider.reply("get_simple_data_table", ScriptedResponse::json(""));
    EXPECT_TRUE(await(repository.loadXtreamArchive({}, channel)).isEmpty());
    EXPECT_EQ(provider.apiRequests().last().queryValue("stream_id"), "9");
}

TEST(CatchupRepository, ListingsAreFilteredDeduplicatedAndNewestFirst)
{
    const Channel channel = channelAt(QStringLiteral("http://srv/live/u/p/1.ts"));
    const QJsonArray listings{
        listing(1000, 2000, "Rmlyc3Q=", {{"has_archive", 1}}),                       // "First"
        listing(3000, 4000, "News", {{"has_archive", "1"}, {"start", "2024-03-05T20:00:00"}}),
        listing(5000, 6000, "dropped", {{"has_archive", 0}}),
        listing(5000, 6000, "dropped too", {{"has_archive", "0"}}),
        listing(7000, 7000, "empty span"),
        listing(9000, 8000, "backwards"),
        QJsonObject{{"start_timestamp", "10000"}, {"end_timestamp", "11000"}, {"has_archive", true}},
        QJsonObject{{"start_timestamp", "x"}, {"stop_timestamp", "13000"}},
        QJsonObject{{"start_timestamp", 14000}, {"stop_timestamp", QJsonValue::Null}, {"end_timestamp", 15000}},
        QJsonValue(42),
        listing(1000, 2000, "w6ljb2xl", {{"id", "second"}}),                        // "école", replaces "First"
        listing(1000, 2500, "wA==", {{"has_archive", QJsonValue::Null}}),            // not UTF-8: kept as written
    };
    const QList<EpgProgram> programmes = CatchupRepository::parseListings(channel, listings);
    QStringList titles;
    for (const EpgProgram &p : programmes)
        titles.append(p.title() + u'@' + QString::number(p.start() / 1000000));
    EXPECT_EQ(titles, (QStringList{"Untitled programme@14000", "Untitled programme@10000", "News@3000", QStringLiteral("école@1000"), "wA==@1000"}));
    EXPECT_EQ(programmes[2].startText(), std::nullopt);
    EXPECT_EQ(programmes[3].catchupId(), "second");
    EXPECT_EQ(programmes[0].end(), Instant(15000) * 1000000); // a null stop time falls back to the end time
    EXPECT_EQ(programmes[1].end(), Instant(11000) * 1000000);
    EXPECT_TRUE(CatchupRepository::parseListings(channel, QJsonObject{}).isEmpty());
}
