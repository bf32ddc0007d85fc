/*
 * Drives a DiscoveryCategoryView with a page source and a list builder that the test controls, so
 * loading, paging, failure, retry, filtering and restarts happen in a fixed order and without a
 * network. Harness passes both to the view as callbacks. Each request the view makes is kept in
 * PageSource as an open promise, and the test answers or fails the oldest one. The waiting
 * coroutine resumes through the event loop, so a test has to wait before it looks at the result of
 * an answer. What the view hands over for display is recorded by ListBuilder.
 */
#include "library/discovery_category_view.h"

#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"
#include "library/discovery_labels.h"
#include "testing/await.h"

#include "discovery_test_data.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kestro;
using kestro::testing::waitUntil;

namespace {

struct Request {
    QString mode;
    std::optional<qint64> genre;
    int page;
    QString language;
};

// The future is taken by value, so the coroutine keeps its own copy until the promise finishes. An
// exception stored in the future is thrown again by co_await, and that is how fail() reaches the
// view.
QCoro::Task<TmdbDiscoveryPage> awaitPage(QFuture<TmdbDiscoveryPage> future)
{
    TmdbDiscoveryPage page = co_await future;
    co_return page;
}

// Pages answered by the test, one request at a time.
struct PageSource {
    QList<Request> requests;
    // Oldest first: answer() and fail() take from the front, so with two requests open the first
    // call settles the earlier one. QPromise can't be copied, hence the shared pointers.
    QList<std::shared_ptr<QPromise<TmdbDiscoveryPage>>> pending;

    // Requests still open at the end of a test fail, as a closed connection would.
    ~PageSource()
    {
        // Each fail() takes one promise off the list, so the loop ends.
        while (!pending.isEmpty())
            fail();
    }

    DiscoveryCategoryView::Discover discover()
    {
        // The callback holds a pointer to this PageSource, which must stay at its address and
        // outlive every call the view makes.
        return [this](QString mode, std::optional<qint64> genre, int page, QString language) {
            requests.append({mode, genre, page, language});
            auto promise = std::make_shared<QPromise<TmdbDiscoveryPage>>();
            promise->start();
            // Stored before the coroutine starts, so the test can settle the request as soon as
            // the view's call returns.
            pending.append(promise);
            return awaitPage(promise->future());
        };
    }

    void answer(const TmdbDiscoveryPage &page)
    {
        // Leaves this helper and not the calling test. It keeps takeFirst() from running on an
        // empty list.
        ASSERT_FALSE(pending.isEmpty());
        auto promise = pending.takeFirst();
        promise->addResult(page);
        promise->finish();
    }

    void fail()
    {
        ASSERT_FALSE(pending.isEmpty());
        auto promise = pending.takeFirst();
        // Awaiting the future throws this error inside awaitPage, so the task given to the view
        // ends with an exception and without a page.
        promise->setException(std::make_exception_ptr(std::runtime_error("service down")));
        promise->finish();
    }
};

TmdbContent title(qint64 id, const char *name)
{
    return kestro::testing::tmdbTitle(id, name);
}

TmdbDiscoveryPage page(qint64 number, qint64 total, QList<TmdbContent> items)
{
    TmdbDiscoveryPage result;
    result.page = number;
    result.totalPages = total;
    result.items = std::move(items);
    // Every page carries this one genre. The first test reads it back through the genre callback,
    // and the restart test selects its id, 28.
    result.genres = {{28, QStringLiteral("Action")}};
    return result;
}

// A builder showing the titles in a scroll area, each row `rowHeight` high.
struct ListBuilder {
    // Read at each build, so a value set after the Harness is made applies from the next build on.
    int rowHeight = 10;
    int builds = 0;
    // The entries of the latest build, replaced each time. With a query set they are the filtered
    // ones.
    QList<DiscoveryEntry> shown;

    DiscoveryCategoryView::Builder builder()
    {
        return [this](DiscoveryCategoryView *, QWidget *, const QList<DiscoveryEntry> &entries) -> QWidget * {
            ++builds;
            shown = entries;
            auto *area = new QScrollArea;
            auto *inner = new QWidget;
            auto *column = new QVBoxLayout(inner);
            for (const DiscoveryEntry &entry : entries) {
                auto *row = new QLabel(entry.content.title);
                row->setFixedHeight(rowHeight);
                column->addWidget(row);
            }
            area->setWidget(inner);
            // The inner widget follows the width of the area but doesn't shrink below its fixed
            // rows. Ten rows of 60 need over 600 pixels, so a 300-pixel window gets a scroll
            // range, while a single row of 10 gets none.
            area->setWidgetResizable(true);
            return area;
        };
    }
};

using kestro::testing::entryTitles;

struct Harness {
    // The order of the members matters. They are destroyed from the last to the first, so the
    // window and the view inside it go before the list and the source. Requests that the source
    // fails in its destructor then end without a view.
    PageSource source;
    ListBuilder list;
    QWidget window;
    DiscoveryCategoryView *view = nullptr;
    QList<QList<TmdbGenre>> genres;

    DiscoveryCategoryView::Config config(QList<MediaItem> items = {})
    {
        return {DiscoveryCategories::trending, {}, std::nullopt, [this](const QList<TmdbGenre> &g) { genres.append(g); },
                source.discover(), std::move(items), list.builder()};
    }

    explicit Harness(QList<MediaItem> items = {}, QLocale locale = QLocale(QLocale::English))
    {
        AppThemeContext::install(&window);
        // Set before the view is added, because the first request already goes out while the
        // Harness is being built and carries the window's language. A locale set later counts as a
        // change and loads again.
        window.setLocale(locale);
        auto *layout = new QVBoxLayout(&window);
        view = new DiscoveryCategoryView(config(std::move(items)));
        layout->addWidget(view);
        window.resize(400, 300);
        window.show();
    }

    // Asks whether the button would show if the window does, so the answer doesn't depend on the
    // window being on screen yet.
    bool moreShown() const { return view->loadMoreButton()->isVisibleTo(&window); }
};

} // namespace

TEST(DiscoveryCategoryView, FirstPageShowsOnlyProgressThenMatchedEntries)
{
    MediaItem local;
    local.id = QStringLiteral("m1");
    local.title = QStringLiteral("Heat");
    // Kept as text here, yet it has to match the numeric id 949 of the first title on the page.
    local.tmdbId = QStringLiteral("949");
    Harness h({local});
    ASSERT_EQ(h.source.requests.size(), 1);
    EXPECT_EQ(h.source.requests[0].mode, QStringLiteral("trending"));
    EXPECT_EQ(h.source.requests[0].page, 1);
    EXPECT_EQ(h.source.requests[0].language, QStringLiteral("en"));
    EXPECT_TRUE(h.view->progressBar()->isVisibleTo(&h.window));
    // Before the first answer there is no list widget at all. After a failed first load there is
    // one, with nothing in it.
    EXPECT_EQ(h.view->content(), nullptr);

    h.source.answer(page(1, 1, {title(949, "Heat"), title(2, "Other")}));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));
    EXPECT_FALSE(h.view->progressBar()->isVisibleTo(&h.window));
    ASSERT_NE(h.view->content(), nullptr);
    EXPECT_EQ(entryTitles(h.list.shown), (QStringList{"Heat", "Other"}));
    EXPECT_TRUE(h.list.shown[0].available());
    EXPECT_FALSE(h.list.shown[1].available());
    ASSERT_EQ(h.genres.size(), 1);
    EXPECT_EQ(h.genres[0].value(0).name, QStringLiteral("Action"));
    // One page only: the end is reached but nothing more is offered.
    ASSERT_TRUE(waitUntil([&] { return h.view->isAtEnd(); }));
    EXPECT_FALSE(h.moreShown());
}

TEST(DiscoveryCategoryView, LoadMoreIsOfferedAtTheEndOfEveryPageButTheLast)
{
    Harness h;
    h.list.rowHeight = 60; // ten rows overflow the 300-pixel window
    QList<TmdbContent> first, second, third;
    for (int i = 0; i < 10; ++i) {
        first.append(title(i, "a"));
        second.append(title(100 + i, "b"));
        third.append(title(200 + i, "c"));
    }
    second.append(title(3, "a again")); // already on page 1: stays at its first position
    h.source.answer(page(1, 3, first));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));
    // Gives the new list time to be laid out and to report its scroll range. Without this the two
    // checks below could pass just because nothing had been measured yet.
    QApplication::processEvents();
    EXPECT_FALSE(h.view->isAtEnd());
    EXPECT_FALSE(h.moreShown());

    auto *area = qobject_cast<QScrollArea *>(h.view->content());
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return h.moreShown(); }));
    h.view->loadMoreButton()->press();
    // No wait is needed: pressing the button sends the request before press() returns.
    ASSERT_EQ(h.source.requests.size(), 2);
    EXPECT_EQ(h.source.requests[1].page, 2);
    // While a later page loads the list stays, under the progress bar, and the button hides.
    EXPECT_FALSE(h.moreShown());
    EXPECT_TRUE(h.view->progressBar()->isVisibleTo(&h.window));
    EXPECT_TRUE(h.view->content()->isVisibleTo(&h.window));

    h.source.answer(page(2, 3, second));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));
    // Ten entries from page 1 and eleven from page 2, less the repeated id 3, make 20.
    EXPECT_EQ(h.view->entries().size(), 20);
    // Ids 0 to 9 fill the first ten places, so id 3 stands at index 3. It keeps that place but
    // takes the title from page 2.
    EXPECT_EQ(h.view->entries()[3].content.title, QStringLiteral("a again"));
    // Fetched again after each load, because every build makes a new scroll area and the earlier
    // pointer may no longer be valid.
    area = qobject_cast<QScrollArea *>(h.view->content());
    // The range of a new area is 0 until it is laid out. Scrolling to the maximum before that
    // would leave the list at the top.
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->maximum() > 0; }));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return h.moreShown(); }));
    h.view->loadMoreButton()->press();
    EXPECT_EQ(h.source.requests.last().page, 3);

    h.source.answer(page(3, 3, third));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));
    area = qobject_cast<QScrollArea *>(h.view->content());
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->maximum() > 0; }));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return h.view->isAtEnd(); }));
    EXPECT_FALSE(h.moreShown());
}

TEST(DiscoveryCategoryView, FailureShowsRetryAboveWhatIsLoaded)
{
    Harness h;
    h.source.fail();
    ASSERT_TRUE(waitUntil([&] { return h.view->hasFailed(); }));
    EXPECT_TRUE(h.view->errorRow()->isVisibleTo(&h.window));
    EXPECT_TRUE(h.list.shown.isEmpty());
    EXPECT_NE(h.view->content(), nullptr);
    EXPECT_FALSE(h.moreShown());

    // Nothing loaded yet: retry starts the list again.
    h.view->retryButton()->press();
    EXPECT_EQ(h.source.requests.last().page, 1);
    EXPECT_FALSE(h.view->errorRow()->isVisibleTo(&h.window));
    h.source.answer(page(1, 2, {title(1, "One")}));
    // The single row fits into the window, so the end is reached without scrolling, and page 1 of
    // 2 leaves one to offer.
    ASSERT_TRUE(waitUntil([&] { return h.moreShown(); }));
    h.view->loadMoreButton()->press();
    h.source.fail();
    ASSERT_TRUE(waitUntil([&] { return h.view->hasFailed(); }));
    // A failed later page leaves the entries loaded before it in place.
    EXPECT_EQ(entryTitles(h.view->entries()), QStringList{"One"});
    // Something loaded: retry asks for the page after it.
    h.view->retryButton()->press();
    EXPECT_EQ(h.source.requests.last().page, 2);
}

TEST(DiscoveryCategoryView, GenreRestartsDropsTheStaleLoadAndQueryOnlyFilters)
{
    Harness h;
    h.source.answer(page(1, 1, {title(1, "Arrival"), title(2, "Heat")}));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));

    DiscoveryCategoryView::Config next = h.view->config();
    // The space and the capitals must not matter: this still finds Heat. The request count stays
    // at 1, since the loaded entries are filtered without asking the source.
    next.query = QStringLiteral(" HEA");
    h.view->setConfig(next);
    EXPECT_EQ(h.source.requests.size(), 1);
    EXPECT_EQ(entryTitles(h.list.shown), QStringList{"Heat"});

    next.genre = 28;
    h.view->setConfig(next);
    ASSERT_EQ(h.source.requests.size(), 2);
    EXPECT_EQ(h.source.requests[1].genre, std::optional<qint64>(28));
    EXPECT_EQ(h.source.requests[1].page, 1);
    // The old entries go as soon as the restart begins, before any answer has come.
    EXPECT_TRUE(h.view->entries().isEmpty());

    // A second restart while the first is pending: the first answer comes too late and is dropped.
    next.category = DiscoveryCategories::topRated;
    h.view->setConfig(next);
    ASSERT_EQ(h.source.requests.size(), 3);
    EXPECT_EQ(h.source.requests[2].mode, QStringLiteral("top_rated"));
    // Goes to the older request, the one for genre 28. The next answer goes to the top_rated
    // request.
    h.source.answer(page(1, 1, {title(7, "Stale")}));
    h.source.answer(page(1, 1, {title(8, "Heated")}));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));
    // One more round, so that a late answer wrongly taken up would show in the check below.
    QApplication::processEvents();
    EXPECT_EQ(entryTitles(h.view->entries()), QStringList{"Heated"});
}

TEST(DiscoveryCategoryView, LanguageChangeReloadsInTheNewLanguage)
{
    Harness h({}, QLocale(QLocale::German));
    EXPECT_EQ(h.source.requests.last().language, QStringLiteral("de"));
    // German requests go out as "de" although the button keeps its English text.
    EXPECT_EQ(h.view->loadMoreButton()->label(), QStringLiteral("Load more"));
    h.source.answer(page(1, 1, {title(1, "Eins")}));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isLoading(); }));

    // The window passes its locale on to the view at once, so the new request can be checked
    // without a wait.
    h.window.setLocale(QLocale(QLocale::Arabic));
    ASSERT_EQ(h.source.requests.size(), 2);
    EXPECT_EQ(h.source.requests.last().language, QStringLiteral("ar"));
    EXPECT_EQ(h.source.requests.last().page, 1);
    EXPECT_TRUE(h.view->entries().isEmpty());
    EXPECT_EQ(h.view->retryButton()->label(), QStringLiteral("حاول مجدداً"));
}

TEST(DiscoveryCategoryView, ALoadEndingAfterTheViewIsGoneIsDropped)
{
    Harness h;
    const int builds = h.list.builds;
    // Deleting the view also takes it out of the window, so the window doesn't delete it again.
    // Its request stays open in the source.
    delete h.view;
    h.source.answer(page(1, 1, {title(1, "Late")}));
    // Two rounds let the resumed coroutine run, and also anything it posts, before the builds are
    // counted.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(h.list.builds, builds);
}
