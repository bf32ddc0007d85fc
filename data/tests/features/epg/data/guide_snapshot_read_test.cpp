// Reading a guide snapshot back: a guide large enough to be scanned in several parts must read exactly
// as the plain joined and ordered query reads it.
#include "guide_test_times.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"
#include "features/channels/domain/channel_id_normalizer.h"
#include "features/epg/data/guide_snapshot_database.h"
#include "ports/errors.h"
#include "testing/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using guide_test::kMinute;
using guide_test::kNow;

// 900 guide channels (several scans) with every kind of row a reader meets: ids that differ only in
// case, ids without a channels row, programmes that have ended or end exactly now, equal starts across
// channels, archive ids or none, titles repeated across channels and titles of their own.
void fill(const QString &path)
{
    SqliteConnection db = GuideSnapshotDatabase::open(path);
    SqliteTransaction transaction(db);
    SqliteStatement channel = db.prepare(QStringLiteral("INSERT INTO channels VALUES(?,?)"));
    SqliteStatement programme = db.prepare(QStringLiteral("INSERT INTO programs VALUES(?,?,?,?,?)"));
    for (int c = 0; c < 900; ++c) {
        const QString id = (c % 7 == 0 ? QStringLiteral("Ch%1") : QStringLiteral("ch%1")).arg(c);
        if (c % 13 != 0) {
            const QByteArray names = "[\"Channel " + QByteArray::number(c) + "\",\"Alt \\\"" + QByteArray::number(c % 50)
                                     + "\\\"\"]";
            channel.bind(1, id).bindText(2, names).execute();
        }
        for (int p = 0; p < 12; ++p) {
            const std::int64_t start = kNow - 3 * 60 * kMinute + std::int64_t(p) * 30 * kMinute + (c % 4) * kMinute;
            std::int64_t end = start + 30 * kMinute;
            if (c == 5 && p == 6)
                end = kNow; // ends now: not read
            const QString title = p % 3 == 0 ? QStringLiteral("News") : QStringLiteral("Show %1-%2").arg(c).arg(p);
            programme.bind(1, id).bind(2, start).bind(3, end).bind(4, title);
            if (p % 4 == 1)
                programme.bind(5, QStringLiteral("a%1").arg(p));
            else
                programme.bindNull(5);
            programme.execute();
        }
    }
    transaction.commit();
}

QStringList decoded(const std::optional<QString> &json)
{
    QStringList names;
    if (!json)
        return names;
    for (const QJsonValue &value : QJsonDocument::fromJson(json->toUtf8()).array())
        names << value.toString();
    return names;
}

TEST(GuideSnapshotRead, ALargeGuideReadsAsTheJoinedAndOrderedQuery)
{
    testing::TempDir dir;
    const QString path = dir.file(QStringLiteral("guide.sqlite"));
    fill(path);

    QStringList expected;
    {
        SqliteConnection db = SqliteConnection::open(path);
        SqliteStatement query = db.prepare(QStringLiteral("SELECT p.*,c.names FROM programs p LEFT JOIN channels c ON "
                                                          "c.id=p.channel WHERE p.ends>? ORDER BY p.starts,p.channel"));
        query.bind(1, kNow);
        while (query.step()) {
            expected << QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(normalizeChannelId(query.columnText(0)), query.columnText(3))
                            .arg(query.columnInt64(1) * 1000)
                            .arg(query.columnInt64(2) * 1000)
                            .arg(query.columnOptionalText(4).value_or(QStringLiteral("<none>")),
                                 decoded(query.columnOptionalText(5)).join(u','));
        }
    }
    ASSERT_GT(expected.size(), 5000);

    const QList<EpgProgram> read = GuideSnapshotDatabase::readPrograms(path, kNow);
    QStringList actual;
    for (const EpgProgram &p : read) {
        actual << QStringLiteral("%1|%2|%3|%4|%5|%6")
                      .arg(p.channelId(), p.title())
                      .arg(p.start())
                      .arg(p.end())
                      .arg(p.catchupId().value_or(QStringLiteral("<none>")), p.channelNames().join(u','));
    }
    EXPECT_EQ(actual, expected);

    // All programmes of a guide channel share one names list and one id text.
    const EpgProgram *first = nullptr;
    for (const EpgProgram &p : read) {
        if (p.channelId() != u"ch1")
            continue;
        if (!first) {
            first = &p;
            continue;
        }
        EXPECT_EQ(p.channelNames().constData(), first->channelNames().constData());
        EXPECT_EQ(p.channelId().constData(), first->channelId().constData());
    }
    ASSERT_NE(first, nullptr);
}

TEST(GuideSnapshotRead, MalformedNamesFailOnlyWhenTheirChannelHasProgrammes)
{
    testing::TempDir dir;
    const QString path = dir.file(QStringLiteral("guide.sqlite"));
    fill(path);
    {
        SqliteConnection db = SqliteConnection::open(path);
        db.exec(QStringLiteral("INSERT INTO channels VALUES('nobody','not json')"));
    }
    EXPECT_GT(GuideSnapshotDatabase::readPrograms(path, kNow).size(), 5000);
    {
        SqliteConnection db = SqliteConnection::open(path);
        db.exec(QStringLiteral("UPDATE channels SET names='[1]' WHERE id='ch500'"));
    }
    EXPECT_THROW(GuideSnapshotDatabase::readPrograms(path, kNow), FormatError);
}

} // namespace
} // namespace kestro
