// The Movies and Series tabs in the real shell over the real container and store: browsing, sorting,
// paging, searching, opening details, playing and resuming through the real controller, and the
// state that a tab keeps while another one shows.
#include "library_fixture.h"
#include "library_test_support.h"

#include "buttons/app_button.h"
#include "choice/app_selection_list.h"
#include "widgets/app_state_card.h"
#include "widgets/category_selector_button.h"
#include "widgets/section_top_bar.h"
#include "fields/app_search_field.h"
#include "features/library/application/media_details_rules.h"
#include "features/library/presentation/library_media_grid.h"
#include "grid/scroll_controller.h"
#include "images/network_image_loader.h"
#include "library/catalog_panels.h"
#include "text/kestro_label.h"
#include "motion/hover_grow.h"
#include "player/playback_outcome_views.h"
#include "testing/screenshots.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <future>
#include <mutex>

using kestro::testing::await;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// Common ground for the catalogue tests. Each test saves a catalogue, shows the shell and drives
// the MediaLibraryScreen directly, then polls with waitUntil because results arrive through the
// event loop. Timers do not run by themselves here: the test fires them, so a debounce takes no
// real time and its pending state can be checked.
class MediaLibraryScreenTest : public testing::LibraryTest {
protected:
    // Saves the items, shows the shell and waits until the Movies screen has data. It returns a
    // value, so it can only use EXPECT: a failure is recorded but the test runs on. Callers
    // therefore have to ASSERT_NE the result against nullptr before using it.
    MediaLibraryScreen *openMovies(const QList<MediaItem> &items, QSize size = {1280, 800},
                                   AppLanguage language = AppLanguage::en)
    {
        addLibrary(items);
        showShell(size, language);
        MediaLibraryScreen *screen = library();
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::data; }));
        }
        return screen;
    }
    // Types into the title search and lets the quiet time pass.
    void search(MediaLibraryScreen *screen, const QString &text)
    {
        // The text goes in through the field's controller, not through key events, so one call
        // starts one search. Text shorter than two characters after trimming starts no timer, so
        // this helper needs at least two.
        screen->searchField()->controller()->setText(text);
        timers.fireNext(MediaLibraryScreen::searchDebounce); // the player's timers may be pending too
        // A failed ASSERT here only leaves this helper. The calling test goes on, so callers still
        // check the resulting items themselves.
        ASSERT_TRUE(waitUntil([&] { return !screen->searching(); }));
        // Delivers what is still queued after the search has ended, so that callers can look at
        // the items and the state card at once.
        QCoreApplication::processEvents();
    }
    // Titles of the first count items, or of all of them when count is negative. A count beyond
    // the end gives the whole list.
    QStringList titles(const QList<MediaItem> &items, int count = -1) const
    {
        QStringList out;
        for (const MediaItem &item : items.mid(0, count < 0 ? items.size() : count))
            out.append(item.title);
        return out;
    }
};

// Built-in rows and provider categories share one list of string keys, so equal names could
// collide. The test gives one title the category "Favorites" and another "All" and checks that the
// built-in rows keep their place, their meaning and their counts.
TEST_F(MediaLibraryScreenTest, BrowsesCategoriesWithBuiltInRowsFirstAndCountsOfAllMatches)
{
    QList<MediaItem> items = movies(100, 4);
    // A provider category named like a built-in row never replaces it.
    items[0].category = QStringLiteral("Favorites");
    items[1].category = QStringLiteral("All");
    MediaLibraryScreen *screen = openMovies(items);
    ASSERT_NE(screen, nullptr);
    const QStringList keys = screen->categoryKeys();
    // Five built-in rows plus at least one category of the provider.
    ASSERT_GE(keys.size(), 6);
    EXPECT_EQ(keys.mid(0, 5), (QStringList{QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"),
                                           QStringLiteral("@discovery/suggested"), QStringLiteral("Favorites"),
                                           QStringLiteral("All")}));
    // A single key for each name: the provider's category neither adds a second row nor takes the
    // built-in one over.
    EXPECT_EQ(keys.count(QStringLiteral("Favorites")), 1);
    EXPECT_EQ(keys.count(QStringLiteral("All")), 1);
    // The counts tell whose row it is. "All" counts the 100 titles, not the one title whose
    // category is "All", and "Favorites" counts 0 although one title has that category, because
    // nothing has been marked as a favourite.
    EXPECT_EQ(screen->categoryCounts().value(QStringLiteral("All")), 100);
    EXPECT_EQ(screen->categoryCounts().value(QStringLiteral("Favorites")), 0);
    EXPECT_TRUE(screen->isWideLayout());
    EXPECT_TRUE(screen->categorySidebar()->isVisible());

    // 100 items: the grid holds 36, the frame counts 100.
    EXPECT_EQ(screen->orderedItems().size(), 100);
    EXPECT_EQ(screen->resultsPanel()->heading()->countText(), QStringLiteral("100"));

    // 100 titles over 4 categories give 25 in each. Index 1 would belong to "Category 01" but was
    // renamed to "All", which leaves 24.
    screen->selectCategory(QStringLiteral("Category 01"));
    // 25 in the category, one of them moved to the provider's "All".
    ASSERT_TRUE(waitUntil([&] { return screen->orderedItems().size() == 24; }));
    EXPECT_EQ(screen->topBar()->titleLabel()->text(), QStringLiteral("CATEGORY 01"));
    EXPECT_EQ(screen->resultsPanel()->heading()->countText(), QStringLiteral("24"));

    // A favourite shows under "Favorites" at once.
    value(favoriteMediaIdsProvider);
    // The item at index 5 is a plain "Category 01" title, so it can only reach the "Favorites" row
    // by being marked. The title at index 0, whose provider category is "Favorites", must not
    // appear beside it.
    screen->toggleFavorite(items[5]);
    ASSERT_TRUE(waitUntil([&] { return screen->categoryCounts().value(QStringLiteral("Favorites")) == 1; }));
    screen->selectCategory(QStringLiteral("Favorites"));
    ASSERT_TRUE(waitUntil([&] { return screen->orderedItems().size() == 1; }))
        << screen->selectedCategory().toStdString() << " " << screen->orderedItems().size();
    EXPECT_EQ(screen->orderedItems().first().id, items[5].id);
}

// Sorting has to reset two things together, the number of items shown and the scroll position. The
// test first grows the page and scrolls down, since a fresh grid would pass without any reset.
TEST_F(MediaLibraryScreenTest, SortChangeReturnsToTheFirstPageAtTheTop)
{
    QList<MediaItem> items = movies(300, 3);
    // Titles a locale-aware or case-sensitive order would place elsewhere: digits, marks, accents,
    // capitals, non-Latin scripts and twins that differ only in case (ordered by id).
    const QStringList hostile{QStringLiteral("éclair"), QStringLiteral("Zebra"), QStringLiteral("apple"),
                              QStringLiteral("Äpfel"), QStringLiteral("_Underscore"), QStringLiteral("10 Things"),
                              QStringLiteral("9 Lives"), QStringLiteral("Ölmühle"), QStringLiteral("Ω Omega"),
                              QStringLiteral("Ярмарка"), QStringLiteral("ZEBRA"), QStringLiteral("émile"),
                              QStringLiteral("[Bracket]"), QStringLiteral("the end"), QStringLiteral("The End")};
    // Spreads the 15 titles through the catalogue at indexes 0, 19, 38 and so on up to 266, so
    // they start far apart and only a sort of the whole list, not of the loaded page, can bring
    // them into order.
    for (int i = 0; i < hostile.size(); ++i)
        items[i * 19].title = hostile[i];
    MediaLibraryScreen *screen = openMovies(items, {1280, 800});
    ASSERT_NE(screen, nullptr);
    LibraryMediaGrid *grid = screen->grid();
    ASSERT_TRUE(waitUntil([&] { return grid->itemCount() >= 36; }));
    // Scroll to the end until the page has grown.
    ASSERT_TRUE(waitUntil([&] {
        // The maximum is read again on every poll because it moves as items are added. Each jump
        // to the end can ask for the next page, until three pages of 36, or 108 items, are
        // allowed.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        return screen->visibleLimit() >= 108;
    }));
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    screen->setSort(CatalogSort::title);
    // The grid must shrink back to one page. Waiting for exactly 36 works because the grid had
    // grown past that before the sort.
    ASSERT_TRUE(waitUntil([&] { return grid->itemCount() == 36; }));
    EXPECT_EQ(screen->visibleLimit(), 36);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    // The whole order: lower-cased titles by code units, the id between equals.
    QList<MediaItem> expected = items;
    // Lower-casing makes "Zebra" and "ZEBRA" equal, and the id then decides, so the order has no
    // ties and the full list of ids can be compared. The comparison goes by code units and not by
    // locale: "äpfel" comes after every title that starts with a plain a to z.
    std::sort(expected.begin(), expected.end(), [](const MediaItem &a, const MediaItem &b) {
        const int order = a.title.toLower().compare(b.title.toLower());
        return order != 0 ? order < 0 : a.id < b.id;
    });
    QStringList expectedIds;
    for (const MediaItem &item : expected)
        expectedIds << item.id;
    QStringList shownIds;
    for (const MediaItem &item : screen->orderedItems())
        shownIds << item.id;
    EXPECT_EQ(shownIds, expectedIds);
    // The start of the order spelled out: '1' comes before '9', so "10 Things" precedes "9 Lives"
    // with no numeric reading, then '[' and '_', which both lie below 'a' in code units.
    EXPECT_EQ(titles(screen->orderedItems(), 5),
              (QStringList{"10 Things", "9 Lives", "[Bracket]", "_Underscore", "apple"}));
}

TEST_F(MediaLibraryScreenTest, TallWindowThatCannotScrollStillPagesToTheEnd)
{
    // The first 36 posters fit a 2560-high window without a scroll bar: paging must not wait for a
    // scroll that cannot happen.
    MediaLibraryScreen *screen = openMovies(movies(50, 1), {1600, 2560});
    ASSERT_NE(screen, nullptr);
    // Nothing scrolls here, so the remaining 14 of the 50 items can only come from the grid
    // filling its own free height. The message tells at which count it stopped.
    ASSERT_TRUE(waitUntil([&] { return screen->gridItemCount() == 50; }))
        << "stuck at " << screen->gridItemCount();
    EXPECT_EQ(screen->grid()->itemCount(), 50);
}

TEST_F(MediaLibraryScreenTest, SearchRunsAfterTheQuietTimeAndOnlyForTwoCharacters)
{
    // 60 titles are more than one page of 36, so the checks use orderedItems(), which holds all
    // matches and not only those loaded into the grid.
    QList<MediaItem> items = movies(60, 3);
    items[7].plot = QStringLiteral("A lighthouse keeper and a storm");
    MediaLibraryScreen *screen = openMovies(items);
    ASSERT_NE(screen, nullptr);

    // One character (after trimming) leaves the category unfiltered and starts no job.
    screen->searchField()->controller()->setText(QStringLiteral("  e"));
    // Trimming leaves "e", a single character. No pending timer means that no search was even
    // planned.
    EXPECT_EQ(timers.pendingCount(), 0);
    EXPECT_EQ(screen->orderedItems().size(), 60);

    screen->searchField()->controller()->setText(QStringLiteral(" lighthouse "));
    EXPECT_TRUE(screen->searching());
    // Checks the delay that was asked for without waiting for it. Until the timer is fired by hand
    // the search counts as running and the old 60 items stay.
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(280));
    EXPECT_EQ(screen->orderedItems().size(), 60) << "the grid keeps its items while the search waits";
    timers.fireNext();
    ASSERT_TRUE(waitUntil([&] { return !screen->searching(); }));
    QCoreApplication::processEvents();
    // Only the plot of the title at index 7 holds the word; its title is "Orbit 7". The blanks
    // around the typed word are ignored for matching but stay in the box.
    ASSERT_EQ(screen->orderedItems().size(), 1) << "the plot is searched too";
    EXPECT_EQ(screen->orderedItems().first().id, items[7].id);
    EXPECT_EQ(screen->searchField()->controller()->text(), QStringLiteral(" lighthouse "))
        << "the box keeps what was typed";

    // A search overtaken by newer text is dropped.
    screen->searchField()->controller()->setText(QStringLiteral("river"));
    // Both texts are set before a timer fires, and one firing must be enough to finish. Had the
    // first text won, the list would hold the "River" titles instead.
    screen->searchField()->controller()->setText(QStringLiteral("orbit 7"));
    timers.fireNext();
    ASSERT_TRUE(waitUntil([&] { return !screen->searching(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(screen->orderedItems()), QStringList{QStringLiteral("Orbit 7")});

    search(screen, QStringLiteral("zzzz"));
    ASSERT_NE(screen->stateCard(), nullptr);
    EXPECT_EQ(screen->stateCard()->title(), QStringLiteral("No results found"));
    // The button is found by its object name, so renaming that in the card breaks this lookup.
    // Pressing it has to undo both the filter and the text in the search field.
    auto *clear = screen->stateCard()->findChild<AppButton *>(QStringLiteral("clear-catalog-results"));
    ASSERT_NE(clear, nullptr);
    clear->press();
    ASSERT_TRUE(waitUntil([&] { return screen->orderedItems().size() == 60; }));
    EXPECT_EQ(screen->searchField()->controller()->text(), QString());
}

// Results inside a category, sorted: the grid shows, counts and opens the matching titles of that
// category in the chosen order.
TEST_F(MediaLibraryScreenTest, SortedSearchResultsOfACategoryOpenTheirOwnTitles)
{
    // The category, the search text and the sort each narrow or reorder the same list. The test
    // builds the expected list on its own from the visible catalogue and compares it before and
    // after sorting.
    MediaLibraryScreen *screen = openMovies(movies(120, 3));
    ASSERT_NE(screen, nullptr);
    screen->selectCategory(QStringLiteral("Category 01"));
    search(screen, QStringLiteral("echo"));
    QList<MediaItem> expected;
    // In catalogue order, as the store gives it back.
    for (const MediaItem &item : screen->visibleCatalog())
        if (item.category == QStringLiteral("Category 01") &&
            (item.title + u' ' + item.plot.value_or(QString())).toLower().contains(QStringLiteral("echo")))
            expected.append(item);
    // At least three matches are needed, because the row at index 2 is opened below.
    ASSERT_GT(expected.size(), 2);
    EXPECT_EQ(titles(screen->orderedItems()), titles(expected));

    std::stable_sort(expected.begin(), expected.end(), [](const MediaItem &a, const MediaItem &b) {
        const int order = a.title.toLower().compare(b.title.toLower());
        return order != 0 ? order < 0 : a.id < b.id;
    });
    screen->setSort(CatalogSort::title);
    ASSERT_TRUE(waitUntil([&] { return titles(screen->orderedItems()) == titles(expected); }))
        << titles(screen->orderedItems()).join(u',').toStdString();
    EXPECT_EQ(screen->orderedCount(), expected.size());
    // The matches fit into one page, so the grid holds as many items as the search found.
    EXPECT_EQ(screen->grid()->itemCount(), int(expected.size()));

    QSignalSpy opened(screen, &MediaLibraryScreen::itemOpened);
    // Emits the grid's own signal instead of clicking a poster. The index counts in the sorted and
    // filtered list, so mapping it through the unsorted catalogue would open another title.
    emit screen->grid()->activated(2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), expected.at(2).id);
}

// Follows one movie from a saved position to the player: the position is stored, the details page
// offers to resume, the controller opens the file and seeks once the length is known, and the
// movie lands in the recent list.
TEST_F(MediaLibraryScreenTest, OpensDetailsPlaysAndResumesAMovieThroughTheController)
{
    QList<MediaItem> items = movies(10, 2);
    items[3].tmdbId = QStringLiteral("603");
    MediaLibraryScreen *screen = openMovies(items);
    ASSERT_NE(screen, nullptr);
    // A saved position past the threshold.
    await(store()->savePlaybackProgress({items[3].id, 95 * 60 * 1000 + 7000, 120 * 60 * 1000, 1, false}));

    screen->openItem(items[3]);
    ASSERT_TRUE(waitUntil([&] { return details() != nullptr; }));
    MediaDetailsScreen *page = details();
    EXPECT_EQ(page->item().id, items[3].id);
    // The button appears only after the saved position has been read from the store, so the page
    // alone is not enough to wait for.
    ASSERT_TRUE(waitUntil([&] { return page->resumeButton()->isVisibleTo(page); }));
    EXPECT_EQ(page->resumeButton()->label(), QStringLiteral("Resume 95:07"));
    EXPECT_TRUE(page->playShowsResumeIcon());
    ASSERT_NE(page->checkpoint(), nullptr);
    // Play, the first button, grows under the pointer.
    ASSERT_NE(page->firstButtonHover(), nullptr);
    EXPECT_EQ(page->firstButtonHover()->target(), page->playButton());
    EXPECT_EQ(page->playButton()->cursor().shape(), Qt::PointingHandCursor);
    kestro::testing::saveScreenshot(window.get(), QStringLiteral("details-movie-1280x800"));

    // Resume: the controller opens the movie and goes to the saved position.
    page->resumeButton()->press();
    // Engines are created as playback needs them, so the list may still be empty. Both conditions
    // are checked in this order to keep back() off an empty list.
    ASSERT_TRUE(waitUntil([&] { return !engines.empty() && !engines.back()->opens.isEmpty(); }));
    EXPECT_EQ(engines.back()->opens.last().url, items[3].playbackUrl.value());
    const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
    // The source is set separately from the engine's open call and has to be waited for before it
    // is read. It carries the id and the tmdbId of the movie on to the player.
    ASSERT_TRUE(waitUntil([&] { return controller->state()->source != nullptr; }));
    EXPECT_EQ(controller->state()->source->id, items[3].id);
    EXPECT_EQ(controller->state()->source->tmdbId, std::optional<QString>(QStringLiteral("603")));
    // The engine tells the length once the file is open; the saved position follows.
    engines.back()->reportDuration(std::chrono::minutes(120));
    // The seek depends on the reported length. Without the report above, this wait would run out.
    ASSERT_TRUE(waitUntil([&] { return engines.back()->calls.filter(QStringLiteral("seek")).size() > 0; }));
    EXPECT_EQ(engines.back()->calls.filter(QStringLiteral("seek")).first(), QStringLiteral("seek 5707.0000"));
    // The movie goes to the fullscreen player page and is recorded as recently watched.
    ASSERT_TRUE(waitUntil([&] { return navigator->top() && navigator->top()->name() == u"/player"; }));
    const QList<MediaItem> recent = value(recentMediaItemsProvider);
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first().id, items[3].id);
}

// Runs the same page with one, two and three visible buttons, in wide and tall windows and in a
// right-to-left language, and leaves the measuring to expectActionsFillTheRow.
TEST_F(MediaLibraryScreenTest, ActionButtonsCoverTheRowUpToTheFavouriteButton)
{
    const struct {
        QSize size;
        AppLanguage language;
        bool resumable;
        bool trailer;
        QStringList buttons;
    } cases[] = {
        // The end-to-end journey's window: Play alone spans the row.
        {{1440, 900}, AppLanguage::en, false, false, {"details-play"}},
        {{1920, 1080}, AppLanguage::ar, true, false, {"details-play", "details-resume"}},
        {{800, 1280}, AppLanguage::en, true, true, {"details-play", "details-resume", "details-trailer"}},
    };
    const QList<MediaItem> items = movies(3, 1);
    addLibrary(items);
    int index = 0;
    for (const auto &c : cases) {
        // Each case takes its own movie, so neither a saved position nor an enrichment already
        // loaded for one case shows up in the next.
        const MediaItem item = items.at(index++);
        SCOPED_TRACE(item.id.toStdString());
        if (c.resumable)
            await(store()->savePlaybackProgress({item.id, 95 * 60 * 1000 + 7000, 120 * 60 * 1000, 1, false}));
        service.setTmdbEnrichment(c.trailer ? QJsonObject{{QStringLiteral("matched"), false},
                                                          {QStringLiteral("trailerUrl"), QStringLiteral("https://t.example/1")}}
                                            : QJsonObject{{QStringLiteral("matched"), false}});
        // The saved position and the enrichment answer are in place before the page opens, because
        // the page loads both on opening.
        showShell(c.size, c.language);
        MediaLibraryScreen *screen = library();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::data; }));
        screen->openItem(item);
        ASSERT_TRUE(waitUntil([&] { return details() != nullptr; }));
        MediaDetailsScreen *page = details();
        // A missing trailer button also describes a page that is still loading. Waiting for the
        // enrichment value as well makes sure that the row has its final buttons before it is
        // measured.
        ASSERT_TRUE(waitUntil([&] {
            return page->resumeButton()->isVisibleTo(page) == c.resumable &&
                   page->trailerButton()->isVisibleTo(page) == c.trailer &&
                   container->read(tmdbEnrichmentProvider(item)).hasValue();
        }));
        QCoreApplication::processEvents();
        testing::expectActionsFillTheRow(page, c.buttons);
        page->handleBack();
        // The page must be gone before the next round, or the wait for details() there could be
        // met by this old page.
        ASSERT_TRUE(waitUntil([&] { return details() == nullptr; }));
    }
}

// The counterpart to resuming: Play on a movie with a saved position ignores that position and
// deletes it.
TEST_F(MediaLibraryScreenTest, PlayOnAResumableMovieStartsOver)
{
    QList<MediaItem> items = movies(4, 1);
    MediaLibraryScreen *screen = openMovies(items);
    ASSERT_NE(screen, nullptr);
    // 20 seconds into a one-minute movie, enough for the page to offer resuming.
    await(store()->savePlaybackProgress({items[1].id, 20000, 60000, 1, false}));
    screen->openItem(items[1]);
    ASSERT_TRUE(waitUntil([&] { return details() && details()->playShowsResumeIcon(); }));
    details()->playButton()->press();
    ASSERT_TRUE(waitUntil([&] { return !engines.empty() && !engines.back()->opens.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return navigator->top() && navigator->top()->name() == u"/player"; }));
    // The length report is what sets off the seek when resuming. It has to be sent here too, since
    // without it the missing seek would prove nothing.
    engines.back()->reportDuration(std::chrono::minutes(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(engines.back()->calls.filter(QStringLiteral("seek")).isEmpty()) << "Play starts at the beginning";
    EXPECT_EQ(await(store()->loadPlaybackProgress(items[1].id)), std::nullopt) << "the saved position is gone";
}

// A store that cannot keep the recent list (a full disk) never keeps the movie from playing.
TEST_F(MediaLibraryScreenTest, PlayWorksWhenTheRecentListCannotBeSaved)
{
    QList<MediaItem> items = movies(2, 1);
    MediaLibraryScreen *screen = openMovies(items);
    ASSERT_NE(screen, nullptr);
    // Set only after the library is open, so the writes that prepare the catalogue are not
    // affected.
    refuseWritesTo(QStringLiteral("recent_media"));
    screen->openItem(items[1]);
    ASSERT_TRUE(waitUntil([&] { return details() && details()->playButton()->isVisibleTo(details()); }));
    details()->playButton()->press();
    ASSERT_TRUE(waitUntil([&] { return !engines.empty() && !engines.back()->opens.isEmpty(); }));
    EXPECT_EQ(engines.back()->opens.last().url, items[1].playbackUrl.value());
    EXPECT_TRUE(waitUntil([&] { return navigator->top() && navigator->top()->name() == u"/player"; }));
    EXPECT_TRUE(value(recentMediaItemsProvider).isEmpty()) << "nothing was recorded";
}

// One accepted and three refused addresses: a script, an https address that carries a user name
// and password, and a scheme of another kind. A refused address must neither show a button nor be
// opened when handed to openTrailerUrl directly.
TEST_F(MediaLibraryScreenTest, TrailerButtonOnlyForAnAddressTheBrowserMayOpen)
{
    const struct {
        const char *address;
        bool shown;
    } cases[] = {{"https://trailers.example/watch?v=1", true},
                 {"javascript:alert(1)", false},
                 {"https://user:pw@trailers.example/t", false},
                 {"kestro-app://trailer", false}};
    // One title per case: each enrichment is loaded once, by its own page.
    const QList<MediaItem> items = movies(4, 1);
    addLibrary(items);
    showShell();
    MediaLibraryScreen *screen = library();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::data; }));
    int index = 0;
    for (const auto &c : cases) {
        // The answer has to be set before the page opens, because the page asks for the enrichment
        // of its item when it opens.
        service.setTmdbEnrichment(QJsonObject{{QStringLiteral("matched"), false},
                                              {QStringLiteral("trailerUrl"), QString::fromUtf8(c.address)}});
        const MediaItem item = items.at(index++);
        screen->openItem(item);
        ASSERT_TRUE(waitUntil([&] { return details() && details()->item().id == item.id; }));
        MediaDetailsScreen *page = details();
        if (c.shown) {
            ASSERT_TRUE(waitUntil([&] { return page->trailerButton()->isVisibleTo(page); })) << c.address;
            page->trailerButton()->press();
            // The whole list is compared, so one press must launch exactly one address. This holds
            // because the accepted case comes first.
            EXPECT_EQ(launchedTrailers, QStringList{QString::fromUtf8(c.address)});
        } else {
            // The enrichment arrives, and still no trailer is offered.
            ASSERT_TRUE(waitUntil([&] { return container->read(tmdbEnrichmentProvider(item)).hasValue(); })) << c.address;
            // Lets the page react to the enrichment that has just arrived. Checking sooner could
            // find the button hidden merely because the page had not been updated.
            QCoreApplication::processEvents();
            EXPECT_FALSE(page->trailerButton()->isVisibleTo(page)) << c.address;
            EXPECT_FALSE(openTrailerUrl(QString::fromUtf8(c.address))) << c.address;
        }
        page->handleBack();
        ASSERT_TRUE(waitUntil([&] { return details() == nullptr; }));
    }
    // The refused cases added nothing to the single launch of the first one.
    EXPECT_EQ(launchedTrailers.size(), 1);
}

// Sets a category, a sort and a search together, leaves the tab and comes back. Everything is
// compared with what was there before, including the order of the titles.
TEST_F(MediaLibraryScreenTest, KeepsCategorySearchAndSortAcrossTabSwitches)
{
    MediaLibraryScreen *screen = openMovies(movies(90, 3));
    ASSERT_NE(screen, nullptr);
    screen->selectCategory(QStringLiteral("Category 02"));
    screen->setSort(CatalogSort::year);
    search(screen, QStringLiteral("echo"));
    const QStringList before = titles(screen->orderedItems());
    // Two empty lists would be equal as well, so the comparison at the end needs at least one
    // match.
    ASSERT_FALSE(before.isEmpty());

    container->notifier(shellTabProvider)->select(ShellTab::liveTv);
    QCoreApplication::processEvents();
    container->notifier(shellTabProvider)->select(ShellTab::movies);
    QCoreApplication::processEvents();
    // The same pointer shows that the screen was kept and not rebuilt from saved values.
    EXPECT_EQ(library(), screen) << "the tab keeps its screen";
    EXPECT_EQ(screen->selectedCategory(), QStringLiteral("Category 02"));
    EXPECT_EQ(screen->sort(), CatalogSort::year);
    EXPECT_EQ(screen->searchField()->controller()->text(), QStringLiteral("echo"));
    EXPECT_EQ(titles(screen->orderedItems()), before);
}

// A resize across the compact threshold builds a new results frame: it keeps its heading and count.
TEST_F(MediaLibraryScreenTest, TheResultsHeadingKeepsItsTitleAcrossAResize)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        SCOPED_TRACE(appLanguageCode(language).toStdString());
        MediaLibraryScreen *screen = openMovies(movies(121, 11), {1440, 900}, language);
        ASSERT_NE(screen, nullptr);
        // From here on this string hides the fixture's movies() function for the rest of the loop
        // body. The heading is taken from the localizations because the second round runs in
        // Arabic.
        const QString movies = AppLocalizations::of(screen).sectionLabel(1) /* Movies */;
        EXPECT_EQ(screen->resultsPanel()->titleLabel()->text(), movies);
        // Kept only to tell the old frame from the new one by address. It must not be dereferenced
        // after the resize, when the old frame may be gone.
        const CatalogResultsPanel *before = screen->resultsPanel();
        kestro::testing::saveScreenshot(window.get(), QStringLiteral("library-heading-1440x900-") + appLanguageCode(language));
        // 650 lies below the 700 pixels from which the layout counts as wide, so the results frame
        // is rebuilt. Going back to 1440 crosses the threshold the other way.
        window->resize(650, 1000);
        ASSERT_TRUE(waitUntil([&] { return screen->resultsPanel() != before; })) << "a compact frame";
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->resultsPanel()->titleLabel()->text(), movies);
        EXPECT_EQ(screen->resultsPanel()->heading()->countText(), QStringLiteral("121"));
        kestro::testing::saveScreenshot(window.get(), QStringLiteral("library-heading-650x1000-") + appLanguageCode(language));
        // A category keeps its own heading too.
        screen->selectCategory(QStringLiteral("Category 02"));
        QCoreApplication::processEvents();
        const CatalogResultsPanel *compact = screen->resultsPanel();
        window->resize(1440, 900);
        ASSERT_TRUE(waitUntil([&] { return screen->resultsPanel() != compact; }));
        QCoreApplication::processEvents();
        // The provider's category name is shown as it is in both languages, unlike the translated
        // section title.
        EXPECT_EQ(screen->resultsPanel()->titleLabel()->text(), QStringLiteral("Category 02"));
    }
}

// Two ways to have nothing to show, each with its own card: an empty catalogue offers a download,
// while a catalogue whose categories are all hidden leads to managing them.
TEST_F(MediaLibraryScreenTest, EmptyAndHiddenCatalogsShowTheirCards)
{
    addLibrary({});
    showShell();
    MediaLibraryScreen *screen = library();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::empty; }));
    ASSERT_NE(screen->stateCard(), nullptr);
    EXPECT_NE(screen->stateCard()->findChild<AppButton *>(QStringLiteral("download-movies")), nullptr);

    // Every category hidden: the hidden card, not the download card.
    const QList<MediaItem> items = movies(6, 2);
    await(store()->saveCachedMedia(QStringLiteral("p1"), MediaItemType::movie, items));
    await(container->read(settingsRepositoryProvider)
              ->saveHiddenCategories(QStringLiteral("movies"), {QStringLiteral("Category 00"), QStringLiteral("Category 01")}));
    // The store and the settings were written directly, behind the providers' backs. Both have to
    // be invalidated or the screen would keep its earlier empty state.
    container->invalidate(hiddenCategoriesProvider(QStringLiteral("movies")));
    container->invalidate(movieCatalogProvider);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::allHidden; }));
    EXPECT_EQ(screen->stateCard()->title(), QStringLiteral("Manage hidden categories"));
}

// Movies played from their details pages, in that order: "Recently Watched" then holds them.
class RecentlyWatchedTest : public MediaLibraryScreenTest {
protected:
    // Plays each title in turn from its details page and then selects the row. Each step waits for
    // its result, and the row's count must rise by one per title before the next begins, which
    // fixes the order of the list. Returns nullptr when a step does not happen, so callers must
    // check the result.
    MediaLibraryScreen *watch(const QList<MediaItem> &items, const QList<MediaItem> &played)
    {
        MediaLibraryScreen *screen = openMovies(items);
        if (!screen)
            return nullptr;
        EXPECT_FALSE(screen->categoryKeys().contains(recently)) << "nothing watched yet";
        for (int i = 0; i < played.size(); ++i) {
            screen->openItem(played[i]);
            if (!waitUntil([&] { return details() != nullptr && details()->item().id == played[i].id; }))
                return nullptr;
            details()->playButton()->press();
            if (!waitUntil([&] { return navigator->top() && navigator->top()->name() == u"/player"; }))
                return nullptr;
            // Leaves the player and the details page, so that the next title starts from the
            // library again.
            closePages();
            if (!waitUntil([&] { return screen->categoryCounts().value(recently) == i + 1; }))
                return nullptr;
        }
        screen->selectCategory(recently);
        return screen;
    }
    // Serves both as the key of the row in the category list and as the name expected in it.
    const QString recently = QStringLiteral("Recently Watched");
};

// Most recent first, after "Favorites"; when its last title is hidden the row goes and the selection
// falls back to "All".
TEST_F(RecentlyWatchedTest, GoesAwayWhileSelectedAndAllShowsWhatIsLeft)
{
    const QList<MediaItem> items = movies(10, 2); // "Night 0", "River 1", ... "Night 8", "River 9"
    // Ten titles over two categories: the even indexes are "Category 00", the odd ones "Category
    // 01". Hiding "Category 00" therefore removes both watched titles and leaves five others.
    MediaLibraryScreen *screen = watch(items, {items[0], items[2]}); // both of "Category 00"
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return titles(screen->orderedItems()) == QStringList({"Empire 2", "Night 0"}); }))
        << titles(screen->orderedItems()).join(u',').toStdString();
    EXPECT_EQ(screen->categoryKeys().indexOf(recently), screen->categoryKeys().indexOf(QStringLiteral("Favorites")) + 1);
    EXPECT_EQ(screen->topBar()->titleLabel()->text(), QStringLiteral("RECENTLY WATCHED"));

    await(container->read(settingsRepositoryProvider)
              ->saveHiddenCategories(QStringLiteral("movies"), {QStringLiteral("Category 00")}));
    container->invalidate(hiddenCategoriesProvider(QStringLiteral("movies")));
    // First the row disappears, then the selection moves, then the items follow. Waiting for each
    // in turn tells which step failed.
    ASSERT_TRUE(waitUntil([&] { return !screen->categoryKeys().contains(recently); }));
    ASSERT_TRUE(waitUntil([&] { return screen->selectedCategory() == u"All"; })) << screen->selectedCategory().toStdString();
    ASSERT_TRUE(waitUntil([&] { return screen->orderedItems().size() == 5; }));
    for (const MediaItem &item : screen->orderedItems())
        EXPECT_EQ(item.category, "Category 01") << item.title.toStdString();
    EXPECT_EQ(screen->topBar()->titleLabel()->text(), QStringLiteral("Movies"));
}

// A search inside the row finds only watched titles that the catalogue still shows (without a search
// the row also lists a title that has left it), in the Movies tab and in the Series tab.
TEST_F(RecentlyWatchedTest, ASearchInsideItStaysInsideIt)
{
    struct Row {
        MediaItemType type;
        int tab;
        const FutureProvider<QList<MediaItem>> &catalogue;
    };
    const Row rows[] = {{MediaItemType::movie, ShellTab::movies, movieCatalogProvider},
                        {MediaItemType::series, ShellTab::series, seriesCatalogProvider}};
    // Each catalogue holds "Night 0", "Night 8" and "Night 16"; "Night 0", "Empire 2" and "Night 16"
    // are watched, in that order.
    QHash<int, QList<MediaItem>> catalogues;
    for (const Row &row : rows) {
        // 17 titles give the indexes 0 to 16. The title words repeat every eight titles, so
        // "Night" falls on 0, 8 and 16. Both types get the same titles.
        QList<MediaItem> items = movies(17, 2, {}, row.type);
        for (MediaItem &item : items)
            item.plot.reset(); // the fixture's plots all tell of "one night"
        catalogues.insert(row.tab, items);
    }
    addLibrary(catalogues.value(ShellTab::movies));
    await(store()->saveCachedMedia(QStringLiteral("p1"), MediaItemType::series, catalogues.value(ShellTab::series)));
    value(recentMediaItemsProvider);
    // Six records go into one shared list, three movies and three series. Each tab must then count
    // 3, which shows that the row is split by type. Recording goes through the notifier, with no
    // need to play anything.
    for (const Row &row : rows)
        for (const int i : {0, 2, 16})
            await(container->notifier(recentMediaItemsProvider)->record(catalogues.value(row.tab).at(i)));

    for (const Row &row : rows) {
        SCOPED_TRACE(row.tab);
        showShell({1280, 800}, AppLanguage::en, row.tab);
        MediaLibraryScreen *screen = library(row.tab);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->categoryCounts().value(recently) == 3; }));
        // "Night 16" leaves the catalogue.
        await(store()->saveCachedMedia(QStringLiteral("p1"), row.type, catalogues.value(row.tab).mid(0, 16)));
        container->invalidate(row.catalogue);
        ASSERT_TRUE(waitUntil([&] { return screen->visibleCatalog().size() == 16; }));
        screen->selectCategory(recently);
        ASSERT_TRUE(waitUntil([&] {
            return titles(screen->orderedItems()) == QStringList({"Night 16", "Empire 2", "Night 0"});
        })) << titles(screen->orderedItems()).join(u',').toStdString();

        // "night" finds the watched "Night 0": not "Night 8" of the catalogue, nor "Night 16" that left it.
        search(screen, QStringLiteral("night"));
        // Of the three watched titles "Empire 2" does not match and "Night 16" has left the
        // catalogue. "Night 8" matches but was not watched.
        ASSERT_TRUE(waitUntil([&] { return titles(screen->orderedItems()) == QStringList{"Night 0"}; }))
            << titles(screen->orderedItems()).join(u',').toStdString();
        // Both tabs have a "Night 0", so the title alone could not show that a movie had turned up
        // among the series.
        EXPECT_EQ(screen->orderedItems().first().type, row.type);
        EXPECT_EQ(screen->resultsPanel()->heading()->countText(), QStringLiteral("1"));
        EXPECT_EQ(screen->selectedCategory(), recently);
    }
}

// The card of a section with nothing saved, through the user's Download presses: never downloaded, a
// download under way (a second press adds nothing), one that failed, one that found nothing, one that
// found titles.
TEST_F(MediaLibraryScreenTest, TheEmptyCatalogueCardFollowsItsDownloads)
{
    // Once armed, the playlist's next answer waits until the test lets it go, then fails.
    using kestro::testing::ScriptedResponse;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool letGo = false;
    // An ASSERT that fails early leaves the test while the handler may still be waiting at the
    // gate, so the guard opens it on every way out. The letGo flag prevents a second set_value,
    // which would throw.
    const auto letGoOnExit = qScopeGuard([&] {
        if (!letGo)
            release.set_value();
    });
    std::atomic<bool> armed{false};
    // Holds a single live channel and no movie, so a successful download of it still gives an
    // empty movie catalogue.
    QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/news.ts\n";
    std::mutex playlistLock;
    server.route("GET", "/playlist.m3u", [&](const kestro::testing::RecordedRequest &) {
        // The exchange tests and clears the flag in one step, so only one request is held and
        // answered with status 500. Later requests get the playlist.
        if (armed.exchange(false)) {
            released.wait();
            return ScriptedResponse::text("busy", 500);
        }
        std::lock_guard lock(playlistLock);
        return ScriptedResponse::text(playlist, 200, "audio/x-mpegurl");
    });
    saveProfile(m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u"))));
    select(QStringLiteral("p1"));
    showShell();
    MediaLibraryScreen *screen = library();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::empty; }));
    // The card and its button are looked up afresh on each use, so no pointer is kept across a
    // change of state that might replace them.
    auto card = [&] { return screen->stateCard(); };
    auto button = [&]() -> AppButton * {
        return card() ? card()->findChild<AppButton *>(QStringLiteral("download-movies")) : nullptr;
    };
    // Title, message and loading state must hold at the same moment. Checked one after another,
    // they could each be taken from a different state.
    auto cardShows = [&](const QString &title, const QString &message, bool loading) {
        return waitUntil([&] {
            return card() && card()->title() == title && card()->message() == message && button()
                   && button()->isLoading() == loading;
        });
    };
    auto describe = [&] {
        return card() ? (card()->title() + QStringLiteral(" | ") + card()->message()).toStdString() : std::string("no card");
    };
    const QString first = QStringLiteral("Download movies first");
    ASSERT_TRUE(cardShows(first, QStringLiteral("This saves the movies catalog on this device so it stays available "
                                                 "the next times you open it."),
                          false))
        << describe();
    EXPECT_EQ(button()->label(), "Download");

    // Pressed: the button shows its loading state while the playlist is read; another press adds nothing.
    auto reads = [&] { return server.requestsTo("/playlist.m3u").size(); };
    // Earlier requests for the playlist may already have been counted, so the test only compares
    // differences.
    const auto before = reads();
    // Armed before the press, because the download may reach the server at any time after it.
    armed = true;
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(cardShows(first, QStringLiteral("Downloading movies..."), true)) << describe();
    // The handler clears the flag when it takes the request, so a cleared flag means that the
    // download is under way and being held.
    ASSERT_TRUE(waitUntil([&] { return !armed; })) << "the download reads the playlist";
    const auto atGate = reads();
    EXPECT_GT(atGate, before);
    QTest::mouseClick(button(), Qt::LeftButton);
    // Set before the gate opens, so that the guard does not open it again.
    letGo = true;
    release.set_value();
    ASSERT_TRUE(cardShows(first, QStringLiteral("Download failed. Try again."), false)) << describe();
    // The count taken at the gate has not moved: the second press sent nothing, neither during the
    // download nor after it failed.
    EXPECT_EQ(reads(), atGate) << "no second download while the first ran";
    EXPECT_EQ(screen->bodyState(), MediaLibraryScreen::BodyState::empty);

    // Pressed again: a playlist without movies is saved as an empty catalogue.
    QTest::mouseClick(button(), Qt::LeftButton);
    // The title differs from the one at the start although both catalogues are empty: one was
    // never saved, the other was saved with nothing in it.
    ASSERT_TRUE(cardShows(QStringLiteral("No movies found"),
                          QStringLiteral("This source either does not expose movies data or the saved catalog is "
                                         "currently empty."),
                          false))
        << describe();
    EXPECT_EQ(reads(), atGate + 1);

    // Once the playlist has a movie, a download shows it.
    {
        // The handler reads the playlist under the same lock, so it must not be changed without
        // holding it.
        std::lock_guard lock(playlistLock);
        playlist += "#EXTINF:-1 group-title=\"Cinema\",Harbor Lights\nhttp://127.0.0.1:9/films/harbor.mp4\n";
    }
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == MediaLibraryScreen::BodyState::data; })) << describe();
    EXPECT_EQ(titles(screen->orderedItems()), QStringList{"Harbor Lights"});
}

// Takes pictures for two languages, two window sizes and both tabs, eight of the library in all,
// and for each of the four Movies rounds one more of a details page with a resume button.
TEST_F(MediaLibraryScreenTest, Screenshots)
{
    const QList<MediaItem> items = movies(120, 12, server.url(QStringLiteral("/poster/%1.png")));
    addLibrary(items);
    await(store()->saveCachedMedia(QStringLiteral("p1"), MediaItemType::series,
                                   movies(80, 8, server.url(QStringLiteral("/poster/s%1.png")), MediaItemType::series)));
    container->invalidate(seriesCatalogProvider);
    // Handed to steadyPicture so that no picture is taken while a poster is still loading. It asks
    // the one shared loader, so requests from anywhere in the window count.
    const auto noImageOnItsWay = [] { return NetworkImageLoader::instance().pendingRequests() == 0; };
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(1920, 1080), QSize(800, 1280)}) {
            for (const int tab : {ShellTab::movies, ShellTab::series}) {
                showShell(size, language, tab);
                MediaLibraryScreen *screen = library(tab);
                ASSERT_NE(screen, nullptr);
                ASSERT_TRUE(waitUntil([&] { return screen->bodyState() != MediaLibraryScreen::BodyState::loading; }));
                // Both sizes are at least 700 wide, so even the tall 800 pixel window is expected
                // to use the wide layout.
                EXPECT_EQ(screen->isWideLayout(), size.width() >= 700);
                const QImage shot = kestro::testing::steadyPicture(window.get(), noImageOnItsWay);
                const QString name = QStringLiteral("library-%1-%2x%3-%4")
                                         .arg(tab == ShellTab::movies ? u"movies" : u"series")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(appLanguageCode(language));
                kestro::testing::saveScreenshot(shot, name);
                if (tab == ShellTab::movies) {
                    const MediaItem opened = screen->orderedItems().at(2);
                    await(store()->savePlaybackProgress({opened.id, (41 * 60 + 12) * 1000, 110 * 60 * 1000, 1, false}));
                    // Every round may open the same movie, whose progress can still be held from
                    // an earlier one. Invalidating it makes the page read the position just saved,
                    // 41 minutes and 12 seconds.
                    container->invalidate(playbackProgressProvider(opened.id));
                    screen->openItem(opened);
                    ASSERT_TRUE(waitUntil([&] { return details() != nullptr; }));
                    ASSERT_TRUE(waitUntil([&] { return details()->resumeButton()->isVisibleTo(details()); }));
                    kestro::testing::saveScreenshot(kestro::testing::steadyPicture(window.get(), noImageOnItsWay),
                                                    QStringLiteral("details-%1x%2-%3")
                                                                      .arg(size.width())
                                                                      .arg(size.height())
                                                                      .arg(appLanguageCode(language)));
                    // Closes the page so that the next round starts from the library and its wait
                    // for details() cannot be met by this one.
                    details()->handleBack();
                    ASSERT_TRUE(waitUntil([&] { return details() == nullptr; }));
                }
            }
        }
    }
}

} // namespace
} // namespace kestro
