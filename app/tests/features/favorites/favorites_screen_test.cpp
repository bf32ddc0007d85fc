/*
 * These tests drive the favourites screen in a window of its own, over the fixture's container,
 * store and loopback server. A test first stores favourites through the id providers, then builds
 * the window and the screen, and acts by clicks, keys or direct calls. The screen answers
 * asynchronously, so most checks wait on a count or a widget before they read anything else. The
 * screen and navigator pointers lead into the current window: a test that builds several windows
 * drops the screen pointer before it destroys the window. One test swaps the container between
 * storing and showing, which works because the favourites outlive it.
 */
#include "../channels/live_tv_fixture.h"

#include "buttons/app_icon_button.h"
#include "category/category_list_item.h"
#include "widgets/category_selector_button.h"
#include "dialogs/app_modal_button.h"
#include "features/channels/presentation/channel_tile_card.h"
#include "features/favorites/data/local_favorites_repository.h"
#include "features/favorites/presentation/favorite_cards.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "testing/picture_checks.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/player/application/playback_controller.h"
#include "fields/app_search_field.h"
#include "grid/app_responsive_media_grid.h"
#include "images/network_image_loader.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "notifications/app_snack_bar.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using kestro::testing::await;
using kestro::testing::testChannel;
using kestro::testing::testMedia;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The stored favourites, refusing to clear them: the real store cannot be made to fail one delete.
class RefusingClear final : public FavoritesRepository {
public:
    // The real repository is built on the store handed in, so reads and toggles act on the same
    // data as the unwrapped one; just the two clears differ.
    explicit RefusingClear(PendingMetadataStore store) : _real(std::move(store)) {}
    QCoro::Task<QSet<QString>> loadFavoriteChannelIds() override { return _real.loadFavoriteChannelIds(); }
    QCoro::Task<QSet<QString>> loadFavoriteMediaIds() override { return _real.loadFavoriteMediaIds(); }
    QCoro::Task<QList<Channel>> loadFavoriteChannels() override { return _real.loadFavoriteChannels(); }
    QCoro::Task<QList<MediaItem>> loadFavoriteMediaItems() override { return _real.loadFavoriteMediaItems(); }
    QCoro::Task<void> setFavoriteChannel(QString id, bool favorite, std::optional<Channel> channel) override
    {
        return _real.setFavoriteChannel(id, favorite, channel);
    }
    QCoro::Task<void> setFavoriteMediaItem(QString id, bool favorite, std::optional<MediaItem> item) override
    {
        return _real.setFavoriteMediaItem(id, favorite, item);
    }
    // The throw happens inside a coroutine, so the caller meets it when it awaits the task, not at
    // the call. The real clear is not called at all, which leaves the stored favourites in place
    // for the screen to bring back.
    QCoro::Task<void> clearFavoriteChannels() override
    {
        // A read is awaited before the throw, so the failure comes after the store has been used,
        // as it would with a delete that fails there.
        co_await _real.loadFavoriteChannelIds();
        throw StateError(QStringLiteral("Database operation failed"));
    }
    QCoro::Task<void> clearFavoriteMedia() override
    {
        co_await _real.loadFavoriteMediaIds();
        throw StateError(QStringLiteral("Database operation failed"));
    }

private:
    LocalFavoritesRepository _real;
};

// Adds sample favourites, the screen under test and the handling of its confirmation to the Live
// TV fixture. The usual order is addFavorites, then show, then waiting for the counts.
class FavoritesScreenTest : public kestro::testing::LiveTvTest {
protected:
    void TearDown() override
    {
        // The screen lives in the window, so the plain pointer is dropped before the base teardown
        // takes the fixture apart.
        screen = nullptr;
        LiveTvTest::TearDown();
    }

    // The id also names the poster: "m1" gets /logo/m1.png on the loopback server, so no picture
    // is asked for outside the test.
    MediaItem media(const QString &id, MediaItemType type, const QString &title)
    {
        MediaItem item = testMedia(id, type);
        item.title = title;
        item.posterUrl = server.url(QStringLiteral("/logo/%1.png").arg(id));
        return item;
    }

    // Favourites: three channels, two movies and one series.
    void addFavorites()
    {
        auto ids = container->notifier(favoriteChannelIdsProvider);
        // The provider's value is taken before the first toggle, so that the toggles start from a
        // set that has been read.
        value(favoriteChannelIdsProvider);
        for (const char *name : {"Nova News", "Atlas Sport", "Kids Planet"}) {
            // The id is made from the name: "Nova News" is handed over as "nova-news", a form that
            // also fits in the stream and logo paths built below.
            Channel channel = testChannel(QString::fromLatin1(name).toLower().replace(u' ', u'-'), QStringLiteral("Group"));
            // The channel is built again with the ids testChannel gave it, but with the display
            // name, which the search test looks for, and with loopback addresses for stream and
            // logo.
            channel = Channel(channel.id, channel.originalId, channel.normalizedId, QString::fromLatin1(name),
                              server.url(QStringLiteral("/live/%1.ts").arg(channel.id)), channel.groupTitle,
                              server.url(QStringLiteral("/logo/%1.png").arg(channel.id)), 1, std::nullopt);
            // Awaiting each toggle lets one change finish before the next begins, so no two of
            // them work on the set at once.
            await(ids->toggle(channel.id, channel));
        }
        auto mediaIds = container->notifier(favoriteMediaIdsProvider);
        value(favoriteMediaIdsProvider);
        // Movies and series go through the same notifier and into one id set. That is why clearing
        // the movies later empties the series too.
        await(mediaIds->toggle(QStringLiteral("m1"), media(QStringLiteral("m1"), MediaItemType::movie, QStringLiteral("Night Train"))));
        await(mediaIds->toggle(QStringLiteral("m2"), media(QStringLiteral("m2"), MediaItemType::movie, QStringLiteral("Blue Harbour"))));
        await(mediaIds->toggle(QStringLiteral("s1"), media(QStringLiteral("s1"), MediaItemType::series, QStringLiteral("The Long Coast"))));
    }

    // Sets both the navigator and the screen. A test may call it repeatedly for other sizes or
    // languages, as long as it has let go of the previous screen and window first.
    FavoritesScreen *show(QSize size, AppLanguage language = AppLanguage::en)
    {
        makeWindow(size, language);
        screen = kestro::testing::showOnFirstPage<FavoritesScreen>(*window, navigator);
        // Runs the events already queued by showing the page, so the caller starts with a screen
        // that has had its first turn.
        QCoreApplication::processEvents();
        return screen;
    }

    // Answers the open confirmation with its destructive button or with Cancel.
    void answer(bool clear)
    {
        // The function returns void because gtest's ASSERT macros need that. The two object names
        // are the buttons' keys in the confirmation, looked up below the navigator since the
        // dialog is one of its pages.
        const QString key = clear ? QStringLiteral("confirm-clear-favorites") : QStringLiteral("cancel-clear-favorites");
        ASSERT_TRUE(waitUntil([&] { return navigator->findChild<AppModalButton *>(key) != nullptr; }));
        QTest::mouseClick(navigator->findChild<AppModalButton *>(key), Qt::LeftButton);
        // Depth 1 means that just the first page, the favourites, is left, so the caller can click
        // on the screen again without hitting the dialog.
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    }

    Navigator *navigator = nullptr;
    FavoritesScreen *screen = nullptr;
};

TEST_F(FavoritesScreenTest, NoFavoritesAtAll)
{
    show({1280, 800});
    // isVisibleTo(screen) asks whether the widget would show if the screen does, so the answer
    // does not depend on the state of the window around it.
    ASSERT_TRUE(waitUntil([&] { return screen->emptyState()->isVisibleTo(screen); }));
    EXPECT_EQ(screen->emptyTitle(), "No live favorites yet");
    EXPECT_EQ(screen->emptyLine(), "Add channels from Live TV or the player to build your personal watch list.");
    EXPECT_FALSE(screen->clearButton()->isVisibleTo(screen));
    for (LibrarySection section : {LibrarySection::liveTv, LibrarySection::movies, LibrarySection::series}) {
        EXPECT_EQ(screen->totalCount(section), 0);
        ASSERT_TRUE(screen->sectionRow(section));
        // The count is an optional, and an empty section must carry a set 0, not an absent value.
        EXPECT_EQ(screen->sectionRow(section)->options().count, std::optional<int>(0));
    }
    // The title and line of the empty state belong to the chosen section, so a change of section
    // has to replace both, even though no favourites come or go.
    screen->select(LibrarySection::series);
    ASSERT_TRUE(waitUntil([&] { return screen->emptyTitle() == "No series favorites yet"; }));
    EXPECT_EQ(screen->emptyLine(), "Add series from the Series section to keep them one tap away.");
}

TEST_F(FavoritesScreenTest, CountsSearchAndRemovingACard)
{
    addFavorites();
    show({1280, 800});
    // Three live channels: the screen opens on Live TV, and the wait covers the time the
    // favourites take to arrive.
    ASSERT_TRUE(waitUntil([&] { return screen->shownCount() == 3; }));
    EXPECT_EQ(screen->totalCount(LibrarySection::movies), 2);
    EXPECT_EQ(screen->totalCount(LibrarySection::series), 1);
    EXPECT_EQ(screen->sectionRow(LibrarySection::movies)->options().count, std::optional<int>(2));
    EXPECT_EQ(screen->sectionTitle()->text(), "Live TV");
    EXPECT_EQ(screen->countText()->text(), "3");
    // The line edit's own placeholder must be empty, because the hint is a separate text next to
    // it; with both set, the hint would appear twice.
    EXPECT_EQ(screen->searchField()->input()->placeholderText().isEmpty(), true) << "the hint is painted";
    EXPECT_EQ(screen->searchField()->hintText()->text(), "Search favorites");

    // Capitals with blanks around them find the channel whose name contains the text.
    QTest::keyClicks(screen->searchField()->input(), "  SPORT ");
    // Of "Nova News", "Atlas Sport" and "Kids Planet", just the second contains "sport" once
    // blanks are trimmed and case is ignored.
    ASSERT_TRUE(waitUntil([&] { return screen->shownCount() == 1; }));
    EXPECT_EQ(screen->shownChannels().first().name, "Atlas Sport");
    EXPECT_EQ(screen->countText()->text(), "1");
    EXPECT_EQ(screen->sectionRow(LibrarySection::liveTv)->options().count, std::optional<int>(3)) << "totals before the search";

    // Nothing matches: "Nothing matched", and the clear button stays.
    QTest::keyClicks(screen->searchField()->input(), "zzz");
    // The keys are added to what the field already holds, so the search is now "  SPORT zzz",
    // which no name contains.
    ASSERT_TRUE(waitUntil([&] { return screen->shownCount() == 0; }));
    EXPECT_EQ(screen->emptyTitle(), "Nothing matched");
    EXPECT_EQ(screen->emptyLine(), "Clear search");
    EXPECT_TRUE(screen->clearButton()->isVisibleTo(screen));

    // The search stays when the section changes.
    screen->searchField()->controller()->setText(QStringLiteral("night"));
    // The text was set while Live TV was shown. Among the movies "night" matches "Night Train" and
    // not "Blue Harbour", so one card proves that the filter came along.
    screen->select(LibrarySection::movies);
    ASSERT_TRUE(waitUntil([&] { return screen->shownMedia().size() == 1; }));
    EXPECT_EQ(screen->shownMedia().first().title, "Night Train");
    screen->searchField()->controller()->clear();
    ASSERT_TRUE(waitUntil([&] { return screen->shownMedia().size() == 2; }));

    // A card's heart removes it from the live grid; the counts go down.
    screen->select(LibrarySection::liveTv);
    // A card's rectangle has no width until the grid is laid out. Clicking earlier would aim at an
    // empty rectangle and miss the card.
    ASSERT_TRUE(waitUntil([&] { return screen->liveGrid() && screen->liveGrid()->visualRect(0).width() > 0; }));
    // favoriteRectOf belongs to FavoriteCardsGrid, while liveGrid() hands out the base type. The
    // cast is unchecked, so the live grid must really be of that class.
    auto *grid = static_cast<FavoriteCardsGrid *>(screen->liveGrid());
    // The id is copied before the click, since afterwards the first shown channel is another one.
    const QString first = screen->shownChannels().first().id;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->favoriteRectOf(0).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return screen->shownCount() == 2; }));
    // Besides the screen's counts, the provider must have lost the id, so the removal is more than
    // a card that disappeared.
    EXPECT_FALSE(value(favoriteChannelIdsProvider).contains(first));
    EXPECT_EQ(screen->sectionRow(LibrarySection::liveTv)->options().count, std::optional<int>(2));
    EXPECT_EQ(screen->countText()->text(), "2");
}

TEST_F(FavoritesScreenTest, ClearingAsksFirstAndMoviesTakeTheSeriesWithThem)
{
    addFavorites();
    show({1280, 800});
    screen->select(LibrarySection::movies);
    ASSERT_TRUE(waitUntil([&] { return screen->shownCount() == 2; }));

    // Cancel changes nothing.
    QTest::mouseClick(screen->clearButton()->pressable(), Qt::LeftButton);
    // The confirmation is pushed as a second page, hence depth 2 while it is open.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2; }));
    EXPECT_TRUE(navigator->findChild<QLabel *>("confirm-message"));
    EXPECT_EQ(navigator->findChild<QLabel *>("confirm-message")->text(),
              "This removes all saved movie and series favorites from this device.");
    answer(false);
    // The answer helper has waited for the dialog to close, so a count of 2 here is the state
    // after Cancel, not one read while the question was still open.
    EXPECT_EQ(screen->totalCount(LibrarySection::movies), 2);

    QTest::mouseClick(screen->clearButton()->pressable(), Qt::LeftButton);
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return screen->totalCount(LibrarySection::movies) == 0; }));
    EXPECT_EQ(screen->totalCount(LibrarySection::series), 0) << "one set of movie and series ids";
    EXPECT_EQ(screen->totalCount(LibrarySection::liveTv), 3);
    // Asks the repository itself, so that the ids are known to be gone from the store and not just
    // from the providers the screen watches.
    EXPECT_TRUE(await(container->read(favoritesRepositoryProvider)->loadFavoriteMediaIds()).isEmpty());
    EXPECT_EQ(screen->emptyTitle(), "No movie favorites yet");
}

TEST_F(FavoritesScreenTest, AFailedClearBringsTheFavoritesBackAndSaysWhy)
{
    addFavorites();
    // The favourites are first stored through the ordinary repository. The new container then
    // reads the same data through RefusingClear, so there is something to clear and a clear that
    // fails.
    disposeContainer();
    container = makeContainer({favoritesRepositoryProvider.overrideWith([](Ref ref) {
        return std::shared_ptr<FavoritesRepository>(std::make_shared<RefusingClear>(ref.watch(pendingMetadataStoreProvider)));
    })});
    // Loads the ids in the new container before the screen is built, as nothing of the disposed
    // container's state carries over.
    value(favoriteChannelIdsProvider);
    show({1280, 800});
    ASSERT_TRUE(waitUntil([&] { return screen->shownCount() == 3; }));
    QTest::mouseClick(screen->clearButton()->pressable(), Qt::LeftButton);
    answer(true);
    // Both the host and its current card can still be null while the failed task is on its way
    // back, so the wait covers the two together.
    ASSERT_TRUE(waitUntil([&] {
        const AppNotificationHost *host = AppNotificationHost::of(screen);
        return host && host->current();
    }));
    EXPECT_EQ(AppNotificationHost::of(screen)->current()->message(),
              "Your favorites could not be cleared on this device, so they have been kept.");
    // The count is waited for, as the screen may need some turns after the message before it shows
    // the three channels again.
    EXPECT_TRUE(waitUntil([&] { return screen->totalCount(LibrarySection::liveTv) == 3; })) << "the favourites are back";
    EXPECT_EQ(value(favoriteChannelIdsProvider).size(), 3);
}

TEST_F(FavoritesScreenTest, PickerBelow700AndTheMediaCardShape)
{
    addFavorites();
    // One row per window size: whether the side list is there, and the expected aspect ratio of a
    // media card.
    struct Case {
        QSize window;
        bool side;
        double aspect;
    };
    // The sizes sit on both sides of each edge. 699 and 700 wide differ in the side list. 899x900,
    // taller than wide, gives 0.82 and the square 899x899 gives 0.72, while 900x1000 gives 0.72
    // although it is taller than wide.
    for (const Case &c : {Case{{699, 1000}, false, 0.82}, Case{{700, 1000}, true, 0.82}, Case{{800, 1000}, true, 0.82},
                          Case{{1000, 800}, true, 0.72}, Case{{899, 900}, true, 0.82}, Case{{899, 899}, true, 0.72},
                          Case{{900, 1000}, true, 0.72}}) {
        show(c.window);
        ASSERT_TRUE(waitUntil([&] { return screen->totalCount(LibrarySection::liveTv) == 3; }));
        // Below 700 the rows are not merely hidden: sectionRow returns null, so code for narrow
        // windows must not dereference it.
        EXPECT_EQ(screen->sectionRow(LibrarySection::liveTv) != nullptr, c.side) << c.window.width();
        EXPECT_EQ(screen->sectionPicker()->isVisibleTo(screen), !c.side) << c.window.width();
        EXPECT_DOUBLE_EQ(screen->mediaAspectRatio(), c.aspect) << c.window.width() << "x" << c.window.height();
        if (!c.side) {
            const CategoryPickerOptions &picker = screen->sectionPicker()->options();
            EXPECT_EQ(picker.categories, (QStringList{"Live TV", "Movies", "Series"}));
            EXPECT_EQ(picker.counts.value("Movies"), 2);
            // The picker reports a choice by its label, so the screen has to map "Series" back to
            // the section. The callback is called directly, without opening the picker.
            picker.onSelected("Series");
            EXPECT_EQ(screen->section(), LibrarySection::series);
        }
        // The pointer is cleared before the window and its widgets go, and the next round builds
        // both afresh.
        screen = nullptr;
        window.reset();
    }
}

TEST_F(FavoritesScreenTest, OpeningAChannelShowsLiveTvAndTheFullscreenPlayer)
{
    addFavorites();
    countFullscreenOpens();
    QList<QString> details;
    // Stands in for the details page and just records the id. The list is captured by reference,
    // so it has to outlive the clicks made in this test.
    routes->openMediaDetails = [&details](QWidget *, MediaItem item) -> QCoro::Task<void> {
        details.append(item.id);
        co_return;
    };
    show({1280, 800});
    ASSERT_TRUE(waitUntil([&] { return screen->liveGrid() && screen->liveGrid()->visualRect(1).width() > 0; }));
    // The spy is attached before the click so that the signal cannot be missed. Once it has
    // arrived, the selection, tab, recent list and player state are read without further waiting.
    QSignalSpy opened(screen, &FavoritesScreen::channelOpened);
    const Channel channel = screen->shownChannels().at(1);
    QTest::mouseClick(screen->liveGrid()->viewport(), Qt::LeftButton, {},
                      screen->liveGrid()->visualRect(1).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(container->read(selectedChannelProvider)->id, channel.id);
    EXPECT_EQ(container->read(shellTabProvider), 2) << "the Live TV tab";
    EXPECT_EQ(value(recentChannelsProvider).first().id, channel.id);
    EXPECT_EQ(container->read(playbackControllerProvider)->state()->currentChannel->id, channel.id);
    EXPECT_EQ(fullscreenOpens, 1);

    // A movie opens its details page.
    screen->select(LibrarySection::movies);
    ASSERT_TRUE(waitUntil([&] { return screen->mediaGrid() && screen->mediaGrid()->visualRect(0).width() > 0; }));
    QTest::mouseClick(screen->mediaGrid()->viewport(), Qt::LeftButton, {},
                      screen->mediaGrid()->visualRect(0).center().toPoint());
    // There is no wait here: the click is delivered synchronously, so the route must have been
    // called by the time mouseClick returns.
    EXPECT_EQ(details, QList<QString>{screen->shownMedia().first().id});
}

// A store that cannot keep the recent list (a full disk) never keeps the channel from playing.
TEST_F(FavoritesScreenTest, AChannelCardPlaysWhenTheRecentListCannotBeSaved)
{
    addFavorites();
    countFullscreenOpens();
    // Just writes to the recent list are refused, so the favourites stored above still load and
    // the card can be clicked.
    refuseWritesTo(QStringLiteral("recent_channels"));
    show({1280, 800});
    ASSERT_TRUE(waitUntil([&] { return screen->liveGrid() && screen->liveGrid()->visualRect(0).width() > 0; }));
    QSignalSpy opened(screen, &FavoritesScreen::channelOpened);
    const Channel channel = screen->shownChannels().at(0);
    QTest::mouseClick(screen->liveGrid()->viewport(), Qt::LeftButton, {},
                      screen->liveGrid()->visualRect(0).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    // The optional is copied and asserted before it is used, because dereferencing an empty one
    // would be undefined if playback had not begun.
    const std::optional<Channel> current = container->read(playbackControllerProvider)->state()->currentChannel;
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, channel.id);
    EXPECT_EQ(fullscreenOpens, 1);
    EXPECT_TRUE(value(recentChannelsProvider).isEmpty()) << "nothing was recorded";
}

TEST_F(FavoritesScreenTest, Screenshots)
{
    addFavorites();
    // Two languages times three combinations of section and size make six windows, each with its
    // own picture and the same set of checks.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const auto &[section, size] : {std::pair{LibrarySection::liveTv, QSize(1280, 800)},
                                            std::pair{LibrarySection::movies, QSize(1280, 800)},
                                            std::pair{LibrarySection::movies, QSize(640, 1000)}}) {
            show(size, language);
            screen->select(section);
            ASSERT_TRUE(waitUntil([&] { return screen->shownCount() > 0; }));
            saveScreenshot(screenshotName(section == LibrarySection::liveTv ? QStringLiteral("favorites_live")
                                                                            : QStringLiteral("favorites_movies"),
                                          size, language));

            // Names the section, size and language in a failure, which the line number alone could
            // not tell inside these loops.
            SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4").arg(int(section)).arg(size.width()).arg(size.height())
                             .arg(appLanguageCode(language)).toStdString());
            const bool live = section == LibrarySection::liveTv;
            const bool arabic = language == AppLanguage::ar;
            // The section's own cards in its own grid, under its title and count, with nothing cut off.
            EXPECT_EQ(screen->shownCount(), live ? 3 : 2);
            AppResponsiveMediaGrid *grid = live ? screen->liveGrid() : screen->mediaGrid();
            ASSERT_TRUE(grid);
            EXPECT_TRUE(grid->isVisibleTo(screen));
            EXPECT_FALSE(screen->emptyState()->isVisibleTo(screen));
            EXPECT_TRUE(screen->clearButton()->isVisibleTo(screen));
            EXPECT_EQ(screen->sectionTitle()->text(), appText(screen, live ? AppText::liveTV : AppText::movies));
            EXPECT_EQ(screen->countText()->text(), live ? "3" : "2");
            // The names of cut-off widgets are joined and compared with an empty text, so a
            // failure prints which widgets they are.
            EXPECT_EQ(kestro::testing::widgetsCutOff(screen).join(u", ").toStdString(), "");
            // From 700 pixels the sections are a side list at the language's leading edge; below, a picker.
            if (size.width() >= 700) {
                CategoryListItem *row = screen->sectionRow(section);
                ASSERT_TRUE(row);
                // Positions are mapped to the screen's coordinates, because the row and the grid
                // have different parents and their own coordinates cannot be compared.
                const int centre = row->mapTo(screen, row->rect().center()).x();
                EXPECT_EQ(centre < screen->width() / 2, !arabic);
                const QRect rowArea(row->mapTo(screen, QPoint()), row->size());
                const QRect gridArea(grid->mapTo(screen, QPoint()), grid->size());
                // QRect::right() is the last pixel inside, left + width - 1. A list that touches
                // the grid without overlapping it therefore passes in both directions.
                if (arabic)
                    EXPECT_GE(rowArea.left(), gridArea.right()) << "the list stands right of the cards";
                else
                    EXPECT_LE(rowArea.right(), gridArea.left()) << "the list stands left of the cards";
            } else {
                EXPECT_TRUE(screen->sectionPicker()->isVisibleTo(screen));
            }
            screen = nullptr;
            window.reset();
        }
    }
}

} // namespace
} // namespace kestro
