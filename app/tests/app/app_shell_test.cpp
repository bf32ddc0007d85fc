// The tab shell in a real window over the real container and store: pages built on first sight and
// kept, kept pages out of focus and tickers, the busy state and the back action.
#include "app_container_fixture.h"

#include "animation/ticker_mode.h"
#include "assets/app_assets.h"
#include "app/shell/app_shell.h"
#include "app/shell/font_preparation.h"
#include "app/shell/playlist_navigation.h"
#include "app/shell/playlist_setup_card.h"
#include "controls/kestro_pressable.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_navigation_shell.h"
#include "widgets/app_brand_logo.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/section_top_bar.h"
#include "dialogs/kestro_dialog_header.h"
#include "dialogs/kestro_modal.h"
#include "text/app_marquee_text.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "services/font_readiness.h"
#include "testing/catalog_fixtures.h"
#include "testing/fake_clock.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using kestro::testing::await;
using kestro::testing::letTurnsPass;
using kestro::testing::testChannel;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// A page with one text field, so that focus and kept state can be seen.
class CountingPage : public QWidget {
public:
    // The page itself counts nothing: the fixture's factory does, each time it builds one. The tab
    // number in the object names keeps pages and fields apart in a search.
    explicit CountingPage(int tab, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("counting-page-%1").arg(tab));
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field-%1").arg(tab));
        layout->addWidget(field);
    }
    QLineEdit *field;
};

// Each test gets a fresh window holding a navigator with the shell on its first route. The page
// factories are replaced through a provider override, so a test sees which tabs were built and how
// often. The window starts hidden; tests about focus, painting or real visibility must show it
// themselves.
class AppShellTest : public testing::AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's own function, so it has
        // to be checked here before the container is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        auto pages = std::make_shared<ShellPages>();
        // The index is captured by value because the factories run later, when a tab is first
        // shown and this loop is long over.
        for (int i = 0; i < ShellTab::count; ++i)
            pages->factories[static_cast<std::size_t>(i)] = [this, i](QWidget *parent) {
                ++built[static_cast<std::size_t>(i)];
                return new CountingPage(i, parent);
            };
        // The hook runs after the default factories are filled in, so it can replace single tabs.
        // A derived fixture must set it before it calls this SetUp.
        if (customizePages)
            customizePages(*pages);
        container.reset();
        container = makeContainer({shellPagesProvider.overrideWithValue(std::shared_ptr<const ShellPages>(pages))});
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        // Theme and container are attached before the shell exists, because the shell looks for
        // its container in the window it is put into and builds its first page from it.
        AppThemeContext::install(window.get());
        container->attachTo(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // As the root view lays it out: the root's marker, the navigator, the shell on its first route.
        navigator = new Navigator;
        layout->addWidget(new AppShortcutsScope(navigator));
        // The push runs the route's factory before it returns, which is why the shell pointer can
        // be used right after it.
        navigator->push(PageRoute::create([this] {
            shell = new AppShell;
            return shell;
        }));
        // Closing is counted instead of carried out, so the back action can be tested without
        // ending the test process.
        shell->setCloseApplication([this] { ++closes; });
    }
    void TearDown() override
    {
        // The window goes first: its widgets were attached to the container, and the callbacks in
        // them point back into this fixture.
        window.reset();
        AppContainerTest::TearDown();
    }

    // Goes through the provider, as the application does, instead of calling the shell. On return
    // a visible shell shows the tab; a hidden one has had one turn to follow.
    void selectTab(int index)
    {
        container->notifier(shellTabProvider)->select(index);
        QCoreApplication::processEvents(); // the shell follows on the next turn
        // and on screen shows a page it has just built in the turn after
        const int shown = std::clamp(index, 0, ShellTab::count - 1);
        if (shell->isVisible()) {
            EXPECT_TRUE(waitUntil([&] { return shell->currentTab() == shown; })) << index;
        }
    }
    // The cast holds only for tabs that still have the default factory. For a tab replaced through
    // customizePages, use shell->page and search inside it.
    CountingPage *page(int index) { return static_cast<CountingPage *>(shell->page(index)); }

    // The modal over the navigator, when one is open.
    KestroModal *dialog() { return navigator->findChild<KestroModal *>(QStringLiteral("playlist-required-dialog")); }
    // The assertion leaves only this helper when the key is not found; the calling test goes on
    // with nothing pressed.
    void pressIn(QWidget *root, const QString &key)
    {
        auto *button = root->findChild<KestroPressable *>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        button->press();
    }

    std::function<void(ShellPages &)> customizePages;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    AppShell *shell = nullptr;
    // Counts factory runs per tab and not living pages, so a rebuilt page, or one in a second
    // shell, raises the number.
    std::array<int, ShellTab::count> built{};
    int closes = 0;
};

// The window stays hidden here, so each switch is complete after the single turn that selectTab
// gives it.
TEST_F(AppShellTest, BuildsATabOnFirstSightAndKeepsItWithItsState)
{
    EXPECT_EQ(shell->currentTab(), 0);
    EXPECT_TRUE(shell->hasPage(0));
    for (int i = 1; i < ShellTab::count; ++i)
        EXPECT_FALSE(shell->hasPage(i)) << "tab " << i << " is not built before it is shown";
    EXPECT_EQ(built, (std::array<int, 7>{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(shell->findChild<QWidget *>(QStringLiteral("shell-page-0")), nullptr);
    EXPECT_EQ(shell->findChild<QWidget *>(QStringLiteral("shell-page-3")), nullptr);

    selectTab(3);
    ASSERT_TRUE(shell->hasPage(3));
    CountingPage *movies = page(3);
    // The text marks this very page: a page built anew would come with an empty field.
    movies->field->setText(QStringLiteral("kept text"));
    selectTab(4);
    selectTab(3);
    EXPECT_EQ(shell->page(3), movies);
    EXPECT_EQ(movies->field->text(), QStringLiteral("kept text"));
    // Tab 3 was shown twice but built once, and tab 2 was passed over without being built.
    EXPECT_EQ(built, (std::array<int, 7>{1, 0, 0, 1, 1, 0, 0}));
    EXPECT_FALSE(shell->hasPage(2));
}

TEST_F(AppShellTest, ATabOutsideTheRangeShowsTheNearestTab)
{
    // Valid tabs are 0 to 6. The rows take a value far above, one below, the first one past the
    // end (7 gives 6) and a valid one that must stay as it is.
    const struct {
        int requested;
        int shown;
    } cases[] = {{9, 6}, {-3, 0}, {7, 6}, {5, 5}};
    for (const auto &c : cases) {
        selectTab(c.requested);
        EXPECT_EQ(shell->currentTab(), c.shown) << c.requested;
        // The window is not shown, so isVisible would be false for every page. isVisibleTo asks
        // whether the page would appear if the shell did.
        EXPECT_TRUE(shell->page(c.shown)->isVisibleTo(shell)) << c.requested;
    }
}

TEST_F(AppShellTest, KeptPagesTakeNoFocusAndTheirTickersAreOff)
{
    window->show();
    window->activateWindow();
    // Qt gives a widget keyboard focus only in an active window, so without this wait the focus
    // checks would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    selectTab(2);
    page(2)->field->setFocus();
    ASSERT_TRUE(page(2)->field->hasFocus());

    selectTab(5);
    EXPECT_TRUE(page(5)->field->hasFocus()) << "focus follows into the tab shown";
    EXPECT_FALSE(page(2)->isVisible());
    // Asked on the field inside the page, which shows that switching tickers off reaches the
    // page's descendants too.
    EXPECT_FALSE(TickerMode::isEnabled(page(2)->field));
    EXPECT_FALSE(TickerMode::isEnabled(page(0)));
    EXPECT_TRUE(TickerMode::isEnabled(page(5)->field));
    // Each press goes to whatever holds the focus by then, so the loop walks along the focus chain
    // and would notice if it led into a hidden page.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(page(2)->isAncestorOf(QApplication::focusWidget())) << "Tab never reaches a kept page";
        EXPECT_FALSE(page(0)->isAncestorOf(QApplication::focusWidget()));
    }

    // Going back must undo both sides: the kept page's tickers run again and those of the page
    // just left stop.
    selectTab(2);
    EXPECT_TRUE(TickerMode::isEnabled(page(2)->field));
    EXPECT_FALSE(TickerMode::isEnabled(page(5)->field));
}

// Building and showing are separate turns on a visible shell. That leaves a gap in which another
// tab can be asked for, and the late page must then not push itself in front.
TEST_F(AppShellTest, OnScreenANewPageShowsInTheTurnAfterItsBuildUnlessAnotherTabWasAskedForMeanwhile)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A timer that fires at every turn sees the page built and not yet shown.
    bool seenBuiltNotShown = false;
    QTimer beat;
    // A zero interval fires on each pass of the event loop. The result is latched with |= because
    // the state looked for lasts only briefly.
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] { seenBuiltNotShown |= shell->hasPage(3) && shell->currentTab() == 0; });
    beat.start();
    container->notifier(shellTabProvider)->select(3);
    EXPECT_TRUE(waitUntil([&] { return shell->currentTab() == 3; }));
    beat.stop();
    EXPECT_TRUE(seenBuiltNotShown) << "built in one turn, shown in a later one";
    EXPECT_TRUE(page(3)->isVisible());

    // Written to the provider directly, because selectTab would wait until tab 4 is shown and so
    // miss the gap between its build and its showing.
    container->notifier(shellTabProvider)->select(4);
    // Waits for the build only. The next request has to arrive before the turn that would show the
    // page.
    ASSERT_TRUE(waitUntil([&] { return shell->hasPage(4); }));
    container->notifier(shellTabProvider)->select(3); // a kept page, shown at once
    letTurnsPass(); // and the page built for tab 4 has had the turns it would be shown in
    EXPECT_EQ(shell->currentTab(), 3);
    EXPECT_TRUE(page(3)->isVisible());
    EXPECT_FALSE(page(4)->isVisible()) << "the page built for the tab asked for before stays hidden";
}

// Leaving a catalogue tab stops the engine and clears the selected channel, while the page object
// survives. Tabs outside the catalogue must leave playback alone.
TEST_F(AppShellTest, LeavingAPlayingCatalogueTabLetsItsPlaybackGoButKeepsThePage)
{
    auto playback = container->read(playbackControllerProvider);
    auto *engine = engines.back();
    selectTab(2);
    CountingPage *live = page(2);
    await(playback->playChannel(testChannel("1")));
    // Selected by hand, so that there is a value whose clearing can be seen after the switch.
    container->notifier(selectedChannelProvider)->set(testChannel("1"));

    selectTab(0);
    // Stopping and clearing run on after the tab change, so both are waited for instead of checked
    // at once.
    EXPECT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("stop")); }));
    EXPECT_TRUE(waitUntil([&] { return !container->read(selectedChannelProvider).has_value(); }));
    EXPECT_EQ(shell->page(2), live) << "the page stays, only its playback goes";

    // Leaving Home or Settings never touches playback.
    await(playback->playChannel(testChannel("2")));
    // Forgets the stop recorded above, which would otherwise make the last check fail.
    engine->calls.clear();
    // Channel 2 was started while Home was shown: the first switch leaves Home, the second leaves
    // Settings, so both are covered.
    selectTab(6);
    selectTab(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine->calls.contains(QStringLiteral("stop")));
}

// Three things hold the back action up in turn: a section download, the home refresh and the
// progress lock. Once none of them applies, the action reaches the close callback.
TEST_F(AppShellTest, TheBackActionWaitsWhileBusyAndOtherwiseClosesTheApplication)
{
    auto downloads = container->notifier(catalogDownloadStateProvider);
    downloads->setDownloading(HomeCatalogSection::movies, {});
    EXPECT_TRUE(shell->isBusy());
    // The key is sent to the shell itself, which covers the key handling; the calls to
    // handleSystemBack below skip it and also show the refusal as a return value.
    QTest::keyClick(shell, Qt::Key_Back);
    EXPECT_EQ(closes, 0) << "nothing happens while a section downloads";

    downloads->setReady(HomeCatalogSection::movies, 12);
    EXPECT_FALSE(shell->isBusy());

    // The home refresh counts as busy for as long as it runs.
    auto refresh = container->notifier(homeRefreshControllerProvider)->refresh();
    EXPECT_TRUE(shell->isBusy());
    EXPECT_FALSE(shell->handleSystemBack());
    EXPECT_EQ(closes, 0);
    // Whether the refresh succeeds does not matter here, only that it ends: the busy state must be
    // gone after a failure as well.
    try {
        await(std::move(refresh));
    } catch (...) {
    }
    EXPECT_FALSE(shell->isBusy());

    // The catalogue progress host still animating counts too.
    bool animating = true;
    // The lock is asked anew at each back action, so changing the local variable is enough to
    // release it.
    shell->setProgressLocked([&](const QWidget *) { return animating; });
    EXPECT_FALSE(shell->handleSystemBack());
    animating = false;
    QTest::keyClick(shell, Qt::Key_Back);
    // Exactly one: the refused attempts were dropped and not saved up for later.
    EXPECT_EQ(closes, 1);
}

// The first frame starts the preparation when Live TV is not the shown tab. It runs in the
// background of the shell, without switching tabs or building the Live TV page.
TEST_F(AppShellTest, AfterTheFirstFrameLiveTvFontsArePreparedUnlessLiveTvIsAlreadyUp)
{
    EXPECT_EQ(shell->fontPreparation(), nullptr) << "nothing before the first frame";
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([this] { return shell->fontPreparation() != nullptr; }));
    FontPreparation *preparation = shell->fontPreparation();
    // Given a longer limit because real fonts are drawn here, one per turn.
    EXPECT_TRUE(waitUntil([preparation] { return preparation->isDone(); }, std::chrono::seconds(10)));
    // Compared with the page's own list, so a font added to or removed from that list changes the
    // expected number with it.
    EXPECT_EQ(preparation->preparedCount(), ChannelListScreen::firstFrameFonts().size() + 1) << "and the inherited font";
    EXPECT_EQ(shell->currentTab(), 0) << "preparing opens no page";
    EXPECT_FALSE(shell->hasPage(ShellTab::liveTv));

}

TEST_F(AppShellTest, AShellFirstShownOnLiveTvPreparesNoFonts)
{
    // Chosen while the window is hidden, so that Live TV is already up when the first frame is
    // painted.
    selectTab(ShellTab::liveTv);
    // Installed before the window is shown, otherwise the first paint could be missed.
    kestro::testing::PaintCount paints(shell);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Without this wait the null check below would prove nothing, since no preparation starts
    // before the first frame in any case.
    ASSERT_TRUE(waitUntil([&] { return paints.count() > 0; })) << "the first frame, which starts a preparation";
    EXPECT_EQ(shell->fontPreparation(), nullptr);
}

TEST(FontPreparationTest, PreparesOneFontPerTurnInOrderAndOnlyOnce)
{
    QFont small;
    small.setPixelSize(11);
    QFont large;
    large.setPixelSize(31);
    QFont icon = AppFonts::iconFont(24);
    // The sizes 11, 31 and 24 are in neither rising nor falling order, so the recorded list can
    // only match if the given order is kept.
    FontPreparation preparation({small, large, icon});
    std::vector<int> sizes;
    // Replaces the drawing with a recorder; without it the preparation would draw real samples.
    preparation.setPrepare([&sizes](const QFont &font) { sizes.push_back(font.pixelSize()); });
    int finished = 0;
    QObject::connect(&preparation, &FontPreparation::finished, [&finished] { ++finished; });

    // The next font waits for its own turn: with a long interval only the first one is done.
    FontPreparation paced({small, large});
    int pacedCount = 0;
    paced.setPrepare([&pacedCount](const QFont &) { ++pacedCount; });
    // The first duration is the delay before the first font, the second the pause between fonts.
    // An hour's pause means the second font cannot come up during the test.
    paced.start(std::chrono::milliseconds(0), std::chrono::hours(1));
    EXPECT_EQ(pacedCount, 0) << "nothing in the turn that starts it";
    ASSERT_TRUE(waitUntil([&] { return pacedCount > 0; }));
    // Gives a second font several turns in which it could wrongly be prepared.
    letTurnsPass();
    EXPECT_EQ(pacedCount, 1);
    EXPECT_FALSE(paced.isDone());

    preparation.start(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return preparation.isDone(); }));
    EXPECT_EQ(sizes, (std::vector<int>{11, 31, 24}));
    EXPECT_EQ(finished, 1);

    // A start after the end is ignored: no font is prepared again and finished is not emitted a
    // second time.
    preparation.start(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    letTurnsPass(); // more turns than the three fonts would take
    EXPECT_EQ(sizes.size(), 3u) << "started again, nothing is done twice";
    EXPECT_EQ(finished, 1);

    // The real preparation draws every kind of font the page uses, the icon font included.
    for (const QFont &font : ChannelListScreen::firstFrameFonts())
        FontPreparation::drawSample(font);
}

TEST_F(AppShellTest, APageAskingForTheFontsStartsThePreparationAtOnceAndOnlyOnce)
{
    // With Live TV up, the first frame starts nothing, so a preparation seen later can only come
    // from the request.
    selectTab(ShellTab::liveTv);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(shell->fontPreparation(), nullptr) << "Live TV is up: nothing is prepared unasked";
    // The shell handles the signal before emit returns, so the preparation can be read on the next
    // line without waiting.
    emit FontReadiness::instance().preparationRequested();
    FontPreparation *preparation = shell->fontPreparation();
    ASSERT_TRUE(preparation);
    EXPECT_TRUE(FontReadiness::instance().isPreparing());
    // A request during a running preparation keeps the same object and does not begin again.
    emit FontReadiness::instance().preparationRequested();
    EXPECT_EQ(shell->fontPreparation(), preparation);
    EXPECT_TRUE(waitUntil([preparation] { return preparation->isDone(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(FontReadiness::instance().isPreparing());
    EXPECT_TRUE(FontReadiness::instance().isPrepared());
}

// What pages read of a preparation: that it runs, and its end, whether it went through its fonts or
// was given up.
TEST(FontPreparationTest, SaysWhileItRunsAndWhenItEnds)
{
    // The readiness object is shared by the whole process, so this stops the test if an earlier
    // preparation is still marked as running.
    FontReadiness &readiness = FontReadiness::instance();
    ASSERT_FALSE(readiness.isPreparing());
    // Created here, the spy counts only the signals of this test.
    QSignalSpy ready(&readiness, &FontReadiness::ready);
    {
        // The inner scope destroys a finished preparation. The count after it shows that the
        // destructor does not announce the end a second time.
        FontPreparation preparation({QFont()});
        preparation.setPrepare([](const QFont &) {});
        preparation.start(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        EXPECT_TRUE(readiness.isPreparing());
        ASSERT_TRUE(waitUntil([&] { return preparation.isDone(); }));
        EXPECT_FALSE(readiness.isPreparing());
        EXPECT_EQ(ready.count(), 1);
        EXPECT_TRUE(readiness.isPrepared());
    }
    EXPECT_EQ(ready.count(), 1) << "ended once";
    auto given = std::make_unique<FontPreparation>(std::vector<QFont>{QFont(), QFont()});
    given->setPrepare([](const QFont &) {});
    // Two fonts with an hour between them cannot both be done, so the preparation is certainly
    // unfinished when it is destroyed.
    given->start(std::chrono::milliseconds(0), std::chrono::hours(1));
    EXPECT_TRUE(readiness.isPreparing());
    // Destroying it while it runs counts as its end: the running flag drops and ready is emitted,
    // so a page waiting for that signal is not left waiting.
    given.reset();
    EXPECT_FALSE(readiness.isPreparing());
    EXPECT_EQ(ready.count(), 2);
}

TEST_F(AppShellTest, FindsItsContainerWhenPutIntoTheWindowLater)
{
    // Without a parent the shell has no window to take a container from, so it cannot build its
    // first page yet.
    auto *late = new AppShell;
    EXPECT_FALSE(late->hasPage(0));
    // Adding it to the layout gives it the window as parent, and in that same call it finds the
    // container and builds its tab.
    window->layout()->addWidget(late);
    EXPECT_TRUE(late->hasPage(0));
    // One Home page belongs to the fixture's shell and one to this second shell.
    EXPECT_EQ(built[0], 2);
}

TEST_F(AppShellTest, WithoutAPlaylistTheCatalogueTabsAskForOneAndNeverOpen)
{
    window->show();
    // Serves as the starting point of the calls below, which reach the container and the navigator
    // through the widget they are given.
    QWidget *home = page(0);
    // Cancel keeps the tab.
    auto cancelled = selectAppDestination(home, ShellTab::favorites);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->header()->titleText()->text(), QStringLiteral("Add your first playlist?"));
    auto *message = dialog()->findChild<QLabel *>(QStringLiteral("playlist-required-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              QStringLiteral("Add a playlist to browse Live TV, movies and series. Would you like to add one now?"));
    pressIn(dialog(), QStringLiteral("playlist-required-cancel"));
    await(std::move(cancelled));
    EXPECT_EQ(container->read(shellTabProvider), ShellTab::home);

    // Escape closes it without an answer: nothing opens either.
    auto dismissed = ensurePlaylistForNavigation(home);
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    // The result says whether the caller may open its tab. Closing the dialog without an answer
    // counts as no.
    EXPECT_FALSE(await(std::move(dismissed)));
    EXPECT_EQ(container->read(shellTabProvider), ShellTab::home);

    // "Add Playlist" opens the Playlists tab, not the one asked for.
    for (int tab : {ShellTab::liveTv, ShellTab::movies, ShellTab::series}) {
        // Each round starts from Home, because the round before it ended on Playlists.
        container->notifier(shellTabProvider)->select(ShellTab::home);
        auto added = ensurePlaylistForNavigation(home);
        QCoreApplication::processEvents();
        ASSERT_NE(dialog(), nullptr) << tab;
        pressIn(dialog(), QStringLiteral("playlist-required-add"));
        // False although the user agreed: the call has already moved to Playlists, and a caller
        // that got true would switch on to its own tab.
        EXPECT_FALSE(await(std::move(added))) << tab;
        EXPECT_EQ(container->read(shellTabProvider), ShellTab::playlists) << tab;
    }

    // Home, Playlists and Settings need no playlist.
    for (int tab : {ShellTab::settings, ShellTab::home, ShellTab::playlists}) {
        // The loop above ended on Playlists, so with this order each of the three steps is a real
        // change of tab.
        await(selectAppDestination(home, tab));
        EXPECT_EQ(container->read(shellTabProvider), tab);
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(AppShellTest, WithASelectedPlaylistTheTabOpensDirectly)
{
    const SourceProfile profile = m3uProfile(QStringLiteral("local:1"), QStringLiteral("http://127.0.0.1:9/list.m3u"));
    saveProfile(profile);
    select(profile.id);
    // With a playlist selected the answer is true straight away, without a dialog.
    EXPECT_TRUE(await(ensurePlaylistForNavigation(page(0))));
    await(selectAppDestination(page(0), ShellTab::series));
    EXPECT_EQ(container->read(shellTabProvider), ShellTab::series);
    EXPECT_EQ(dialog(), nullptr);

    // The settings shortcut of a page opens Settings and closes what lies above the shell.
    navigator->push(PageRoute::create([] { return new QWidget; }));
    // The call starts from a page that lies above the shell, so it has to find the tabs and the
    // navigator from outside the shell.
    QWidget *subpage = navigator->top()->content();
    await(openSectionSettings(subpage));
    EXPECT_EQ(container->read(shellTabProvider), ShellTab::settings);
    // Only the shell's own route is left, so the pushed page was closed.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(AppShellTest, ThePlaylistSetupCardOpensThePlaylistsTab)
{
    // Given a page of the shell as parent, so that the button can reach the container.
    auto *card = new PlaylistSetupCard(page(0));
    EXPECT_EQ(card->title(), QStringLiteral("Add your first playlist"));
    EXPECT_EQ(card->message(),
              QStringLiteral("Add a playlist to browse Live TV, movies and series. Would you like to add one now?"));
    pressIn(card, QStringLiteral("playlist-setup-add"));
    // Read from the provider, because the shell itself follows only on the next turn.
    EXPECT_EQ(container->read(shellTabProvider), ShellTab::playlists);
}

TEST_F(AppShellTest, SubPagesAreFramedOnlyWhileAPlaylistExistsAndNeverTwice)
{
    // A page of the shell already lies in the navigation frame.
    auto *inShell = new AppPageScaffold(new QWidget, true, Qt::transparent, page(0));
    inShell->show();
    // The scaffold asked for a frame, but one already surrounds it, so it adds none.
    EXPECT_EQ(inShell->subpageNavigation(), nullptr);
    EXPECT_TRUE(AppNavigationShell::isAbove(inShell->body()));

    // A sub-page pushed over the shell while there is no playlist is not framed.
    await(container->future(sourceProfilesControllerProvider));
    AppPageScaffold *subpage = nullptr;
    navigator->push(PageRoute::create([&] {
        subpage = new AppPageScaffold(new QWidget, true);
        return subpage;
    }));
    window->show();
    QCoreApplication::processEvents();
    // The wrapper is there even without a playlist but does not frame the body yet. That lets the
    // frame appear later around the same page.
    ASSERT_NE(subpage->subpageNavigation(), nullptr);
    EXPECT_FALSE(AppNavigationShell::isAbove(subpage->body()));

    // Saving a playlist while the page is open must bring up the frame, without the page being
    // pushed again.
    saveProfile(m3uProfile(QStringLiteral("local:1"), QStringLiteral("http://127.0.0.1:9/list.m3u")));
    EXPECT_TRUE(waitUntil([&] { return AppNavigationShell::isAbove(subpage->body()); }));

    // Without subpageNavigation, or outside the application's root, nothing frames the page.
    auto *plain = new AppPageScaffold(new QWidget, false);
    navigator->push(PageRoute::create([&] { return plain; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(plain->subpageNavigation(), nullptr);
    QWidget outside;
    // This window has a container but not the root's marker, so the missing marker is what keeps
    // the frame away.
    container->attachTo(&outside);
    auto *floating = new AppPageScaffold(new QWidget, true, Qt::transparent, &outside);
    outside.show();
    EXPECT_EQ(floating->subpageNavigation(), nullptr);
}

// Test pages with the frames that the browsing tabs use: a section tab (Movies) with the wide or
// compact bar over the playlist card, and a tab without a section (its title, the brand block).
QWidget *framedTestPage(QWidget *parent, QString title, std::optional<int> section, const testing::FakeClock &clock)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    SectionTopBar::Options options;
    options.title = std::move(title);
    options.selectedSection = section;
    // Handed over by address, so the clock must outlive the page. The fixture's clock does, since
    // the window is destroyed in TearDown.
    options.clock = &clock;
    // Microseconds, 40 days ahead: 3,456,000 seconds times 1,000,000. The LL suffix makes the
    // product 64-bit, as it would overflow a 32-bit int.
    options.expiresAt = clock.nowMicros() + 40LL * 24 * 3600 * 1'000'000;
    auto *search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search"));
    options.trailing = search;
    column->addWidget(new SectionTopBar(options));
    column->addWidget(new PlaylistSetupCard, 1);
    // No sub-page frame is asked for, because these pages are tabs and already lie inside the
    // shell's.
    return new AppPageScaffold(content, false, Qt::transparent, parent);
}

// Puts pages with real top bars on two tabs. Fonts, images, clock and factories must all be in
// place before the base SetUp, which builds the shell.
class AppShellScreenshots : public AppShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AppFonts::registerFrom(QStringLiteral(KESTRO_TEST_ASSETS_DIR)));
        AppAssets::setFolder(QStringLiteral(KESTRO_TEST_ASSETS_DIR));
        // A fixed time keeps whatever the bar shows from the clock the same in every run.
        clock.setMicros(1'780'000'000'000'000);
        customizePages = [this](ShellPages &pages) {
            pages.factories[ShellTab::movies] = [this](QWidget *parent) {
                return framedTestPage(parent, appText(parent, AppText::movies), 1, clock);
            };
            pages.factories[ShellTab::favorites] = [this](QWidget *parent) {
                return framedTestPage(parent, QStringLiteral("Catch-up"), std::nullopt, clock);
            };
        };
        AppShellTest::SetUp();
    }
    testing::FakeClock clock;
};

TEST_F(AppShellScreenshots, TopBarsAtTheirThresholdsInEnglishAndArabic)
{
    // Without this variable the layout checks still run and no picture is written.
    const QString folder = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
    // Each width limit is taken one pixel below, on and above it: 700, 1000 and 1500, then a full
    // HD window. Only the limit at 700 is asserted; the others show in the pictures.
    const QList<QSize> sizes = {{699, 900},  {700, 900},  {701, 900},  {999, 900},  {1000, 900},
                                {1001, 900}, {1499, 900}, {1500, 900}, {1501, 900}, {1920, 1080}};
    window->show();
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        AppLocalizationScope::install(window.get(), language);
        for (int tab : {ShellTab::movies, ShellTab::favorites}) {
            selectTab(tab);
            for (const QSize &size : sizes) {
                window->resize(size);
                // Delivers the posted layout work and then the remaining events, so the bar has
                // its final form for this size before it is looked at.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                auto *bar = shell->page(tab)->findChild<SectionTopBar *>();
                ASSERT_NE(bar, nullptr);
                if (tab == ShellTab::favorites) {
                    auto *logo = bar->brand()->findChild<AppBrandLogo *>();
                    ASSERT_NE(logo, nullptr);
                    EXPECT_TRUE(logo->hasImage());
                    EXPECT_EQ(logo->size(), QSize(28, 28));
                }
                // The section tab turns wide at exactly 700: 699 gives false, 700 gives true. The
                // titled tab has no section and stays compact even at 1920.
                EXPECT_EQ(bar->isWide(), tab == ShellTab::movies && size.width() >= 700) << size.width();
                if (folder.isEmpty())
                    continue;
                QDir().mkpath(folder);
                // The Movies tab in English at 700 by 900 becomes shell-section-en-700x900.png, so
                // no two combinations share a file.
                const QString name = QStringLiteral("shell-%1-%2-%3x%4.png")
                                         .arg(tab == ShellTab::movies ? QStringLiteral("section")
                                                                      : QStringLiteral("titled"))
                                         .arg(language == AppLanguage::ar ? QStringLiteral("ar") : QStringLiteral("en"))
                                         .arg(size.width())
                                         .arg(size.height());
                window->grab().save(QDir(folder).filePath(name));
            }
        }
    }
}

} // namespace
} // namespace kestro
