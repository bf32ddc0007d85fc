// Guide snapshots on disk and the guide sync against a loopback guide server.
#include "guide_test_times.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "features/epg/data/epg_sync_service.h"
#include "features/epg/data/guide_snapshot_database.h"
#include "features/channels/domain/channel_id_normalizer.h"
#include "features/epg/domain/epg_timeline.h"
#include "ports/errors.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/xmltv_fixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestro {
namespace {

using testing::await;
using testing::LoopbackServer;
using testing::ScriptedResponse;
using testing::XmltvFixtureOptions;

using guide_test::kDay;
using guide_test::kHour;
const QString kFailed = QStringLiteral("Programme guide synchronization failed");

QByteArray guideAt(std::int64_t firstStart, int channels = 3, int programmes = 20, int minutes = 600)
{
    return testing::xmltvFixture(XmltvFixtureOptions{.channels = channels,
                                                  .programmesPerChannel = programmes,
                                                  .firstStartMillis = firstStart,
                                                  .programmeMinutes = minutes});
}

ScriptedResponse xml(const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    ScriptedResponse r = ScriptedResponse::text(body, 200, "application/xml");
    r.headers = std::move(headers);
    return r;
}

class GuideSyncTest : public ::testing::Test {
protected:
    GuideSyncTest() { reset({}); }

    void reset(GuideSyncOptions options)
    {
        service = std::make_unique<EpgSyncService>(
            clock,
            [this]() -> QCoro::Task<void> {
                ++beforeSyncCalls;
                busyDuringBeforeSync = EpgSyncService::busy();
                co_return;
            },
            EpgSyncService::Settings{.supportFolder = dir.path(), .download = options});
    }

    std::int64_t now() const { return clock.nowMillis(); }

    void sync(const QString &key, const QString &path = QStringLiteral("/guide.xml"),
              GuideRequestHeaders headers = {})
    {
        await(service->sync(key, server.url(path), std::move(headers)));
    }

    // The message of the state error a sync ends with (empty when it succeeds).
    QString syncFailure(const QString &key, const QString &address)
    {
        try {
            await(service->sync(key, address, {}));
        } catch (const StateError &error) {
            return error.message();
        }
        return {};
    }

    QList<EpgProgram> read(const QString &key) { return await(service->readSnapshot(key)); }

    QStringList titles(const QString &key)
    {
        QStringList out;
        for (const EpgProgram &p : read(key))
            out << p.title();
        return out;
    }

    struct State {
        std::optional<std::int64_t> attempted;
        std::optional<QString> etag;
        std::optional<QString> modified;
        bool valid;
        int stagedTables;
    };
    State state(const QString &key)
    {
        SqliteConnection db = GuideSnapshotDatabase::open(service->snapshotPath(key));
        SqliteStatement s = db.prepare(QStringLiteral("SELECT attempted,etag,modified,valid FROM state WHERE id=1"));
        EXPECT_TRUE(s.step());
        State out{s.columnOptionalInt64(0), s.columnOptionalText(1), s.columnOptionalText(2), s.columnInt64(3) == 1, 0};
        SqliteStatement staged =
            db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'staged_%'"));
        staged.step();
        out.stagedTables = static_cast<int>(staged.columnInt64(0));
        return out;
    }

    testing::TempDir dir;
    testing::FakeClock clock{1'704'067'200'000'000}; // 2024-01-01 00:00 UTC
    LoopbackServer server;
    std::unique_ptr<EpgSyncService> service;
    int beforeSyncCalls = 0;
    bool busyDuringBeforeSync = false;
};

TEST_F(GuideSyncTest, SnapshotFilesAreNamedByTheDigestOfTheKey)
{
    const QString a = service->snapshotPath(QStringLiteral("abc"));
    EXPECT_EQ(a, dir.path() + "/epg-sql-v1/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.sqlite");
    EXPECT_TRUE(QFileInfo(dir.path() + "/epg-sql-v1").isDir());
    EXPECT_EQ(service->snapshotPath(QStringLiteral("abc")), a);
    const QString b = service->snapshotPath(QStringLiteral("http://user:secret@host/xmltv.php|ua"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(b.contains(QStringLiteral("secret")));
}

TEST_F(GuideSyncTest, OpeningAnOldSnapshotMakesANeverCompletedDownloadDue)
{
    for (const bool valid : {false, true}) {
        const QString path = service->snapshotPath(valid ? QStringLiteral("valid") : QStringLiteral("never"));
        {
            SqliteConnection db = SqliteConnection::open(path);
            db.exec(QStringLiteral("CREATE TABLE state (id INTEGER PRIMARY KEY CHECK(id=1), attempted INTEGER, etag TEXT, "
                                   "modified TEXT, valid INTEGER NOT NULL DEFAULT 0)"));
            db.prepare(QStringLiteral("INSERT INTO state VALUES(1,?,NULL,NULL,?)"))
                .bind(1, now() - kHour)
                .bind(2, valid ? 1 : 0)
                .execute();
        }
        EXPECT_EQ(GuideSnapshotDatabase::isDue(path, now()), !valid) << valid;
        SqliteConnection db = GuideSnapshotDatabase::open(path);
        SqliteStatement version = db.prepare(QStringLiteral("PRAGMA user_version"));
        version.step();
        EXPECT_EQ(version.columnInt64(0), 1);
    }
    // Once upgraded, an attempt that has not completed keeps its time.
    const QString path = service->snapshotPath(QStringLiteral("never"));
    GuideSnapshotDatabase::open(path).prepare(QStringLiteral("UPDATE state SET attempted=?")).bind(1, now()).execute();
    EXPECT_FALSE(GuideSnapshotDatabase::isDue(path, now()));
}

TEST_F(GuideSyncTest, ReadsProgrammesThatHaveNotEndedInStartAndChannelOrder)
{
    const QString key = QStringLiteral("read");
    {
        SqliteConnection db = GuideSnapshotDatabase::open(service->snapshotPath(key));
        const std::int64_t t = now();
        struct Row {
            const char *channel;
            std::int64_t starts, ends;
            const char *title;
            const char *catchup;
        };
        const Row rows[] = {
            {"b.tv", t + 2 * kHour, t + 3 * kHour, "b later", nullptr},
            {"a.tv", t - kHour, t, "ended now", nullptr},
            {"a.tv", t - kHour + 1, t + 1, "ends a millisecond later", "77"},
            {"b.tv", t, t + kHour, "b first", nullptr},
            {"B.TV", t, t + kHour, "upper case id first", nullptr},
            {"orphan", t + kHour, t + 2 * kHour, "no channel row", nullptr},
        };
        for (const Row &r : rows) {
            db.prepare(QStringLiteral("INSERT INTO programs VALUES(?,?,?,?,?)"))
                .bind(1, QString::fromUtf8(r.channel))
                .bind(2, r.starts)
                .bind(3, r.ends)
                .bind(4, QString::fromUtf8(r.title))
                .bind(5, r.catchup ? std::optional<QString>(QString::fromUtf8(r.catchup)) : std::nullopt)
                .execute();
        }
        db.exec(QStringLiteral("INSERT INTO channels VALUES('b.tv','[\"B One\",\"B \\\"1\\\"\"]'), ('a.tv','[]')"));
    }
    const QList<EpgProgram> programmes = read(key);
    QStringList order;
    for (const EpgProgram &p : programmes)
        order << p.title();
    EXPECT_EQ(order, (QStringList{"ends a millisecond later", "upper case id first", "b first", "no channel row",
                                  "b later"}));
    EXPECT_EQ(programmes[0].channelId(), QStringLiteral("a-tv"));
    EXPECT_EQ(programmes[0].start(), (now() - kHour + 1) * 1000);
    EXPECT_EQ(programmes[0].end(), (now() + 1) * 1000);
    EXPECT_EQ(programmes[0].catchupId(), QStringLiteral("77"));
    EXPECT_EQ(programmes[1].catchupId(), std::nullopt);
    EXPECT_EQ(programmes[2].channelNames(), (QStringList{"B One", "B \"1\""}));
    EXPECT_EQ(programmes[2].channelNames().constData(), programmes[4].channelNames().constData()); // one list
    EXPECT_TRUE(programmes[1].channelNames().isEmpty());
    EXPECT_TRUE(programmes[3].channelNames().isEmpty());

    // A snapshot never filled reads as no programmes; broken names fail the read.
    EXPECT_TRUE(read(QStringLiteral("empty")).isEmpty());
    GuideSnapshotDatabase::open(service->snapshotPath(key)).exec(QStringLiteral("UPDATE channels SET names='[1'"));
    EXPECT_THROW(read(key), FormatError);
}

TEST_F(GuideSyncTest, DownloadsPlainAndGzipGuidesWithTheProviderHeaders)
{
    const QByteArray body = guideAt(now() - kHour, 3, 20);
    server.route("GET", "/guide.xml", xml(body, {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}));
    server.route("GET", "/guide.xml.gz", ScriptedResponse::text(testing::gzipBytes(body), 200, "application/gzip"));
    server.route("GET", "/one-byte", ScriptedResponse::text("<", 200));
    // Compressed for the transfer, in small chunks.
    const QByteArray packed = testing::gzipBytes(body);
    ScriptedResponse encoded = xml({}, {{"Content-Encoding", "gzip"}});
    for (qsizetype at = 0; at < packed.size(); at += 512)
        encoded.chunks.append(packed.mid(at, 512));
    server.route("GET", "/encoded.xml", encoded);

    sync(QStringLiteral("plain"), QStringLiteral("/guide.xml"),
         {{"User-Agent", "KestroTest/1"}, {"Referer", "http://ref.example/"}, {"X-Bad", "a\r\nInjected: 1"}});
    sync(QStringLiteral("gzip"), QStringLiteral("/guide.xml.gz"));
    sync(QStringLiteral("encoded"), QStringLiteral("/encoded.xml"));

    const QList<EpgProgram> plain = read(QStringLiteral("plain"));
    ASSERT_EQ(plain.size(), 60);
    EXPECT_EQ(plain.front().title(), testing::xmltvFixtureTitle(0, 0) + " & more");
    EXPECT_EQ(plain.front().channelNames(), (QStringList{"Channel 0", "Channel 0 Alt 1"}));
    EXPECT_EQ(plain.front().catchupId(), QStringLiteral("0-0"));
    EXPECT_EQ(titles(QStringLiteral("gzip")), titles(QStringLiteral("plain")));
    EXPECT_EQ(titles(QStringLiteral("encoded")), titles(QStringLiteral("plain")));

    const auto request = server.requestsTo("/guide.xml").front();
    EXPECT_EQ(request.header("User-Agent"), "KestroTest/1");
    EXPECT_EQ(request.header("Referer"), "http://ref.example/");
    EXPECT_EQ(request.header("X-Bad"), "aInjected: 1");
    EXPECT_FALSE(request.hasHeader("Injected"));
    EXPECT_FALSE(request.hasHeader("If-None-Match"));

    const State s = state(QStringLiteral("plain"));
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.attempted, now());
    EXPECT_EQ(s.etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(s.modified, QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT"));
    EXPECT_EQ(s.stagedTables, 0);
    EXPECT_FALSE(state(QStringLiteral("gzip")).etag.has_value());

    // One byte is passed through as text: not a guide.
    EXPECT_EQ(syncFailure(QStringLiteral("byte"), server.url("/one-byte")), kFailed);
}

TEST_F(GuideSyncTest, DownloadsOncePerDayAndKeepsTheSnapshotOnNotModified)
{
    const QString key = QStringLiteral("daily");
    server.route("GET", "/guide.xml", xml(guideAt(now() - kHour), {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}));
    sync(key);
    const QStringList before = titles(key);
    ASSERT_FALSE(before.isEmpty());

    clock.advanceMillis(23 * kHour);
    sync(key);
    EXPECT_EQ(server.requestCount(), 1);

    clock.advanceMillis(kHour);
    ScriptedResponse notModified = ScriptedResponse::text("", 304);
    notModified.headers = {{"ETag", "\"v2\""}};
    server.route("GET", "/guide.xml", notModified);
    sync(key);
    ASSERT_EQ(server.requestCount(), 2);
    const auto conditional = server.requests().last();
    EXPECT_EQ(conditional.header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(conditional.header("If-Modified-Since"), "Mon, 01 Jan 2024 00:00:00 GMT");
    const State s = state(key);
    EXPECT_EQ(s.etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(s.attempted, now());
    EXPECT_TRUE(s.valid);
    // Untouched apart from what ended in the meantime.
    EXPECT_EQ(titles(key).size(), before.size() - 3 * 2); // three channels, two ten-hour programmes ended
    EXPECT_EQ(beforeSyncCalls, 2);
    EXPECT_TRUE(busyDuringBeforeSync);

    // A 304 without anything committed before cannot be used.
    EXPECT_EQ(syncFailure(QStringLiteral("fresh"), server.url("/guide.xml")), kFailed);
    EXPECT_FALSE(state(QStringLiteral("fresh")).valid);
}

TEST_F(GuideSyncTest, AFailedDownloadKeepsTheStoredProgrammes)
{
    const QByteArray good = guideAt(now() - kHour);
    const QByteArray next = guideAt(now() + kDay);
    QByteArray badUtf8 = next;
    badUtf8.replace("Show 3 of", "Sh\xF8w 3 of");
    QByteArray deepButCut = next.left(next.size() - 8);
    ScriptedResponse cutConnection = xml(next);
    cutConnection.cutAfter = next.size() / 2;
    ScriptedResponse dropped = xml(next);
    dropped.dropAfterHead = true;
    const QByteArray gz = testing::gzipBytes(next);
    // Compressed for the transfer and cut: at half with its length, and chunked with the whole guide
    // but the last bytes of the compressed stream missing.
    ScriptedResponse encodedCut = xml(gz, {{"Content-Encoding", "gzip"}});
    encodedCut.cutAfter = gz.size() / 2;
    ScriptedResponse encodedUnended = xml({}, {{"Content-Encoding", "gzip"}});
    for (qsizetype at = 0; at < gz.size(); at += 1024)
        encodedUnended.chunks.append(gz.mid(at, 1024));
    encodedUnended.cutAfter = gz.size() - 4;
    struct Case {
        const char *name;
        ScriptedResponse response;
    };
    const Case cases[] = {
        {"server error", ScriptedResponse::text("oops", 500)},
        {"not found", ScriptedResponse::text("<tv></tv>", 404)},
        {"not xmltv", xml("<html><body><tv/></body></html>")},
        {"incomplete guide", xml(deepButCut)},
        {"connection cut", cutConnection},
        {"no body", dropped},
        {"bad utf-8", xml(badUtf8)},
        {"gzip cut", ScriptedResponse::text(gz.left(gz.size() - 100), 200, "application/gzip")},
        {"junk after the guide", xml(next + "<tv/>")},
        {"compressed transfer cut", encodedCut},
        {"compressed transfer without its end", encodedUnended},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString key = QStringLiteral("case%1").arg(++n);
        server.route("GET", "/guide.xml", xml(good, {{"ETag", "\"good\""}}));
        sync(key);
        clock.advanceMillis(kDay);
        const QStringList before = titles(key);
        server.route("GET", "/guide.xml", c.response);
        EXPECT_EQ(syncFailure(key, server.url("/guide.xml")), kFailed) << c.name;
        EXPECT_EQ(titles(key).join(u'|'), before.join(u'|')) << c.name;
        const State s = state(key);
        EXPECT_TRUE(s.valid) << c.name;
        EXPECT_EQ(s.etag, QStringLiteral("\"good\"")) << c.name;
        EXPECT_EQ(s.attempted, now()) << c.name; // not retried before a day has passed
        EXPECT_EQ(s.stagedTables, 0) << c.name;
        clock.advanceMillis(-kDay);
    }
    EXPECT_FALSE(EpgSyncService::busy());
}

TEST_F(GuideSyncTest, MergesANewGuideIntoTheSnapshot)
{
    const QString key = QStringLiteral("merge");
    const QByteArray first = "<tv><channel id=\"a\"><display-name>A</display-name></channel>"
                             "<channel id=\"gone\"><display-name>Gone</display-name></channel>"
                             "<programme channel=\"a\" start=\"20240101000000 +0000\" stop=\"20240101060000 +0000\"><title>Night</title></programme>"
                             "<programme channel=\"a\" start=\"20240101060000 +0000\" stop=\"20240102060000 +0000\"><title>Old title</title></programme>"
                             "<programme channel=\"a\" start=\"20240102060000 +0000\" stop=\"20240102070000 +0000\"><title>Withdrawn</title></programme>"
                             "</tv>";
    server.route("GET", "/guide.xml", xml(first));
    sync(key);
    clock.advanceMillis(kDay);
    const QByteArray second = "<tv><channel id=\"a\"><display-name>A renamed</display-name></channel>"
                              "<programme channel=\"a\" start=\"20240101060000 +0000\" stop=\"20240102080000 +0000\" catchup-id=\"9\"><title>New title</title></programme>"
                              "<programme channel=\"a\" start=\"20240102080000 +0000\" stop=\"20240102090000 +0000\"><title>Added</title></programme>"
                              "</tv>";
    server.route("GET", "/guide.xml", xml(second));
    sync(key);
    const QList<EpgProgram> programmes = read(key);
    QStringList seen;
    for (const EpgProgram &p : programmes)
        seen << p.title();
    // The moved programme is updated in place; one the provider withdrew stays until it ends.
    EXPECT_EQ(seen, (QStringList{"New title", "Withdrawn", "Added"}));
    EXPECT_EQ(programmes[0].catchupId(), QStringLiteral("9"));
    EXPECT_EQ(programmes[0].end(), 1704182400000LL * 1000);
    EXPECT_EQ(programmes[0].channelNames(), QStringList{"A renamed"});
    SqliteConnection db = GuideSnapshotDatabase::open(service->snapshotPath(key));
    SqliteStatement channels = db.prepare(QStringLiteral("SELECT group_concat(id) FROM channels"));
    channels.step();
    EXPECT_EQ(channels.columnText(0), QStringLiteral("a"));
}

TEST_F(GuideSyncTest, ConcurrentCallsForOneGuideShareOneDownload)
{
    ScriptedResponse slow = xml(guideAt(now()));
    slow.delay = std::chrono::milliseconds(200);
    server.route("GET", "/guide.xml", slow);
    QSignalSpy busy(&EpgSyncService::activity(), &EpgSyncActivity::busyChanged);

    auto first = service->sync(QStringLiteral("shared"), server.url("/guide.xml"), {});
    auto second = service->sync(QStringLiteral("shared"), server.url("/guide.xml"), {});
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(beforeSyncCalls, 1);
    ASSERT_EQ(busy.size(), 2);
    EXPECT_EQ(busy[0][0].toBool(), true);
    EXPECT_EQ(busy[1][0].toBool(), false);

    // A failure reaches every caller of the shared run, and the next call starts a new one.
    clock.advanceMillis(kDay);
    server.route("GET", "/guide.xml", ScriptedResponse::text("down", 503));
    auto a = service->sync(QStringLiteral("shared"), server.url("/guide.xml"), {});
    auto b = service->sync(QStringLiteral("shared"), server.url("/guide.xml"), {});
    EXPECT_THROW(await(std::move(a)), StateError);
    EXPECT_THROW(await(std::move(b)), StateError);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(EpgSyncService::busy());
}

TEST_F(GuideSyncTest, AReaderSeesTheOldProgrammesWhileASyncWrites)
{
    const QString key = QStringLiteral("live");
    server.route("GET", "/guide.xml", xml(guideAt(now() - kHour, 2, 10)));
    sync(key);
    clock.advanceMillis(kDay);
    const QString old = titles(key).join(u'|');

    // Many rows arrive slowly, so the staged batches commit while the reader runs.
    const QByteArray body = guideAt(now(), 40, 100, 30).replace(" &amp; more", " (new)");
    ScriptedResponse slow = xml({});
    for (qsizetype i = 0; i < body.size(); i += 16384)
        slow.chunks << body.mid(i, 16384);
    slow.chunkDelay = std::chrono::milliseconds(40);
    server.route("GET", "/guide.xml", slow);
    auto running = service->sync(key, server.url("/guide.xml"), {});
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(testing::waitUntil([] { return EpgSyncService::busy(); }));
    EXPECT_EQ(titles(key).join(u'|'), old);
    EXPECT_TRUE(EpgSyncService::busy()); // the sync was still writing
    // The body alone takes a few seconds to trickle in; a loaded machine stretches the staging, so the
    // bound is generous (it only limits how long a hung sync can hold the suite).
    await(std::move(running), std::chrono::seconds(120));
    int fresh = 0;
    for (const QString &t : titles(key))
        fresh += t.endsWith(QStringLiteral("(new)")) ? 1 : 0;
    EXPECT_EQ(fresh, 4000);
}

TEST_F(GuideSyncTest, ARunCutShortIsDueAgainAndTheUsersRefreshAsksAtOnce)
{
    // The guide is held back until the test lets it go: meanwhile the run is "killed" as far as the
    // file shows, and another run on the same snapshot (another process) finds it downloading.
    const QString key = QStringLiteral("interrupted");
    const QByteArray body = guideAt(now() - kHour);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.route("GET", "/guide.xml", [&body, released](const testing::RecordedRequest &) {
        released.wait();
        return xml(body);
    });
    auto running = service->sync(key, server.url("/guide.xml"), {});
    ASSERT_TRUE(server.waitForRequests(1));
    const QString path = service->snapshotPath(key);
    EXPECT_TRUE(GuideSnapshotDatabase::isDue(path, now())) << "a start now would ask for the guide again";
    EXPECT_FALSE(state(key).attempted.has_value());
    EXPECT_EQ(syncGuideSnapshot(path, server.url("/guide.xml"), {}, now()).outcome, GuideSyncReport::Outcome::Skipped);
    EXPECT_EQ(server.requestCount(), 1) << "the snapshot is being downloaded: the other run leaves it";
    release.set_value();
    await(std::move(running));
    EXPECT_EQ(state(key).attempted, now());
    EXPECT_FALSE(titles(key).isEmpty());

    // An hour later the daily turn has not come, but the user's refresh asks (conditionally).
    clock.advanceMillis(kHour);
    server.route("GET", "/guide.xml", xml(body, {{"ETag", "\"v1\""}}));
    sync(key);
    EXPECT_EQ(server.requestCount(), 1);
    GuideSyncScope forced;
    forced.force = true;
    await(service->sync(key, server.url("/guide.xml"), {}, forced));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(state(key).attempted, now());
    EXPECT_EQ(state(key).etag, QStringLiteral("\"v1\""));
}

TEST_F(GuideSyncTest, TheEndedProgrammesOfCatchupChannelsStayForTheirArchiveDays)
{
    // Two channels, an hour a programme from 40 hours ago to 10 hours ahead; "arch" replays three days
    // (under another spelling of its id), "short" one day, "plain" nothing.
    const auto guide = [](std::int64_t from) {
        QByteArray xml = "<tv>";
        for (const char *channel : {"Arch.One", "short", "plain"})
            for (int h = -40; h < 10; ++h)
                xml += "<programme channel=\"" + QByteArray(channel) + "\" start=\"" + testing::xmltvTime(from + h * kHour)
                       + "\" stop=\"" + testing::xmltvTime(from + (h + 1) * kHour) + "\"><title>" + QByteArray(channel) + " "
                       + QByteArray::number(h) + "</title></programme>";
        return xml + "</tv>";
    };
    GuideSyncScope scope;
    scope.catchup.add(QStringLiteral("arch-one"), 3);
    scope.catchup.add(QStringLiteral("short"), 1);
    const QString key = QStringLiteral("catchup");
    server.route("GET", "/guide.xml", xml(guide(now())));
    await(service->sync(key, server.url("/guide.xml"), {}, scope));

    const auto counts = [&](const CatchupWindows &windows) {
        QHash<QString, int> ended, all;
        for (const EpgProgram &p : await(service->readSnapshot(key, windows))) {
            ++all[p.channelId()];
            if (p.end() <= now() * 1000)
                ++ended[p.channelId()];
        }
        return std::pair{ended, all};
    };
    auto [ended, all] = counts(scope.catchup);
    EXPECT_EQ(ended.value(QStringLiteral("arch-one")), 40) << "all 40 past hours are inside three days";
    EXPECT_EQ(ended.value(QStringLiteral("short")), 24);
    EXPECT_EQ(ended.value(QStringLiteral("plain")), 0);
    EXPECT_EQ(all.value(QStringLiteral("plain")), 10);
    // A reader without windows sees only what has not ended.
    EXPECT_EQ(counts({}).first.size(), 0);

    // A day later the next sync keeps what is still inside each window, before and after the new
    // guide is merged (this one starts a day later).
    clock.advanceMillis(kDay);
    server.route("GET", "/guide.xml", ScriptedResponse::text("down", 503));
    EXPECT_THROW(await(service->sync(key, server.url("/guide.xml"), {}, scope)), StateError);
    std::tie(ended, all) = counts(scope.catchup);
    EXPECT_EQ(ended.value(QStringLiteral("arch-one")), 50) << "40 + the 10 that ended since, all within 72 hours";
    EXPECT_EQ(ended.value(QStringLiteral("short")), 10) << "the last day: the 10 hours that ended since the first sync";
    EXPECT_EQ(all.value(QStringLiteral("plain")), 0);
    {
        SqliteConnection db = GuideSnapshotDatabase::open(service->snapshotPath(key));
        SqliteStatement stored = db.prepare(QStringLiteral("SELECT count(*) FROM programs WHERE channel='plain'"));
        stored.step();
        EXPECT_EQ(stored.columnInt64(0), 0) << "ended programmes of channels without catch-up are deleted";
    }
    clock.advanceMillis(kDay);
    server.route("GET", "/guide.xml", xml(guide(now())));
    await(service->sync(key, server.url("/guide.xml"), {}, scope));
    std::tie(ended, all) = counts(scope.catchup);
    EXPECT_EQ(ended.value(QStringLiteral("arch-one")), 72);
    EXPECT_EQ(ended.value(QStringLiteral("short")), 24);
    EXPECT_EQ(all.value(QStringLiteral("plain")), 10);
}

// A playlist channel without a guide id (or with another one) finds its guide channel by display
// name, as the timeline does: the ended programmes of that guide channel stay for its replay days,
// through the sync, the read and the next sync. A name two guide channels share finds neither.
TEST_F(GuideSyncTest, CatchupChannelsFoundByNameKeepTheirEndedProgrammes)
{
    const auto guide = [](std::int64_t from) {
        QByteArray xml = "<tv><channel id=\"nova.fr\"><display-name>Nova News</display-name></channel>"
                         "<channel id=\"twin.a\"><display-name>Twin</display-name></channel>"
                         "<channel id=\"twin.b\"><display-name>Twin</display-name></channel>";
        for (const char *channel : {"nova.fr", "twin.a", "twin.b"})
            for (int h = -10; h < 5; ++h)
                xml += "<programme channel=\"" + QByteArray(channel) + "\" start=\"" + testing::xmltvTime(from + h * kHour)
                       + "\" stop=\"" + testing::xmltvTime(from + (h + 1) * kHour) + "\"><title>" + QByteArray(channel)
                       + "</title></programme>";
        return xml + "</tv>";
    };
    const auto channel = [](const char *name, const char *tvgId) {
        Channel c;
        c.id = QStringLiteral("m3u_") + QString::fromUtf8(name);
        c.name = QString::fromUtf8(name);
        c.originalId = QString::fromUtf8(tvgId ? tvgId : name);
        c.normalizedId = normalizeChannelId(c.originalId);
        c.catchup = CatchupConfig(QStringLiteral("default"), 2, QStringLiteral("http://r/{utc}.ts"), 0);
        return c;
    };
    const QList<Channel> channels{channel("Nova News", "unknown.id"), channel("Twin", nullptr)};
    GuideSyncScope scope;
    scope.catchup = CatchupWindows::fromChannels(channels);
    const QString key = QStringLiteral("by-name");
    server.route("GET", "/guide.xml", xml(guide(now())));
    await(service->sync(key, server.url("/guide.xml"), {}, scope));

    const auto endedOf = [&](const CatchupWindows &windows) {
        QHash<QString, int> ended;
        const QList<EpgProgram> programmes = await(service->readSnapshot(key, windows));
        for (const EpgProgram &p : programmes)
            ended[p.channelId()] += p.end() <= now() * 1000 ? 1 : 0;
        // What the timeline then offers the channel: the ended programmes of its guide channel.
        EpgTimeline timeline = EpgTimeline::fromPrograms(programmes);
        ended[QStringLiteral("timeline")] = int(timeline.programsForChannel(channels[0], (now() - kDay) * 1000).size());
        return ended;
    };
    QHash<QString, int> ended = endedOf(scope.catchup);
    EXPECT_EQ(ended.value(normalizeChannelId(QStringLiteral("nova.fr"))), 10);
    EXPECT_EQ(ended.value(normalizeChannelId(QStringLiteral("twin.a"))), 0);
    EXPECT_EQ(ended.value(normalizeChannelId(QStringLiteral("twin.b"))), 0);
    EXPECT_EQ(ended.value(QStringLiteral("timeline")), 15);

    // A day later the next sync (its download fails) keeps what is still inside the two days.
    clock.advanceMillis(kDay);
    server.route("GET", "/guide.xml", ScriptedResponse::text("down", 503));
    EXPECT_THROW(await(service->sync(key, server.url("/guide.xml"), {}, scope)), StateError);
    ended = endedOf(scope.catchup);
    EXPECT_EQ(ended.value(normalizeChannelId(QStringLiteral("nova.fr"))), 15);
    EXPECT_EQ(ended.value(normalizeChannelId(QStringLiteral("twin.a"))), 0);
}

TEST_F(GuideSyncTest, SilentServersTimeOut)
{
    GuideSyncOptions options;
    options.timeouts.head = std::chrono::milliseconds(100);
    options.timeouts.silence = std::chrono::milliseconds(100);
    reset(options);
    ScriptedResponse noHead = xml(guideAt(now()));
    noHead.delay = std::chrono::milliseconds(600);
    server.route("GET", "/slow-head", noHead);
    ScriptedResponse stalls = xml({});
    stalls.chunks = {"<tv>", "<channel id=\"a\"/>", "</tv>"};
    stalls.chunkDelay = std::chrono::milliseconds(600);
    server.route("GET", "/stalls", stalls);
    EXPECT_EQ(syncFailure(QStringLiteral("a"), server.url("/slow-head")), kFailed);
    EXPECT_EQ(syncFailure(QStringLiteral("b"), server.url("/stalls")), kFailed);

    // A body that keeps arriving after the deadline is abandoned too.
    options.timeouts.silence = std::chrono::seconds(5);
    options.timeouts.body = std::chrono::milliseconds(100);
    reset(options);
    ScriptedResponse trickle = xml({});
    for (int i = 0; i < 20; ++i)
        trickle.chunks << "<!-- still coming -->";
    trickle.chunks.prepend("<tv>");
    trickle.chunks.append("</tv>");
    trickle.chunkDelay = std::chrono::milliseconds(30);
    server.route("GET", "/trickle", trickle);
    EXPECT_EQ(syncFailure(QStringLiteral("c"), server.url("/trickle")), kFailed);
}

TEST_F(GuideSyncTest, OnlyHttpAddressesWithAHostAreRequested)
{
    const testing::TempDir other;
    const QString local = other.write(QStringLiteral("guide.xml"), guideAt(now()));
    for (const QString &address : {QUrl::fromLocalFile(local).toString(), QStringLiteral("ftp://127.0.0.1/guide.xml"),
                                   QStringLiteral("data:text/xml,<tv/>"), QStringLiteral("http:///guide.xml"),
                                   QStringLiteral("not an address")}) {
        EXPECT_EQ(syncFailure(address, address), kFailed) << address.toStdString();
        EXPECT_TRUE(read(address).isEmpty());
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(GuideSyncTest, ABodyBeyondTheBudgetFails)
{
    GuideSyncOptions options;
    options.budget.maxRawBytes = 10000;
    reset(options);
    server.route("GET", "/guide.xml", xml(guideAt(now(), 10, 50)));
    EXPECT_EQ(syncFailure(QStringLiteral("big"), server.url("/guide.xml")), kFailed);
    EXPECT_TRUE(read(QStringLiteral("big")).isEmpty());
}

} // namespace
} // namespace kestro
