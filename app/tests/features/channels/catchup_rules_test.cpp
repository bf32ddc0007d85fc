/*
 * Checks the catch-up rules as plain functions: each test builds its channels and programmes in
 * memory, passes them in and compares what comes back. The rules that depend on the time receive
 * it as an argument, so a fixed "now" in March 2026 replaces the running clock. Instants count
 * microseconds, and the calendar days are those of the machine's own time zone, which is why the
 * helpers build times from local dates. Results are reduced to ids or titles before comparing, so
 * a failure prints readable names.
 */
#include "testing/fake_clock.h"
#include "features/channels/application/catchup_rules.h"
#include "l10n/app_localizations.h"

#include "testing/catalog_fixtures.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using testing::testChannel;

using kestro::testing::kSecond;
using kestro::testing::kHour;
using kestro::testing::kDay;

// Wall-clock times of the machine's zone.
Instant local(int day, int hour, int minute = 0, int second = 0)
{
    // Qt gives milliseconds and an Instant holds microseconds, hence the factor: one second is
    // 1000 ms here and 1'000'000 in the result.
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::systemTimeZone()).toMSecsSinceEpoch()
        * 1000;
}

// The channel never carries a replay source, which matters for a mode such as "default" in the
// offer test below.
Channel archived(const QString &id, int days, const QString &group = QStringLiteral("News"),
                 const QString &mode = QStringLiteral("shift"))
{
    Channel channel = testChannel(id, group);
    channel.catchup = CatchupConfig(mode, days, std::nullopt, 0.0);
    return channel;
}

// Every programme shares the same first argument, so the tests tell them apart by title alone.
EpgProgram programme(const QString &title, Instant start, Instant end)
{
    return EpgProgram::create(QStringLiteral("orig.c"), title, start, end);
}

// Keeps the order of the list, so comparing titles checks the sorting as well as the selection.
QStringList titles(const QList<EpgProgram> &programmes)
{
    QStringList out;
    for (const EpgProgram &p : programmes)
        out << p.title();
    return out;
}

TEST(CatchupRules, PlayIdUsesWholeMilliseconds)
{
    // The last three digits are cut off, not rounded: 1700000000123.999 ms becomes 1700000000123,
    // where rounding would give ...124.
    EXPECT_EQ(catchup::programmeId(QStringLiteral("p1"), QStringLiteral("42"), 1'700'000'000'123'999),
              "catchup:p1:42:1700000000123");
    // Colons inside the ids are kept as they are, so the parts cannot be recovered by splitting
    // the result at colons.
    EXPECT_EQ(catchup::programmeId(QStringLiteral("remote:app:9"), QStringLiteral("a:b"), 0), "catchup:remote:app:9:a:b:0");
    EXPECT_EQ(catchup::metadataSettingKey(QStringLiteral("p1")), "catchup_metadata:p1");
}

TEST(CatchupRules, OfferedChannelsNeedASupportedArchiveAndAVisibleGroup)
{
    Channel unsupported = testChannel(QStringLiteral("plain"));
    Channel noDays = archived(QStringLiteral("zero"), 0);
    Channel noSource = archived(QStringLiteral("tmpl"), 3, QStringLiteral("News"), QStringLiteral("default"));
    Channel unknown = archived(QStringLiteral("odd"), 3, QStringLiteral("News"), QStringLiteral("flussonic"));
    // Each rejected channel fails for one reason: no archive, zero days, "default" without a
    // source, an unsupported mode, or a hidden group. "hidden" differs from "a" only in its id and
    // group. The accepted ones stand first and last, so their order is checked too.
    const QList<Channel> channels = {archived(QStringLiteral("a"), 7), unsupported, noDays, noSource, unknown,
                                     archived(QStringLiteral("hidden"), 7, QStringLiteral("Adult")),
                                     archived(QStringLiteral("b"), 2, QStringLiteral("Sports"), QStringLiteral("xc"))};
    QStringList ids;
    for (const Channel &c : catchup::offeredChannels(channels, {QStringLiteral("Adult")}))
        ids << c.id;
    EXPECT_EQ(ids, (QStringList{"a", "b"}));
}

TEST(CatchupRules, ChannelSearchMatchesNameAndGroupAsTyped)
{
    Channel news = archived(QStringLiteral("1"), 7, QStringLiteral("World News"));
    news.name = QStringLiteral("BBC One");
    Channel sport = archived(QStringLiteral("2"), 7, QStringLiteral("Sports"));
    sport.name = QStringLiteral("Arena");
    Channel news2 = archived(QStringLiteral("3"), 7, QStringLiteral("World News"));
    news2.name = QStringLiteral("Nova");
    const QList<Channel> channels = {news, sport, news2};
    struct Case {
        QString query;
        QStringList ids;
    };
    // The query is compared, ignoring case, with name, blank and group joined: "ONE WORLD" is
    // found in "BBC One World News". It is not trimmed, so " arena" misses "Arena Sports".
    const Case cases[] = {
        {QString(), {"1", "2", "3"}},
        {QStringLiteral("world news"), {"1", "3"}}, // the group matches every channel of it
        {QStringLiteral("ONE WORLD"), {"1"}},        // across the blank between name and group
        {QStringLiteral(" arena"), {}},              // a leading blank needs one before "arena"
        {QStringLiteral(" news"), {"1", "3"}},
        {QStringLiteral("xyz"), {}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const Channel &match : catchup::matchingChannels(channels, c.query))
            ids << match.id;
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
}

TEST(CatchupRules, DaysRunFromTodayBackThroughTheArchive)
{
    // In a zone well ahead of UTC the UTC date is still 14 March at this moment, so a rule that
    // took the day from UTC would fail here.
    const Instant now = local(15, 0, 10); // just after local midnight
    const QList<QDate> days = catchup::archiveDays(now, 7);
    ASSERT_EQ(days.size(), 8) << "today and the seven days before";
    EXPECT_EQ(days.first(), QDate(2026, 3, 15));
    EXPECT_EQ(days.last(), QDate(2026, 3, 8));
    EXPECT_EQ(catchup::archiveDays(local(14, 23, 59, 59), 0), QList<QDate>{QDate(2026, 3, 14)});

    struct Case {
        int offset;
        QDate day;
    };
    // Offsets outside the archive are clamped to it: 9 becomes 7 and gives 8 March, -2 becomes 0
    // and gives today.
    for (const Case &c : {Case{0, QDate(2026, 3, 15)}, Case{3, QDate(2026, 3, 12)}, Case{7, QDate(2026, 3, 8)},
                          Case{9, QDate(2026, 3, 8)}, Case{-2, QDate(2026, 3, 15)}})
        EXPECT_EQ(catchup::chosenDay(now, c.offset, 7), c.day) << c.offset;

    const QStringList en = catchup::dayLabels(AppLocalizations::forLanguage(AppLanguage::en), days);
    EXPECT_EQ(en.first(), "Mar 15, 2026");
    const QStringList fr = catchup::dayLabels(AppLocalizations::forLanguage(AppLanguage::fr), days);
    EXPECT_EQ(fr.first(), "15 mars 2026");
    // Only the leading day number in Western digits is fixed for Arabic; the month's wording is
    // left open.
    const QStringList ar = catchup::dayLabels(AppLocalizations::forLanguage(AppLanguage::ar), days);
    EXPECT_TRUE(ar.first().startsWith(u"15 ")) << ar.first().toStdString();
}

TEST(CatchupRules, DayListsOnlyEndedProgrammesInsideTheArchiveWindow)
{
    const Channel channel = archived(QStringLiteral("c"), 2);
    const Instant now = local(15, 20, 0);
    // Newest first, as the providers give them.
    const QList<EpgProgram> programmes = {
        programme(QStringLiteral("Running"), local(15, 19, 30), now + kSecond),   // ends a second from now
        programme(QStringLiteral("Evening"), local(15, 18), local(15, 19, 30)),
        programme(QStringLiteral("Empty"), local(15, 17), local(15, 17)),          // no length
        programme(QStringLiteral("Morning"), local(15, 7), local(15, 8)),
        programme(QStringLiteral("Yesterday"), local(14, 21), local(14, 22)),
        programme(QStringLiteral("Edge"), now - 2 * kDay, now - 2 * kDay + kHour),  // exactly days × 24 h ago
        programme(QStringLiteral("Too old"), now - 2 * kDay - kSecond, now - 2 * kDay + kHour),
    };
    EXPECT_EQ(titles(catchup::dayProgrammes(channel, programmes, 0, now)), (QStringList{"Evening", "Morning"}));
    EXPECT_EQ(titles(catchup::dayProgrammes(channel, programmes, 1, now)), QStringList{"Yesterday"});
    // The start decides, and the limit itself counts as inside. "Too old" starts one second before
    // it, on the same local day and with the same end as "Edge", so only the window removes it.
    EXPECT_EQ(titles(catchup::dayProgrammes(channel, programmes, 2, now)), QStringList{"Edge"});
    // The minute after it ended, the running programme is listed without a new fetch.
    EXPECT_EQ(titles(catchup::dayProgrammes(channel, programmes, 0, now + 60 * kSecond)),
              (QStringList{"Running", "Evening", "Morning"}));
    // A channel without an archive lists nothing.
    EXPECT_TRUE(catchup::dayProgrammes(testChannel(QStringLiteral("x")), programmes, 0, now).isEmpty());

    // 5459 seconds are 90 full minutes and 59 seconds; the rest is dropped, where rounding would
    // give 91.
    EXPECT_EQ(catchup::wholeMinutes(programme(QStringLiteral("m"), 0, 90 * 60 * kSecond + 59 * kSecond)), 90);
}

} // namespace
} // namespace kestro
