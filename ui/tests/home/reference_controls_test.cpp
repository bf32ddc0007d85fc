/*
 * Drives the home screen's count formatting, library search, header and action buttons as real
 * widgets and reads back their state. A search test hands the view a future of items, types into
 * its field and then fires a fake timer by hand, because a query takes effect when that timer
 * fires and not on the keystroke. The item builder, the label list and the two harnesses are
 * shared set-up, and both harnesses install the theme on the window before they build the widget
 * under test. The overlay test adds a navigator, so that the order of closing the overlay and
 * running the chosen row can be observed.
 */
#include "home/reference_controls.h"
#include "home/reference_search.h"

#include "core/theme/app_theme_context.h"
#include "fields/kestro_search_field.h"
#include "identity/kestro_copy_button.h"
#include "navigation/navigator.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

TEST(ReferenceCount, GroupsThousandsWithCommas)
{
    // The values sit on both sides of the first comma: 999 stays bare and 1000 becomes 1,000. The
    // pair -1234 and -999 checks that the minus sign is not counted as a digit, which would turn
    // -999 into "-,999".
    const struct {
        qint64 n;
        const char *text;
    } cases[] = {{0, "0"}, {100, "100"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"},
                 {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"}};
    for (const auto &c : cases)
        EXPECT_EQ(referenceCount(c.n), QString::fromLatin1(c.text)) << c.n;
}

// Builds four items for the query "news": the first and third have it in their label, the fourth
// in its subtitle alone, and the second not at all. With a log, a tap appends "tap:" and the
// label; without one a tap does nothing. The callbacks keep the bare pointer, so the log has to
// outlive the items.
QList<ReferenceSearchItem> libraryItems(QStringList *log = nullptr)
{
    QList<ReferenceSearchItem> items;
    auto add = [&](const QString &label, const QString &subtitle) {
        // The callback copies log and label, since it runs long after this helper has returned and
        // label refers to a string that is gone by then.
        items.append({label, subtitle, [log, label] {
                          if (log)
                              log->append(QStringLiteral("tap:") + label);
                      },
                      KestroIcons::tv});
    };
    add(QStringLiteral("World News 24"), QStringLiteral("Live TV"));
    add(QStringLiteral("Sport Extra"), QStringLiteral("Live TV"));
    add(QStringLiteral("The Newsroom"), QStringLiteral("Series"));
    add(QStringLiteral("Breaking Point"), QStringLiteral("Movies - news on the subtitle only"));
    return items;
}

// Keeps the order of the items, so comparing the result checks which items were found and also how
// they are ordered.
QStringList labelsOf(const QList<ReferenceSearchItem> &items)
{
    QStringList labels;
    for (const ReferenceSearchItem &item : items)
        labels.append(item.label);
    return labels;
}

// A window with a search view whose quiet time runs on the fake scheduler, so a test decides when
// the wait ends.
struct SearchHarness {
    QWidget window;
    kestro::testing::FakeTimerScheduler timers;
    ReferenceSearchView *view = nullptr;

    explicit SearchHarness(QFuture<QList<ReferenceSearchItem>> items)
    {
        AppThemeContext::install(&window);
        window.resize(800, 640);
        // The window is the view's Qt parent and deletes it, which is why the harness holds a
        // plain pointer.
        view = new ReferenceSearchView(items, &timers, &window);
        view->resize(800, 640);
        window.show();
    }
    // Writes the text to the controller and to the line edit, so that the two agree. Together the
    // two writes must leave a single pending wait, which the tests rely on when they count timers
    // or fire just one.
    void type(const QString &text)
    {
        view->searchField()->controller()->setText(text);
        view->searchField()->input()->setText(text);
    }
};

TEST(ReferenceSearch, AppliesTheTrimmedLowerCaseQueryOnlyAfterTheQuietTime)
{
    SearchHarness h(QtFuture::makeReadyFuture(libraryItems()));
    // The future is already finished, but the view may take the result in a later turn of the
    // event loop, so the test spins the loop until it is ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->phase() == ReferenceSearchView::Phase::ready; }));
    EXPECT_EQ(h.view->messageText(), QStringLiteral("Type to search your downloaded library"));

    // Three changes without a timer firing in between. The last one counts: "  NEWS  " is trimmed
    // and lower-cased to "news".
    h.type(QStringLiteral("  N"));
    h.type(QStringLiteral("  NE"));
    h.type(QStringLiteral("  NEWS  "));
    EXPECT_EQ(h.view->query(), QString()) << "nothing is searched while typing";
    EXPECT_EQ(h.timers.pendingCount(), 1) << "each change replaces the pending wait";
    EXPECT_EQ(h.timers.delays().last(), std::chrono::milliseconds(150));
    ASSERT_TRUE(h.timers.fireNext());
    EXPECT_EQ(h.view->query(), QStringLiteral("news"));
    // The label is searched, never the subtitle.
    EXPECT_EQ(labelsOf(h.view->shownItems()), (QStringList{QStringLiteral("World News 24"), QStringLiteral("The Newsroom")}));

    // Three spaces trim to nothing, so they bring back the opening hint like an empty field does,
    // not "No matching items". Clearing the field goes through the same quiet time, hence the
    // timer fired in both rounds.
    for (const QString &blank : {QStringLiteral("   "), QString()}) {
        h.type(blank);
        ASSERT_TRUE(h.timers.fireNext());
        EXPECT_TRUE(h.view->shownItems().isEmpty());
        EXPECT_EQ(h.view->messageText(), QStringLiteral("Type to search your downloaded library"));
    }
    h.type(QStringLiteral("zzz"));
    ASSERT_TRUE(h.timers.fireNext());
    EXPECT_EQ(h.view->messageText(), QStringLiteral("No matching items"));
}

TEST(ReferenceSearch, ShowsTheFirstHundredMatchesInItemOrder)
{
    // All 200 labels match "channel", so the limit alone decides what is shown. The first hundred
    // in item order are Channel 0 to Channel 99; sorted as text, Channel 99 would come 150th and
    // drop out.
    QList<ReferenceSearchItem> items;
    for (int i = 0; i < 150; ++i)
        items.append({QStringLiteral("Channel %1").arg(i), QStringLiteral("Live TV"), {}, KestroIcons::tv});
    for (int i = 0; i < 50; ++i)
        items.append({QStringLiteral("Channel movie %1").arg(i), QStringLiteral("Movies"), {}, KestroIcons::play});
    SearchHarness h(QtFuture::makeReadyFuture(items));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->phase() == ReferenceSearchView::Phase::ready; }));
    h.type(QStringLiteral("channel"));
    ASSERT_TRUE(h.timers.fireNext());
    const QStringList shown = labelsOf(h.view->shownItems());
    // Stops the test on a wrong count, because first() and last() may not be called on an empty
    // list.
    ASSERT_EQ(shown.size(), 100);
    EXPECT_EQ(shown.first(), QStringLiteral("Channel 0"));
    EXPECT_EQ(shown.last(), QStringLiteral("Channel 99"));
    // The list's model has to be cut to 100 as well, not just the list of items the view reports.
    EXPECT_EQ(h.view->resultsList()->model()->rowCount(), 100);
}

TEST(ReferenceSearch, LoadingThenFailureShowTheirStates)
{
    // A promise that is started but not finished holds the view in its loading phase for as long
    // as the test needs.
    QPromise<QList<ReferenceSearchItem>> promise;
    promise.start();
    SearchHarness h(promise.future());
    EXPECT_EQ(h.view->phase(), ReferenceSearchView::Phase::loading);
    EXPECT_EQ(h.view->messageText(), QString()) << "the progress shows while the items load";
    // The exception is stored before finish() completes the future, so the view meets a failure
    // and not a future that ended without a result.
    promise.setException(std::make_exception_ptr(std::runtime_error("database locked")));
    promise.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->phase() == ReferenceSearchView::Phase::failed; }));
    EXPECT_EQ(h.view->messageText(), QStringLiteral("Could not read your library. Please try again."));
    // Typing after a failure still starts a quiet time, but the search that follows must not
    // replace the error with "No matching items".
    h.type(QStringLiteral("news"));
    ASSERT_TRUE(h.timers.fireNext());
    EXPECT_EQ(h.view->messageText(), QStringLiteral("Could not read your library. Please try again."));
}

TEST(ReferenceSearch, OverlayClosesBeforeTheChosenRowRunsAndAPendingWaitDiesWithIt)
{
    QWidget top;
    AppThemeContext::install(&top);
    top.resize(1280, 800);
    auto *navigator = new Navigator(&top);
    navigator->resize(top.size());
    auto first = navigator->push(PageRoute::create([] { return new QLabel(QStringLiteral("home")); }));
    Q_UNUSED(first);
    top.show();
    QWidget *home = navigator->top()->content();
    kestro::testing::FakeTimerScheduler timers;

    QStringList log;
    QList<ReferenceSearchItem> items = libraryItems(&log);
    // Row 0 records the navigator's depth at the moment it runs. Home is one route and the overlay
    // the second, so "1 routes" in the log shows that the overlay had already gone.
    items[0].onTap = [&log, navigator] { log.append(QStringLiteral("tap with %1 routes").arg(navigator->depth())); };
    bool closed = false;
    // The closure is named so that it lives to the end of the test: a coroutine lambda's captures
    // stay in the closure and not in the coroutine's frame.
    auto run = [&]() -> QCoro::Task<void> {
        co_await showReferenceSearch(home, QtFuture::makeReadyFuture(items), &timers);
        closed = true;
    };
    // The task runs up to its first suspension as soon as it is called, so the overlay is on the
    // navigator before any event has been processed.
    auto task = run();
    ASSERT_EQ(navigator->depth(), 2);
    auto *view = navigator->top()->content()->findChild<ReferenceSearchView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->phase() == ReferenceSearchView::Phase::ready; }));
    kestro::testing::saveScreenshot(navigator, QStringLiteral("reference-search-empty-1280x800"));
    view->searchField()->controller()->setText(QStringLiteral("news"));
    ASSERT_TRUE(timers.fireNext());
    kestro::testing::saveScreenshot(navigator, QStringLiteral("reference-search-results-1280x800"));
    // The index counts the shown results, here World News 24 and The Newsroom. The log is compared
    // right after the call, so the row has to run within choose(), while the awaiting coroutine
    // may resume later.
    view->choose(0);
    EXPECT_EQ(log, QStringList{QStringLiteral("tap with 1 routes")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));

    // Typing and closing within the quiet time runs no search.
    auto again = showReferenceSearch(home, QtFuture::makeReadyFuture(items), &timers);
    // The earlier view belonged to the overlay that has closed, so the pointer is looked up again
    // in the new one.
    view = navigator->top()->content()->findChild<ReferenceSearchView *>();
    ASSERT_NE(view, nullptr);
    view->searchField()->controller()->setText(QStringLiteral("sport"));
    // One wait must be pending before Escape; otherwise the zero below would prove nothing about
    // closing.
    EXPECT_EQ(timers.pendingCount(), 1);
    QTest::keyClick(navigator->top()->content(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->depth() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return timers.pendingCount() == 0; })) << "closing cancels the pending search";
}

// A header of a given width in a window 800 high. No layout manages the header, so its height is
// asked for with heightForWidth() and set by hand. Without identity the optional stays unset.
struct HeaderHarness {
    QWidget window;
    ReferenceHomeHeader *header = nullptr;
    HeaderHarness(int width, bool identity)
    {
        AppThemeContext::install(&window);
        ReferenceHomeHeader::Options options;
        options.playlistText = QStringLiteral("Family playlist");
        options.playlistTooltip = QStringLiteral("Choose a playlist");
        if (identity)
            options.identity = ReferenceIdentity{QStringLiteral("00:1A:2B:3C:4D:5E"), QStringLiteral("K7Q-92X")};
        options.searchAction = {QStringLiteral("Search"), [] {}, KestroIcons::search, true};
        options.accountAction = {QStringLiteral("Account"), [] {}, KestroIcons::settings, true};
        header = new ReferenceHomeHeader(options, &window);
        window.resize(width, 800);
        header->setGeometry(0, 0, width, header->heightForWidth(width));
        window.show();
    }
};

TEST(ReferenceHomeHeader, PlacesChipsAndPlaylistByWidth)
{
    {
        HeaderHarness h(1200, false);
        EXPECT_EQ(h.header->chipsPlace(), ReferenceHomeHeader::ChipsPlace::none);
        EXPECT_EQ(h.header->identityChip(QStringLiteral("MAC")), nullptr);
        EXPECT_TRUE(h.header->playlistFramed());
    }
    {
        HeaderHarness h(1200, true);
        EXPECT_EQ(h.header->chipsPlace(), ReferenceHomeHeader::ChipsPlace::ownLine);
        ReferenceIdentityChip *mac = h.header->identityChip(QStringLiteral("MAC"));
        ASSERT_NE(mac, nullptr);
        EXPECT_TRUE(mac->showsIcon());
        // The chip's position is mapped into the header, since it may sit inside other widgets and
        // its own y would then count from its parent.
        EXPECT_GT(mac->mapTo(h.header, QPoint()).y(), h.header->searchAction()->geometry().bottom())
            << "the chips sit under the first row";
        EXPECT_EQ(mac->copyButton()->currentTooltip(), QStringLiteral("Copy MAC"));
        kestro::testing::saveScreenshot(h.header, QStringLiteral("home-header-1200"));
    }
    {
        // With the same identity the chips need their own line at 1200 and fit the first row at
        // 1600.
        HeaderHarness h(1600, true);
        EXPECT_EQ(h.header->chipsPlace(), ReferenceHomeHeader::ChipsPlace::firstRow);
        kestro::testing::saveScreenshot(h.header, QStringLiteral("home-header-1600"));
    }
    {
        // A portrait window below 1000: chips and the plain playlist line below, chip icons gone.
        HeaderHarness h(800, true);
        // The harness opened the window 800 by 800. It is made portrait first and the header's
        // height is asked for again afterwards.
        h.window.resize(800, 1280);
        h.header->setGeometry(0, 0, 800, h.header->heightForWidth(800));
        EXPECT_EQ(h.header->chipsPlace(), ReferenceHomeHeader::ChipsPlace::ownLine);
        EXPECT_FALSE(h.header->identityChip(QStringLiteral("Device key"))->showsIcon());
        EXPECT_FALSE(h.header->playlistFramed());
        EXPECT_GT(h.header->playlistSurface()->geometry().top(), h.header->searchAction()->geometry().bottom());
        kestro::testing::saveScreenshot(h.header, QStringLiteral("home-header-800x1280"));
    }
}

TEST(ReferenceAction, IconOnlyActionIsNamedByItsTooltip)
{
    QWidget window;
    AppThemeContext::install(&window);
    int taps = 0;
    auto *action = new ReferenceAction({QStringLiteral("Account"), [&] { ++taps; }, KestroIcons::settings, true}, &window);
    EXPECT_EQ(action->toolTip(), QStringLiteral("Account"));
    EXPECT_EQ(action->sizeHint(), QSize(40, 40));
    // The function is left empty here, and that is what makes the action disabled. With its text
    // shown, the hint is at least 44 high, against 40 by 40 for the icon alone.
    auto *text = new ReferenceAction({QStringLiteral("Reload"), {}, {}, false}, &window);
    EXPECT_GE(text->sizeHint().height(), 44);
    EXPECT_TRUE(text->state().disabled) << "no action: disabled";
    window.show();
    action->press();
    EXPECT_EQ(taps, 1);
}

} // namespace
