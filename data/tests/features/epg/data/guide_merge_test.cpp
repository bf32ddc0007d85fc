// The final merge of a guide sync: building the end-time index after the rows must leave exactly the
// snapshot that updating it row by row leaves, and a slow disk must not hold up the download.
#include "guide_test_times.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "features/epg/data/guide_snapshot_database.h"
#include "features/epg/data/guide_sync_worker.h"
#include "testing/loopback_server.h"
#include "testing/sync_counting_vfs.h"
#include "testing/temp_dir.h"
#include "testing/xmltv_fixture.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using testing::LoopbackServer;
using testing::ScriptedResponse;
using testing::xmltvTime;

using guide_test::kDay;
using guide_test::kMinute;
using guide_test::kNow;

QByteArray programme(int channel, std::int64_t start, std::int64_t stop, const QByteArray &title,
                     const QByteArray &catchup = {})
{
    QByteArray out = "<programme channel=\"c" + QByteArray::number(channel) + "\" start=\"" + xmltvTime(start)
                     + "\" stop=\"" + xmltvTime(stop) + "\"";
    if (!catchup.isEmpty())
        out += " catchup-id=\"" + catchup + "\"";
    return out + "><title>" + title + "</title></programme>\n";
}

// A guide of `channels` channels whose programmes are `minutes` long; `variant` moves, retitles and
// drops some of them so that a second guide overlaps the first in every way a merge meets.
QByteArray guide(int channels, int perChannel, std::int64_t firstStart, int minutes, int variant)
{
    QByteArray out = "<tv>\n";
    for (int c = variant; c < channels; ++c) {
        out += "<channel id=\"c" + QByteArray::number(c) + "\"><display-name>Channel " + QByteArray::number(c)
               + " v" + QByteArray::number(variant) + "</display-name></channel>\n";
    }
    for (int c = 0; c < channels; ++c) {
        for (int p = 0; p < perChannel; ++p) {
            const std::int64_t start = firstStart + std::int64_t(p) * minutes * kMinute + (c % 3) * kMinute;
            std::int64_t stop = start + minutes * kMinute;
            if (variant && p % 7 == 3)
                continue; // withdrawn: the old row stays until it ends
            if (variant && p % 5 == 1)
                stop += 7 * kMinute; // moved end, same start: updated in place
            const QByteArray title = "T" + QByteArray::number(c) + "-" + QByteArray::number(p) + "-v"
                                     + QByteArray::number(variant);
            out += programme(c, start, stop, title, p % 4 == 0 ? QByteArray::number(p) : QByteArray());
            if (p % 11 == 5) // the same key twice in one guide: the later one wins
                out += programme(c, start, stop + kMinute, title + " again");
        }
    }
    return out + "</tv>\n";
}

// Everything a reader of the snapshot can see, in a fixed order.
QStringList dump(const QString &path)
{
    SqliteConnection db = SqliteConnection::open(path);
    QStringList out;
    const auto rows = [&](const QString &sql) {
        SqliteStatement statement = db.prepare(sql);
        while (statement.step()) {
            QStringList fields;
            for (int i = 0; i < statement.columnCount(); ++i)
                fields << statement.columnOptionalText(i).value_or(QStringLiteral("<null>"));
            out << fields.join(u'|');
        }
        out << QStringLiteral("--");
    };
    rows(QStringLiteral("SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY name"));
    rows(QStringLiteral("SELECT * FROM programs ORDER BY channel,starts"));
    rows(QStringLiteral("SELECT ends,channel,starts FROM programs INDEXED BY programs_end WHERE ends>0"));
    rows(QStringLiteral("SELECT * FROM channels ORDER BY id"));
    rows(QStringLiteral("SELECT etag,modified,valid FROM state"));
    rows(QStringLiteral("PRAGMA integrity_check"));
    rows(QStringLiteral("PRAGMA user_version"));
    return out;
}

QStringList programmes(const QString &path, std::int64_t now)
{
    QStringList out;
    for (const EpgProgram &p : GuideSnapshotDatabase::readPrograms(path, now)) {
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(p.channelId(), p.title())
                   .arg(p.start())
                   .arg(p.end())
                   .arg(p.catchupId().value_or(QStringLiteral("<none>")), p.channelNames().join(u','));
    }
    return out;
}

TEST(GuideMerge, BuildingTheEndIndexAfterTheRowsLeavesTheSameSnapshotAsTheRowByRowMerge)
{
    const testing::TempDir dir;
    LoopbackServer server;
    const QString rebuilt = dir.file(QStringLiteral("rebuilt.sqlite"));
    const QString rowByRow = dir.file(QStringLiteral("row-by-row.sqlite"));
    // The first guide fills an empty snapshot; the second, a day later, merges into a full one
    // (programmes that ended are gone, others are moved, renamed, withdrawn or new).
    const QByteArray first = guide(12, 120, kNow - 6 * 60 * kMinute, 20, 0);
    const QByteArray second = guide(12, 150, kNow + kDay - 3 * 60 * kMinute, 20, 1);
    for (const QString &path : {rebuilt, rowByRow}) {
        GuideSyncOptions options;
        options.endIndexMerge = path == rebuilt ? GuideSnapshotDatabase::EndIndexMerge::Rebuild
                                                : GuideSnapshotDatabase::EndIndexMerge::RowByRow;
        server.route("GET", "/guide.xml", ScriptedResponse::text(first, 200, "application/xml"));
        ASSERT_EQ(syncGuideSnapshot(path, server.url("/guide.xml"), {}, kNow, options).outcome,
                  GuideSyncReport::Outcome::Updated);
        server.route("GET", "/guide.xml", ScriptedResponse::text(second, 200, "application/xml"));
        ASSERT_EQ(syncGuideSnapshot(path, server.url("/guide.xml"), {}, kNow + kDay, options).outcome,
                  GuideSyncReport::Outcome::Updated);
    }
    const QStringList expected = dump(rowByRow);
    ASSERT_GT(expected.size(), 3000);
    EXPECT_EQ(dump(rebuilt), expected);
    const QStringList read = programmes(rowByRow, kNow + kDay);
    ASSERT_GT(read.size(), 1500);
    EXPECT_EQ(programmes(rebuilt, kNow + kDay), read);
}


TEST(GuideSyncDisk, ASlowDiskSyncDoesNotHoldUpTheDownload)
{
    // Each sync that reaches the disk takes 50 ms. The body of a guide must be taken within its
    // deadline (180 s) while it is staged, so for a guide of a million programmes the staging may
    // sync at most 3,600 times in all; syncing once per staged batch of 256 rows would already
    // need 3,900. Measured here on 20,000 programmes and scaled to a million, with a wide margin.
    const testing::TempDir dir;
    LoopbackServer server;
    const int channels = 40;
    const int perChannel = 500;
    const QByteArray body = testing::xmltvFixture(testing::XmltvFixtureOptions{.channels = channels,
                                                                               .programmesPerChannel = perChannel,
                                                                               .firstStartMillis = kNow,
                                                                               .withCatchupIds = false,
                                                                               .compact = true});
    ScriptedResponse response;
    response.contentType = "application/xml";
    response.bodyFile = dir.write(QStringLiteral("guide.xml"), body);
    server.route("GET", "/guide.xml", response);
    const QString path = dir.file(QStringLiteral("snapshot.sqlite"));
    {
        SqliteConnection created = GuideSnapshotDatabase::open(path); // the snapshot as the due check leaves it
    }

    const std::chrono::milliseconds syncTime(50);
    GuideSyncReport report;
    std::int64_t syncs = 0;
    {
        testing::SyncCountingVfs slowDisk(syncTime);
        report = syncGuideSnapshot(path, server.url("/guide.xml"), {}, kNow - 1);
        syncs = slowDisk.syncs();
    }
    ASSERT_EQ(report.outcome, GuideSyncReport::Outcome::Updated);
    ASSERT_EQ(report.programmes, channels * perChannel);
    const double scale = 1'000'000.0 / double(channels * perChannel);
    const double projectedSeconds = double(syncs) * scale * double(syncTime.count()) / 1000.0;
    EXPECT_LT(projectedSeconds, 180.0 / 4) << syncs << " syncs";
    EXPECT_EQ(GuideSnapshotDatabase::readPrograms(path, kNow - 1).size(), channels * perChannel);
}

} // namespace
} // namespace kestro
