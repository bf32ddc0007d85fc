#include "live_tv_fixture.h"

#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "features/channels/presentation/programme_guide_grid.h"
#include "images/network_image_loader.h"
#include "ports/playlist_catalog_repository.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/screenshots.h"
#include "testing/xmltv_fixture.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTest>

using kestro::testing::waitUntil;

namespace kestro {
namespace {

using kestro::testing::kMinute;
constexpr Instant kHalfHour = 30 * kMinute;

// The guide grid over the real store and guide: a playlist and an XMLTV guide from the loopback
// server, the timeline the Live TV tab would hand over, and a clock and ticker of the test's own.
class ProgrammeGuideGridTest : public kestro::testing::LiveTvTest {
protected:
    void SetUp() override
    {
        LiveTvTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A quarter hour before a half hour of today (the guide store keeps the programmes around now).
        const Instant realNow = QDateTime::currentMSecsSinceEpoch() * 1000;
        clock.setMicros(realNow - realNow % kHalfHour + 14 * kMinute + 59'000'000);
        windowStart = clock.nowMicros() - clock.nowMicros() % kHalfHour;
    }

    // Channel i shows hour-long programmes from three hours before the window; channel 1 instead has
    // a three-hour film that started 90 minutes before the window, then a one-minute filler; channel 3
    // has no programme at all.
    QByteArray guide(int channels) const
    {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        for (int c = 0; c < channels; ++c)
            text += "<channel id=\"Channel" + QByteArray::number(c) + ".example\"><display-name>Channel "
                    + QByteArray::number(c + 1) + "</display-name></channel>\n";
        auto programme = [&](int c, Instant start, Instant end, const QByteArray &title) {
            text += "<programme start=\"" + kestro::testing::xmltvTime(start / 1000) + "\" stop=\""
                    + kestro::testing::xmltvTime(end / 1000) + "\" channel=\"Channel" + QByteArray::number(c)
                    + ".example\"><title>" + title + "</title></programme>\n";
        };
        for (int c = 0; c < channels; ++c) {
            if (c == 3)
                continue;
            if (c == 1) {
                programme(c, windowStart - 3 * kHalfHour, windowStart + 3 * kHalfHour, "The Long Film");
                programme(c, windowStart + 3 * kHalfHour, windowStart + 3 * kHalfHour + kMinute, "Filler");
                programme(c, windowStart + 3 * kHalfHour + kMinute, windowStart + 12 * kHalfHour, "Late Show");
                continue;
            }
            for (int p = 0; p < 12; ++p) {
                const Instant start = windowStart - 6 * kHalfHour + p * 2 * kHalfHour;
                programme(c, start, start + 2 * kHalfHour,
                          "Programme " + QByteArray::number(p + 1) + " on Channel " + QByteArray::number(c + 1));
            }
        }
        return text + "</tv>\n";
    }

    // Without logos no logo timer shares the grid's scheduler, so each fired timer is a minute tick.
    std::shared_ptr<EpgTimeline> loadGuide(int channels, bool logos = false)
    {
        addGuidedPlaylist(playlist(channels, 8, QString(), logos), guide(channels));
        return container->read(epgTimelineProvider);
    }

    EpgGrid *showGrid(QSize size, AppLanguage language = AppLanguage::en)
    {
        window = kestro::testing::makeAppWindow(*container, size, language);
        window->setAutoFillBackground(true);
        auto *grid = new EpgGrid(window.get(), &clock, &gridTimers);
        grid->setUse24HourClock(true);
        grid->setGeometry(QRect(QPoint(16, 16), size - QSize(32, 32)));
        grid->setChannels(value(availableChannelsProvider));
        grid->setTimeline(container->read(epgTimelineProvider));
        grid->setHeaders(container->read(playbackHeadersProvider));
        window->show();
        return grid;
    }

    QString localTime(Instant instant) const
    {
        return QDateTime::fromMSecsSinceEpoch(instant / 1000).toString(QStringLiteral("HH:mm"));
    }

    kestro::testing::FakeClock clock;
    kestro::testing::FakeTimerScheduler gridTimers;
    Instant windowStart = 0;
};

TEST_F(ProgrammeGuideGridTest, FollowsTheClockPagesAndReturnsToTheHalfHour)
{
    ASSERT_FALSE(loadGuide(12)->isEmpty());
    EpgGrid *grid = showGrid({1280, 720});
    EpgGridBody *body = grid->body();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_TRUE(grid->window().followNow);
    EXPECT_EQ(grid->window().start, windowStart);
    EXPECT_EQ(body->columnLabels().first(), localTime(windowStart));
    EXPECT_EQ(body->columnLabels().last(), localTime(windowStart + 5 * kHalfHour));
    ASSERT_TRUE(body->clockLineViewX().has_value());

    // The film that began before the window fills the first half of the time area, with its own start.
    const guide::GuideGeometry g = body->geometry();
    const QList<guide::GuideBlock> film = body->blocksOf(1);
    ASSERT_EQ(film.size(), 2) << "the one-minute filler is under 8 px wide";
    EXPECT_EQ(film[0].program.title(), "The Long Film");
    EXPECT_EQ(film[0].rect.left(), 0);
    EXPECT_NEAR(film[0].rect.right(), g.timeWidth / 2 - 6, 1e-9);
    EXPECT_TRUE(film[0].current);
    EXPECT_EQ(body->tooltipOf(film[0].program), localTime(windowStart - 3 * kHalfHour) + " · The Long Film");
    EXPECT_TRUE(body->blocksOf(3).isEmpty()) << "a channel without programmes shows its cell only";

    // Ticks: until the next half hour the window stays, the first tick after it moves the window on.
    gridTimers.fireNext();
    EXPECT_EQ(grid->window().start, windowStart);
    clock.advanceMicros(15 * kMinute + 1'000'000); // past the half hour
    gridTimers.fireNext();
    EXPECT_EQ(grid->window().start, windowStart + kHalfHour);
    EXPECT_EQ(body->window().start, windowStart + kHalfHour);
    EXPECT_EQ(gridTimers.delays().last(), EpgGrid::tickInterval);

    // The previous page shows the three hours before; the clock line leaves the time area.
    clock.advanceMicros(kMinute);
    gridTimers.fireNext();
    QTest::mouseClick(grid->previousButton()->pressable(), Qt::LeftButton);
    EXPECT_FALSE(grid->window().followNow);
    EXPECT_EQ(grid->window().start, windowStart + kHalfHour - 6 * kHalfHour);
    EXPECT_FALSE(body->clockLineViewX().has_value());
    // A paged window keeps still while the clock goes on.
    const Instant paged = grid->window().start;
    clock.advanceMicros(40 * kMinute);
    gridTimers.fireNext();
    EXPECT_EQ(grid->window().start, paged);
    EXPECT_EQ(grid->window().now, clock.nowMicros());

    grid->nextPage();
    grid->nextPage();
    EXPECT_EQ(grid->window().start, paged + 12 * kHalfHour);
    // The date button brings back the window of the current half hour, following again.
    QTest::mouseClick(grid->dateButton(), Qt::LeftButton);
    EXPECT_TRUE(grid->window().followNow);
    EXPECT_EQ(grid->window().start, windowStart + 2 * kHalfHour);
    ASSERT_TRUE(body->clockLineViewX().has_value());

    // New inputs leave the window where it is.
    grid->previousPage();
    const Instant before = grid->window().start;
    grid->setChannels(value(availableChannelsProvider).mid(0, 4));
    grid->setTimeline(container->read(epgTimelineProvider));
    EXPECT_EQ(grid->window().start, before);
}

TEST_F(ProgrammeGuideGridTest, FavouriteButtonTogglesAndEverythingElseOpensTheChannel)
{
    loadGuide(6);
    EpgGrid *grid = showGrid({1280, 720});
    EpgGridBody *body = grid->body();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QStringList opened;
    QStringList toggled;
    grid->setOnOpen([&](const Channel &c) { opened << c.id; });
    grid->setOnToggleFavorite([&](const Channel &c) {
        toggled << c.id;
        grid->setFavoriteIds(QSet<QString>(toggled.cbegin(), toggled.cend()));
    });
    const QList<Channel> channels = value(availableChannelsProvider);

    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->favoriteRect(2).center().toPoint());
    EXPECT_EQ(toggled, QStringList{channels[2].id});
    EXPECT_TRUE(opened.isEmpty()) << "a favourite tap never opens the channel";

    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->channelCellRect(0).center().toPoint());
    const guide::GuideBlock block = body->blocksOf(4).first();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->blockRect(4, block).center().toPoint());
    // A programme opens its channel live, not the programme.
    EXPECT_EQ(opened, (QStringList{channels[0].id, channels[4].id}));
    EXPECT_EQ(body->hitAt(body->blockRect(4, block).center().toPoint()).program->title(), block.program.title());

    // The keyboard: down to the next row, Enter opens it.
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Down);
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(opened.last(), channels[5].id);
}

TEST_F(ProgrammeGuideGridTest, ArabicMirrorsTheGridAndNarrowAreasScrollSideways)
{
    loadGuide(6);
    EpgGrid *grid = showGrid({520, 720}, AppLanguage::ar);
    EpgGridBody *body = grid->body();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const guide::GuideGeometry g = body->geometry();
    ASSERT_TRUE(g.scrollsSideways(body->viewport()->width()));
    EXPECT_GT(body->horizontalScrollBar()->maximum(), 0);
    // Right to left: the channel column starts at the right edge of the view.
    EXPECT_NEAR(body->favoriteRect(0).left(), body->viewport()->width() - g.channelWidth + 10, 1e-6);
    EXPECT_GT(body->channelCellRect(0).left(), body->favoriteRect(0).right());
    // Time runs to the left: a later block lies left of an earlier one.
    const QList<guide::GuideBlock> blocks = body->blocksOf(0);
    ASSERT_GE(blocks.size(), 2);
    EXPECT_LT(body->blockRect(0, blocks[1]).right(), body->blockRect(0, blocks[0]).left());
}

TEST_F(ProgrammeGuideGridTest, Screenshots)
{
    loadGuide(24, true);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
            EpgGrid *grid = showGrid(size, language);
            grid->setFavoriteIds({value(availableChannelsProvider)[2].id});
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            const QImage shot = kestro::testing::steadyPicture(
                window.get(), [] { return NetworkImageLoader::instance().pendingRequests() == 0; });
            kestro::testing::saveScreenshot(shot, screenshotName(QStringLiteral("guide_grid"), size, language));
            EXPECT_EQ(grid->body()->paintedRows().first, 0);
            window.reset();
        }
    }
}

} // namespace
} // namespace kestro
