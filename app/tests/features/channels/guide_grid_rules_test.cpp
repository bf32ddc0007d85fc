#include "testing/fake_clock.h"
#include "features/channels/application/guide_grid_rules.h"
#include "l10n/app_localizations.h"

#include "testing/catalog_fixtures.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace guide;

Instant utc(int hour, int minute, int second = 0, int day = 15)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
}

using kestro::testing::kMinute;

TEST(GuideWindowRules, FloorKeepsTheHalfHourUntilTheNextOne)
{
    struct Case {
        Instant now;
        Instant start;
    };
    const Case cases[] = {
        {utc(10, 44, 59), utc(10, 30)},
        {utc(10, 45), utc(10, 30)},
        {utc(10, 59, 59) + 999'999, utc(10, 30)},
        {utc(11, 0), utc(11, 0)},
        {utc(11, 29, 59), utc(11, 0)},
        {utc(0, 0), utc(0, 0)},
        {utc(23, 59, 59), utc(23, 30)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floorToHalfHour(c.now), c.start) << QDateTime::fromMSecsSinceEpoch(c.now / 1000).toString().toStdString();
    // Before the epoch the floor still goes back in time.
    EXPECT_EQ(floorToHalfHour(-1), -30 * kMinute);
}

TEST(GuideWindowRules, FollowingMovesWithTheClockAndPagingStopsIt)
{
    GuideWindow window = GuideWindow::following(utc(10, 44, 59));
    EXPECT_EQ(window.start, utc(10, 30));
    window.tick(utc(10, 59, 59));
    EXPECT_EQ(window.start, utc(10, 30));
    window.tick(utc(11, 0, 30)); // the first tick after 11:00
    EXPECT_EQ(window.start, utc(11, 0));
    EXPECT_EQ(window.end(), utc(14, 0));

    window.move(-kPageMinutes);
    EXPECT_FALSE(window.followNow);
    EXPECT_EQ(window.start, utc(8, 0));
    EXPECT_EQ(window.now, utc(11, 0, 30)); // paging leaves now alone
    // A paged window stays put while now goes on.
    window.tick(utc(11, 31));
    EXPECT_EQ(window.start, utc(8, 0));
    EXPECT_EQ(window.now, utc(11, 31));

    window.move(kPageMinutes);
    window.move(kPageMinutes);
    EXPECT_EQ(window.start, utc(14, 0));
    window.returnToNow(utc(11, 32));
    EXPECT_TRUE(window.followNow);
    EXPECT_EQ(window.start, utc(11, 30));
    EXPECT_EQ(window.now, utc(11, 32));
}

TEST(GuideGeometryRules, ColumnsRowsAndSidewaysScroll)
{
    struct Case {
        double width, shortest, scale;
        double channel, total, time, row;
    };
    const Case cases[] = {
        {900, 720, 1.0, 260, 900, 640, 70},
        {1600, 900, 1.0, 340, 1600, 1260, 70},
        {1304, 1080, 1.0, 299.92, 1304, 1004.08, 70},
        {600, 720, 1.0, 260, 860, 600, 70},    // exactly 600 is the wide rule
        {599, 720, 1.0, 240, 840, 600, 70},    // just below: the narrow rule
        {500, 720, 1.0, 240, 840, 600, 70},
        {380, 500, 1.0, 190, 790, 600, 66},    // a compact window's row
        {450, 599, 1.0, 216, 816, 600, 66},
        {900, 600, 1.0, 260, 900, 640, 70},
        {900, 720, 0.7, 260, 900, 640, 64},    // never under 64
        {900, 720, 1.2, 260, 900, 640, 78.4},
    };
    for (const Case &c : cases) {
        const GuideGeometry g = GuideGeometry::of(c.width, c.shortest, c.scale);
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(g.channelWidth, c.channel, 1e-9);
        EXPECT_NEAR(g.totalWidth, c.total, 1e-9);
        EXPECT_NEAR(g.timeWidth, c.time, 1e-9);
        EXPECT_NEAR(g.rowHeight, c.row, 1e-9);
        EXPECT_EQ(g.scrollsSideways(c.width), c.total > c.width);
    }
}

EpgProgram programme(const QString &title, Instant start, Instant end)
{
    return EpgProgram::create(QStringLiteral("guide.one"), title, start, end);
}

TEST(GuideBlockRules, BlocksArePlacedByTheirTimesAndTinyOnesAreLeftOut)
{
    const Instant start = utc(10, 30);
    GuideWindow window = GuideWindow::following(utc(10, 40));
    ASSERT_EQ(window.start, start);
    const double A = 600;
    // As the timeline gives them: clipped to the window, in start order.
    const QList<EpgGridSegment> segments = {
        {start, utc(12, 0), programme(QStringLiteral("Long film"), utc(9, 0), utc(12, 0))},
        {utc(12, 0), utc(12, 2), programme(QStringLiteral("Short"), utc(12, 0), utc(12, 2))},            // 6.67 px
        {utc(12, 2), utc(12, 2, 24), programme(QStringLiteral("Blip"), utc(12, 2), utc(12, 2, 24))},      // 1.33 px
        {utc(12, 2, 24), utc(12, 5), programme(QStringLiteral("Eight"), utc(12, 2, 24), utc(12, 5))},     // 8.67 px
        {utc(13, 0), utc(13, 30), programme(QStringLiteral("Last"), utc(13, 0), utc(14, 0))},
    };
    const QList<GuideBlock> blocks = rowBlocks(segments, window, A, 70);
    ASSERT_EQ(blocks.size(), 3);
    // 09:00–12:00 in a window from 10:30: from the left edge to A / 2, its own start kept.
    EXPECT_EQ(blocks[0].rect, QRectF(0, 2, 300 - 6, 66));
    EXPECT_EQ(blocks[0].program.start(), utc(9, 0));
    EXPECT_TRUE(blocks[0].current);
    EXPECT_EQ(blocks[1].program.title(), "Eight");
    EXPECT_NEAR(blocks[1].rect.left(), (92 * 60 + 24) / 10800.0 * A, 1e-9);
    EXPECT_NEAR(blocks[1].rect.width(), 156 / 10800.0 * A - 6, 1e-9);
    EXPECT_FALSE(blocks[1].current);
    EXPECT_EQ(blocks[2].rect.left(), 500);
    EXPECT_EQ(blocks[2].rect.width(), 94);

    // A block is current from its start (inclusive) to its end (exclusive).
    window.tick(utc(12, 0));
    const QList<GuideBlock> at12 = rowBlocks(segments, window, A, 70);
    EXPECT_FALSE(at12[0].current);
}

TEST(GuideBlockRules, TimeAndClockLinePositions)
{
    const Instant start = utc(10, 30);
    EXPECT_EQ(timeX(start, utc(12, 0), 600), 300);
    EXPECT_EQ(timeX(start, utc(9, 0), 600), 0);      // clamped left
    EXPECT_EQ(timeX(start, utc(15, 0), 600), 600);   // clamped right
    // Whole seconds only: 0.9 s adds nothing.
    EXPECT_EQ(timeX(start, start + 900'000, 10800), 0);
    EXPECT_EQ(timeX(start, start + 1'000'000, 10800), 1);

    EXPECT_EQ(clockLineX(start, utc(10, 30), 600), 0.0);
    EXPECT_EQ(clockLineX(start, utc(13, 30), 600), 600.0);
    EXPECT_EQ(clockLineX(start, utc(13, 30, 1), 600), std::nullopt);
    // After a previous page from 10:30 the clock line lies outside 07:30–10:30 and is not drawn.
    EXPECT_EQ(clockLineX(utc(7, 30), utc(10, 44), 600), std::nullopt);
    EXPECT_EQ(clockLineX(start, utc(10, 29, 59), 600), std::nullopt);

    for (int i = 0; i < kColumns; ++i)
        EXPECT_EQ(dividerX(i, 640), i * 640 / 6.0);
}

TEST(GuideTimeTexts, ClockTimesFollowTheLanguageAndTheHourPreference)
{
    // Local times of the machine's zone: a morning and an afternoon instant of that zone.
    const QDate day(2026, 3, 15);
    const auto localInstant = [&](int hour, int minute) {
        return QDateTime(day, QTime(hour, minute), QTimeZone::systemTimeZone()).toMSecsSinceEpoch() * 1000;
    };
    const AppLocalizations &en = AppLocalizations::forLanguage(AppLanguage::en);
    const AppLocalizations &ar = AppLocalizations::forLanguage(AppLanguage::ar);
    EXPECT_EQ(clockTime(en, localInstant(10, 5), true), "10:05");
    EXPECT_EQ(clockTime(en, localInstant(10, 5), false), "10:05 AM");
    EXPECT_EQ(clockTime(en, localInstant(14, 5), false), "2:05 PM");
    EXPECT_EQ(clockTime(en, localInstant(0, 30), true), "00:30");
    EXPECT_EQ(clockTime(ar, localInstant(14, 5), true), "14:05"); // ASCII digits in every language
    EXPECT_FALSE(shortDate(en, localInstant(10, 5)).isEmpty());
    EXPECT_NE(shortDate(en, localInstant(23, 59)), shortDate(en, localInstant(23, 59) + 60'000'000));
}

} // namespace
} // namespace kestro
