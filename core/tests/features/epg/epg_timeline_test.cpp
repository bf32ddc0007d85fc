/*
 * Checks the programme guide index: building it from unsorted programmes, finding a channel's
 * list, and answering what runs now, next, today or inside a grid window. Programmes are grouped
 * by normalised channel id and ordered by start, and a channel without a direct match is looked up
 * through its names. Time questions use either an explicit instant or the clock given when the
 * index was built. Fallback lookups and grid windows are remembered in bounded caches, so the
 * order of calls decides which entries survive.
 */
#include "features/epg/domain/epg_timeline.h"

#include "features/channels/domain/channel_id_normalizer.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::FakeClock;

namespace {

// Sixty million microseconds, the unit of an instant.
constexpr Instant kMinute = 60'000'000;
constexpr Instant kHour = 60 * kMinute;
// 5 March 2024 00:00 UTC.
const Instant kDay = QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;

// Hours and minutes are simply added to the UTC day start, so no time zone rule can move these
// times.
Instant at(int hour, int minute = 0)
{
    return kDay + hour * kHour + minute * kMinute;
}

// The optional names are the guide's display names for the channel, used when its id does not
// match.
EpgProgram prog(const char *channel, const char *title, Instant start, Instant end, QStringList names = {})
{
    return EpgProgram::create(QString::fromLatin1(channel), QString::fromLatin1(title), start, end, std::nullopt,
                              std::move(names));
}

// Id, original id and name are set separately because each can lead to a guide channel on its own.
// The key comes from the original id, so an empty one gives an empty key.
Channel channel(const QString &id, const QString &originalId, const QString &name)
{
    return Channel(id, originalId, normalizeChannelId(originalId), name, QStringLiteral("http://h/") + id,
                   QStringLiteral("News"), std::nullopt, std::nullopt, std::nullopt);
}

// Original id and name are equal here, so a channel with this guide id is found directly.
Channel guideChannel(const char *originalId)
{
    return channel(QStringLiteral("1"), QString::fromLatin1(originalId), QString::fromLatin1(originalId));
}

QStringList titles(const QList<EpgProgram> &programs)
{
    QStringList result;
    for (const EpgProgram &p : programs)
        result << p.title();
    return result;
}

// The marker turns a missing programme into comparable text, which keeps the tables free of
// optionals.
QString title(const std::optional<EpgProgram> &p)
{
    return p ? p->title() : QStringLiteral("<none>");
}

} // namespace

TEST(EpgTimeline, IndexesOnlyProgrammesWithAPositiveLengthInStartOrder)
{
    EpgTimeline empty = EpgTimeline::fromPrograms({});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(EpgTimeline().isEmpty());
    // A programme that ends at or before its start is dropped, and an index left with none of its
    // input reports itself empty.
    EXPECT_TRUE(EpgTimeline::fromPrograms({prog("a", "zero", at(1), at(1)), prog("a", "back", at(2), at(1))}).isEmpty());

    // The three spellings of "one" fall under one key and arrive out of order. Of five programmes
    // the one with no length is dropped, leaving three for "one" and one for "Two".
    EpgTimeline timeline = EpgTimeline::fromPrograms({
        prog("One", "c", at(22), at(23)),
        prog("Two", "x", at(1), at(2)),
        prog("one", "a", at(20), at(21)),
        prog("ONE", "zero", at(5), at(5)),
        prog("one", "b", at(21), at(22)),
    });
    EXPECT_FALSE(timeline.isEmpty());
    EXPECT_EQ(timeline.programCount(), 4);
    const QList<EpgProgram> all = timeline.programsForChannel(guideChannel("one"), 0);
    EXPECT_EQ(titles(all), (QStringList{"a", "b", "c"}));
    // The programmes of one guide channel share one key text.
    EXPECT_EQ(all[0].channelId().constData(), all[2].channelId().constData());
    // The second argument keeps programmes that end after it. At 21:30 "b" is still running and
    // stays; at 21:00 "a" has just ended and is dropped.
    EXPECT_EQ(titles(timeline.programsForChannel(guideChannel("one"), at(21, 30))), (QStringList{"b", "c"}));
    EXPECT_EQ(titles(timeline.programsForChannel(guideChannel("one"), at(21))), (QStringList{"b", "c"}));
}

TEST(EpgTimeline, FindsAChannelByIdThenByUnambiguousDisplayNames)
{
    // "Shared" and "shared" normalise to the same name under two guide channels, which makes it
    // ambiguous. "other" is a display name here and also the id of a real guide channel.
    const QStringList bbcNames{QStringLiteral("BBC One"), QStringLiteral("Shared"), QStringLiteral("other")};
    const QStringList itvNames{QStringLiteral("ITV"), QStringLiteral("shared")};
    EpgTimeline timeline = EpgTimeline::fromPrograms({
        prog("bbc1.uk", "bbc", at(20), at(21), bbcNames),
        prog("itv.uk", "itv", at(20), at(21), itvNames),
        prog("other", "other", at(20), at(21)),
    });
    // Names are compared in normalised form, so "BBC  One" and "bbc-one" both reach the display
    // name "BBC One". An ambiguous name gives nothing rather than a guess, and a real guide id
    // wins over another channel's display name.
    struct Case {
        const char *name;
        Channel channel;
        const char *expected;
    } cases[] = {
        {"by normalised id", channel("9", "BBC1.UK", "x"), "bbc"},
        {"by display name", channel("9", "nothing", "BBC  One"), "bbc"},
        {"by original id as a display name", channel("9", "bbc-one", "x"), "bbc"},
        {"by channel id", channel("ITV", "", ""), "itv"},
        {"a name shared by two guide channels", channel("9", "nothing", "SHARED"), "<none>"},
        {"an alias never hides a guide key", channel("9", "nothing", "Other"), "other"},
        {"nothing matches", channel("9", "none", "none"), "<none>"},
    };
    // 20:30 lies inside all three programmes, so the title found depends on the lookup alone.
    for (auto &c : cases)
        EXPECT_EQ(title(timeline.snapshot(c.channel, at(20, 30)).current), QString::fromLatin1(c.expected)) << c.name;
}

TEST(EpgTimeline, LookupCacheHoldsFallbackAnswersAndEvictsTheLeastRecent)
{
    EpgTimeline timeline = EpgTimeline::fromPrograms({prog("known", "k", at(1), at(2), {QStringLiteral("Known TV")})});

    // A direct hit on the normalised id is not cached; fallbacks are, empty answers included.
    EXPECT_EQ(timeline.programsForChannel(guideChannel("known"), 0).size(), 1);
    EXPECT_FALSE(timeline.hasCachedLookup(guideChannel("known")));
    // The original id is unknown to the guide, so only the display name can lead to the programme.
    const Channel byName = channel("5", "unknown", "Known TV");
    EXPECT_EQ(timeline.programsForChannel(byName, 0).size(), 1);
    EXPECT_TRUE(timeline.hasCachedLookup(byName));
    EXPECT_TRUE(timeline.programsForChannel(channel("6", "missing", "missing"), 0).isEmpty());
    EXPECT_TRUE(timeline.hasCachedLookup(channel("6", "missing", "missing")));

    EpgTimeline fresh = EpgTimeline::fromPrograms({prog("known", "k", at(1), at(2))});
    // Empty original id and name leave the channel id as the sole text to try, so each number
    // makes a distinct lookup that finds nothing.
    const auto miss = [](int i) { return channel(QStringLiteral("c%1").arg(i), QString(), QString()); };
    // Fills the cache exactly to its limit of 512, before anything has to be evicted.
    for (int i = 0; i < 512; ++i)
        fresh.snapshot(miss(i), 0);
    EXPECT_EQ(fresh.lookupCacheSize(), 512);
    fresh.snapshot(miss(0), 0); // now the most recent
    // The 513th lookup pushes out the oldest entry. Entry 0 was just read again, so entry 1 goes;
    // evicting by insertion order would have removed 0 instead.
    fresh.snapshot(miss(512), 0);
    EXPECT_EQ(fresh.lookupCacheSize(), 512);
    EXPECT_TRUE(fresh.hasCachedLookup(miss(0)));
    EXPECT_FALSE(fresh.hasCachedLookup(miss(1)));
    EXPECT_TRUE(fresh.hasCachedLookup(miss(2)));
    EXPECT_TRUE(fresh.hasCachedLookup(miss(512)));

    // A copy shares the index but remembers nothing.
    EpgTimeline copy = fresh;
    EXPECT_EQ(copy.lookupCacheSize(), 0);
    EXPECT_EQ(copy.programCount(), 1);
}

TEST(EpgTimeline, SnapshotFindsCurrentAndNextAroundTheBoundaries)
{
    // Used by the calls below that pass no time of their own; the table overrides it with explicit
    // instants.
    FakeClock clock(at(20, 30));
    EpgTimeline timeline = EpgTimeline::fromPrograms({
        prog("c", "long", at(18), at(23)),
        prog("c", "news", at(20), at(21)),
        prog("c", "film", at(21), at(22)),
        prog("c", "late", at(22, 30), at(23, 30)),
    }, clock);
    const Channel c = guideChannel("c");
    // Current is the latest programme started at or before now, provided it has not ended; next is
    // the first to start after now. Starts are inclusive and ends exclusive. At 22:00 the latest
    // start is "film", which ends right then, so current is empty although "long" runs until
    // 23:00.
    struct Case {
        Instant now;
        const char *current;
        const char *next;
    } cases[] = {
        {at(17), "<none>", "long"},
        {at(20), "news", "film"},          // exactly at a start
        {at(20, 59), "news", "film"},
        {at(21), "film", "late"},
        {at(22), "<none>", "late"},        // at an end; the longer programme still running is not tested
        {at(23, 30), "<none>", "<none>"},
        {at(23, 45), "<none>", "<none>"},
    };
    for (const auto &t : cases) {
        const EpgTimelineEntry entry = timeline.snapshot(c, t.now);
        EXPECT_EQ(title(entry.current), QString::fromLatin1(t.current)) << t.now;
        EXPECT_EQ(title(entry.next), QString::fromLatin1(t.next)) << t.now;
    }
    EXPECT_EQ(title(timeline.currentProgram(c)), QStringLiteral("news"));
    EXPECT_EQ(title(timeline.nextProgram(c)), QStringLiteral("film"));
    // An unknown channel gives an entry with both sides absent, not an error.
    const EpgTimelineEntry none = timeline.snapshot(guideChannel("nobody"));
    EXPECT_FALSE(none.current.has_value());
    EXPECT_FALSE(none.next.has_value());
}

TEST(EpgTimeline, CurrentDayEndsAtTheNextLocalMidnight)
{
    // Tokyo is 9 hours ahead: local midnight after 5 March 22:00 local is 5 March 15:00 UTC.
    const kestro::testing::ScopedTimeZone zone("Asia/Tokyo");
    FakeClock clock(at(13)); // 22:00 in Tokyo
    // At 13:00 UTC "over" has ended. "before midnight" starts inside the local day and is kept
    // although it runs past 15:00, while "tomorrow" starts exactly at the local midnight and is
    // left out. Counting to the UTC midnight instead would let it in.
    EpgTimeline timeline = EpgTimeline::fromPrograms({
        prog("c", "over", at(11), at(12, 59)),
        prog("c", "running", at(12), at(14)),
        prog("c", "before midnight", at(14), at(15, 30)),
        prog("c", "tomorrow", at(15), at(16)),
    }, clock);
    EXPECT_EQ(titles(timeline.programsForCurrentDay(guideChannel("c"))),
              (QStringList{"running", "before midnight"}));
}

TEST(EpgTimeline, GridSegmentsCoverTheWindowWithoutOverlap)
{
    // Segments are clipped to the window and to the next start. In the first case "a" runs 20:00
    // to 21:30, but the window opens at 20:30 and "b" starts at 21:00, leaving 30-60; "b" is then
    // cut by the window end at 105. Programmes that merely touch a window edge are left out, and
    // gaps stay unfilled.
    struct Case {
        const char *name;
        QList<EpgProgram> programs;
        Instant from, to;
        QStringList expected; // "title start-end" in minutes after 20:00
    } cases[] = {
        {"overlap is cut at the next start",
         {prog("c", "a", at(20), at(21, 30)), prog("c", "b", at(21), at(22))}, at(20, 30), at(21, 45),
         {"a 30-60", "b 60-105"}},
        {"equal starts keep the shortest",
         {prog("c", "long", at(20), at(21)), prog("c", "short", at(20), at(20, 30)), prog("c", "after", at(20, 45), at(21, 30))},
         at(20), at(22), {"short 0-30", "after 45-90"}},
        {"equal starts and ends keep the first",
         {prog("c", "first", at(20), at(21)), prog("c", "second", at(20), at(21))}, at(20), at(22), {"first 0-60"}},
        {"programmes outside the window and gaps",
         {prog("c", "before", at(19), at(20)), prog("c", "in", at(20, 10), at(20, 20)), prog("c", "edge", at(21), at(22))},
         at(20), at(21), {"in 10-20"}},
    };
    for (auto &c : cases) {
        EpgTimeline timeline = EpgTimeline::fromPrograms(c.programs);
        QStringList got;
        for (const EpgGridSegment &s : timeline.gridSegments(guideChannel("c"), c.from, c.to))
            got << QStringLiteral("%1 %2-%3").arg(s.program.title()).arg((s.start - at(20)) / kMinute).arg((s.end - at(20)) / kMinute);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(EpgTimeline, GridCacheKeepsTheMostRecentWindows)
{
    EpgTimeline timeline = EpgTimeline::fromPrograms({prog("c", "a", at(20), at(21))});
    const Channel c = guideChannel("c");
    // Windows differ by one microsecond in their start, enough to give 256 separate cache entries
    // and fill the cache.
    for (int i = 0; i < 256; ++i)
        timeline.gridSegments(c, at(20) + i, at(21));
    timeline.gridSegments(c, at(20), at(21)); // re-read: most recent
    // The 257th window evicts the least recent one. The window starting at 20:00 was just re-read,
    // so the one a microsecond later is lost.
    timeline.gridSegments(c, at(19), at(21));
    EXPECT_EQ(timeline.gridCacheSize(), 256);
    EXPECT_TRUE(timeline.hasCachedGrid(c, at(20), at(21)));
    EXPECT_FALSE(timeline.hasCachedGrid(c, at(20) + 1, at(21)));
    // Asking again for a remembered window must still return its content, here the single
    // programme from 20:00 to 21:00.
    EXPECT_EQ(timeline.gridSegments(c, at(19), at(21)).size(), 1);
}
