/*
 * Drives the channel shelf, a channel tile and the live TV screen as real widgets, with simulated
 * mouse clicks. The shelf tests share ShelfWindow, which supplies the theme and the page storage
 * that carries a shelf's visible count over to a newly made shelf. The tile test checks text
 * scale, callbacks and highlight by themselves. The last test goes the whole way from a click on a
 * card through selection and playback to the recents list, and there each asynchronous step is
 * awaited before its result is read.
 */
#include "live_tv_fixture.h"

#include "buttons/app_button.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channel_tile_card.h"
#include "features/channels/presentation/channels_state_card.h"
#include "controls/kestro_favorite_button.h"
#include "features/channels/presentation/reference_channel_tile.h"
#include "features/player/data/mpv_playback_engine.h"
#include "text/app_marquee_text.h"

#include "testing/catalog_fixtures.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using kestro::testing::await;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The prefix goes into the channel names, so two lists can have the same size and group and still
// hold different channels.
QList<Channel> channels(int count, const QString &prefix = QStringLiteral("c"))
{
    QList<Channel> list;
    for (int i = 0; i < count; ++i)
        list.append(kestro::testing::testChannel(prefix + QString::number(i), QStringLiteral("News"), i + 1));
    return list;
}

// A shown window with one shelf filling it. The theme and the storage are put on the window before
// the shelf is made, so both are there when the shelf looks for them. Storage and shelf are
// created with the window as parent, which deletes them, so the raw pointers are valid as long as
// this struct lives.
struct ShelfWindow {
    explicit ShelfWindow(QSize size)
    {
        AppThemeContext::install(&window);
        storage = new PageStorage(&window);
        storage->attachTo(&window);
        window.resize(size);
        shelf = new ChannelGridShelf(&window);
        shelf->setGeometry(0, 0, size.width(), size.height());
        window.show();
    }
    QWidget window;
    PageStorage *storage;
    ChannelGridShelf *shelf;
};

TEST(ChannelGridShelf, PagesBy72ResetsForAnotherListAndComesBackFromPageStorage)
{
    ShelfWindow w({1280, 720});
    ChannelGridShelf *shelf = w.shelf;
    const QList<Channel> two = channels(200);
    shelf->setShelf({"News", "200 channels in this category", two});
    EXPECT_EQ(shelf->visibleCount(), 72);
    EXPECT_EQ(shelf->grid()->itemCount(), 72);
    // isVisibleTo asks whether the button is hidden within the shelf, whatever the state of the
    // windows above it.
    ASSERT_TRUE(shelf->showMoreButton()->isVisibleTo(shelf));
    EXPECT_EQ(shelf->showMoreButton()->label(), "Show More");
    QTest::mouseClick(shelf->showMoreButton(), Qt::LeftButton);
    EXPECT_EQ(shelf->visibleCount(), 144);
    QTest::mouseClick(shelf->showMoreButton(), Qt::LeftButton);
    // The second click would reach 216, so the count stops at the 200 channels there are, and the
    // button goes away.
    EXPECT_EQ(shelf->visibleCount(), 200);
    EXPECT_FALSE(shelf->showMoreButton()->isVisibleTo(shelf));
    EXPECT_EQ(w.storage->read(ChannelGridShelf::countKey("News")).toInt(), 200);

    // The same list again (a rebuild): the count stays. Another group of the same size: back to 72.
    shelf->setShelf({"News", "200 channels in this category", two});
    EXPECT_EQ(shelf->visibleCount(), 200);
    // The title and size match but the first channel is other0 instead of c0, which marks another
    // list. The 200 stored for "News" is not applied here, and the reset does not overwrite it,
    // since the next shelf still finds it.
    shelf->setShelf({"News", "200 channels in this category", channels(200, "other")});
    EXPECT_EQ(shelf->visibleCount(), 72);

    // A shelf made again finds its count in page storage.
    auto *again = new ChannelGridShelf(&w.window);
    again->setShelf({"News", "200 channels in this category", two});
    EXPECT_EQ(again->visibleCount(), 200);
    auto *small = new ChannelGridShelf(&w.window);
    small->setShelf({"Sports", "50 channels in this category", channels(50)});
    // Fewer channels than one page of 72: the count starts at the total and there is nothing more
    // to show.
    EXPECT_EQ(small->visibleCount(), 50);
    EXPECT_FALSE(small->showMoreButton()->isVisibleTo(small));
}

TEST(ChannelGridShelf, HeaderFollowsTheWindowAndCardsShowTheirLabels)
{
    struct Case {
        QSize window;
        bool title;
        bool subtitle;
    };
    // A height of 599 costs the subtitle alone, while a width of 899 costs both lines even at full
    // height.
    for (const Case &c : {Case{{1280, 720}, true, true}, Case{{1280, 599}, true, false}, Case{{899, 720}, false, false}}) {
        ShelfWindow w(c.window);
        w.shelf->setShelf({"News", "3 channels in this category", channels(3)});
        EXPECT_EQ(w.shelf->titleLabel()->isVisibleTo(w.shelf), c.title) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(w.shelf->subtitleLabel()->isVisibleTo(w.shelf), c.subtitle);
    }
    ShelfWindow w({1280, 720});
    const QList<Channel> list = channels(2);
    w.shelf->setShelf({"News", "2", list});
    kestro::testing::FakeClock clock;
    // The fake clock stands still, so a programme from 1 ms before to 1 ms after now is on air
    // throughout. The second channel has no programme and must get the fallback text.
    auto timeline = std::make_shared<EpgTimeline>(EpgTimeline::fromPrograms(
        {EpgProgram::create(list[0].normalizedId, "Evening news", clock.nowMicros() - 1000, clock.nowMicros() + 1000)},
        clock));
    ProgramLabelsSync sync;
    w.shelf->setProgramLabels(sync.sync(list, timeline, clock, "No current EPG data"), "No current EPG data");
    QImage frame(w.shelf->size(), QImage::Format_ARGB32);
    // Rendering paints the cards at once, without waiting for a paint event, and painting is what
    // asks for the labels.
    w.shelf->render(&frame);
    const auto labels = sync.labels();
    // Read before the value calls below, which ask for labels themselves and could fill the cache.
    EXPECT_EQ(labels->cachedCount(), 2) << "labels are worked out for the cards that were painted";
    EXPECT_EQ(labels->value(list[0].id), QString("Evening news"));
    EXPECT_EQ(labels->value(list[1].id), QString("No current EPG data"));
}

TEST(ReferenceChannelTile, ScaleSubtitleAndActions)
{
    QWidget window;
    AppThemeContext::install(&window);
    window.resize(1500, 400);
    auto *tile = new ReferenceChannelTile(&window);
    tile->setGeometry(0, 0, 420, 56);
    tile->setName("Channel One");
    tile->setSubtitle("Morning show");
    window.show();
    EXPECT_DOUBLE_EQ(tile->textScale(), 1.25);
    // 13.75 is 11 × 1.25, so the subtitle size follows the text scale.
    EXPECT_DOUBLE_EQ(tile->subtitleLine()->resolvedStyle().size, 13.75);
    EXPECT_TRUE(tile->subtitleLine()->isVisibleTo(tile));
    tile->setSubtitle(QString());
    EXPECT_FALSE(tile->subtitleLine()->isVisibleTo(tile)) << "an empty subtitle leaves the name alone";

    int taps = 0;
    int toggles = 0;
    tile->setOnTap([&] { ++taps; });
    tile->setOnToggleFavorite([&] { ++toggles; });
    EXPECT_EQ(tile->favoriteTooltip(), "Add favorite");
    // Makes sure the button lies where the tile reports it, since the click below goes to the
    // button's own centre.
    ASSERT_EQ(tile->favoriteButton()->geometry(), tile->favoriteButtonRect());
    QTest::mouseClick(tile->favoriteButton(), Qt::LeftButton);
    // A point at half the tile's height, away from the favourite button. One count each shows that
    // a click on the button does not also count as a tap on the tile.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, 28));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(taps, 1);
    tile->setFavorite(true);
    EXPECT_EQ(tile->favoriteTooltip(), "Remove favorite");
    // Being a favourite does not highlight the tile; being selected does.
    EXPECT_FALSE(tile->isHighlighted());
    tile->setSelected(true);
    EXPECT_TRUE(tile->isHighlighted());
}

// Opening from a card: selected at once, recorded as recently watched, played by the real player (a
// generated stream), and handed to the fullscreen player's route.
class OpenChannelTest : public kestro::testing::LiveTvPlayerTest {};

TEST_F(OpenChannelTest, ACardPlaysTheChannelAndOpensTheFullscreenPlayer)
{
    addPlaylist(playlist(3, 3, server.url("/media/live.ts")));
    downloadLive();
    countFullscreenOpens();
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == ChannelListScreen::BodyState::channels; }));
    value(favoriteChannelIdsProvider);
    ChannelShelfSliver *grid = screen->shelf()->grid();
    // The card has no area until the grid is laid out, and a click at the centre of an empty
    // rectangle would miss it.
    ASSERT_TRUE(waitUntil([&] { return grid->visualRect(1).width() > 0; }));
    // The spy has to exist before the click, or it could miss the signal.
    QSignalSpy opened(screen, &ChannelListScreen::channelOpened);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->visualRect(1).center().toPoint());
    const Channel channel = screen->shelf()->shelf().channels[1];
    // Read with no wait after the click: the selection must not depend on the player or on stored
    // data.
    ASSERT_TRUE(container->read(selectedChannelProvider).has_value()) << "selected at once";
    EXPECT_EQ(container->read(selectedChannelProvider)->id, channel.id);
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));

    const auto controller = container->read(playbackControllerProvider);
    const auto state = controller->state();
    ASSERT_TRUE(state->currentChannel.has_value());
    EXPECT_EQ(state->currentChannel->id, channel.id);
    ASSERT_TRUE(state->source);
    EXPECT_EQ(state->source->kind, PlaybackSourceKind::live);
    EXPECT_TRUE(waitUntil([&] { return server.requestsTo("/media/live.ts").size() > 0; }));
    EXPECT_EQ(server.requestsTo("/media/live.ts").first().header("User-Agent"), "KestroLive/2")
        << "the stream is requested with the playlist's headers";
    EXPECT_EQ(fullscreenOpens, 1);
    const auto recents = value(recentChannelsProvider);
    ASSERT_FALSE(recents.isEmpty());
    EXPECT_EQ(recents.first().id, channel.id);

    // "Recently Watched" is listed now, with that channel.
    ASSERT_TRUE(waitUntil([&] { return screen->categories().contains("Recently Watched"); }));
    screen->selectGroup("Recently Watched");
    // The shelf follows the selected group later, so its title is awaited before its channels are
    // counted.
    ASSERT_TRUE(waitUntil([&] { return screen->shelf()->shelf().title == "Recently Watched"; }));
    EXPECT_EQ(screen->shelf()->shelf().channels.size(), 1);

    // Opened without the fullscreen flag (the desktop list), the focus stays where it is: the page's
    // playback keys act from wherever it is on the page.
    window->activateWindow();
    // Remembered just before the call, so the comparison holds whichever widget has the focus, or
    // none.
    QWidget *before = QApplication::focusWidget();
    screen->openChannel(screen->visibleChannels().first(), false);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_FALSE(screen->shortcutsFocus()->hasFocus());
    // As with the first opening, the signal is awaited before the fullscreen count is read. It
    // must still be 1, from the click.
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 2; }));
    EXPECT_EQ(fullscreenOpens, 1);
}

} // namespace
} // namespace kestro
