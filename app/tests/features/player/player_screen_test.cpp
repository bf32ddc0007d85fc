// The player page over the window's real container and store: its single launch, the window
// fullscreen asked of the host's channel, leaving with and without the question, and the dock of a
// live channel (guide, favourite, previous and next in its group).
#include "features/player/presentation/player_screen.h"

#include "../../app/app_container_fixture.h"

#include "app/app_environment.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal_button.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/player_buttons.h"
#include "player/programme_views.h"
#include "features/player/presentation/playback_osd.h"
#include "player/reference_playback_action.h"
#include "player/reference_playback_chrome.h"
#include "silent_mpv_engine.h"
#include "testing/catalog_fixtures.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/test_media.h"
#include "testing/fake_clock.h"
#include "testing/fakes/fake_native_channel.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Puts a Navigator with a plain start route and a "/player" route in a real window, over a
// container whose channel list, guide, clock and window channel the test controls. Tests start
// playback with playMovie or playLive, open the page with openPage, then read the dock and dialogs
// through the lookup helpers. Playback has to start first, because the page does not open without
// a source.
class PlayerScreenTest : public AppContainerTest {
protected:
    // The order matters: the base builds its container, that one is disposed, the environment is
    // customised, and only then is the container under test made and attached to the window.
    void SetUp() override
    {
        AppContainerTest::SetUp();
        // A skipped or failed base leaves controller null, which TearDown checks for.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Plays the host's part: it notes the requested value and answers true, so tests can
        // compare the exact sequence of requests.
        host->handlers.insert(QStringLiteral("setFullscreen"), [this](const QCborValue &value) {
            fullscreenRequests << value.toBool();
            return QCborValue(true);
        });
        // Ten past eight in the evening, local time, leaves 3 hours 50 minutes of the day. The
        // guide test relies on this: a programme five hours ahead falls on the next date.
        clock.setMillis(QDateTime(QDate(2026, 12, 15), QTime(20, 10)).toMSecsSinceEpoch());
        disposeContainer();
        // realEngine is read when this function runs, so a derived fixture must set it before
        // calling this SetUp.
        customizeEnvironment = [this](AppEnvironment &environment) {
            environment.windowChannel = host;
            environment.clock = &clock;
            if (realEngine)
                environment.makePlaybackEngine = [] { return silentMpvEngine(); };
        };
        // Channels 1 to 3 share a group and 9 sits alone in another, which gives the dock a first,
        // a middle, a last and a single channel to show.
        const QList<Channel> group{testChannel("1"), testChannel("2"), testChannel("3"),
                                   testChannel("9", QStringLiteral("Sports"))};
        // The timeline override reads the member each time the provider is evaluated. A test that
        // swaps the member must also invalidate the provider, or the earlier timeline stays in
        // use.
        container = makeContainer({
            availableChannelsProvider.overrideWith([group](Ref) -> QCoro::Task<QList<Channel>> { co_return group; }),
            epgTimelineProvider.overrideWith([this](Ref) { return timeline; }),
        });
        controller = container->read(playbackControllerProvider);

        AppThemeContext::install(&window);
        AppLocalizationScope::install(&window, AppLanguage::en);
        container->attachTo(&window);
        window.resize(1280, 720);
        navigator = new Navigator(&window);
        navigator->setGeometry(window.rect());
        QHash<QString, Navigator::RouteFactory> routes;
        // The start route holds an empty widget; its content serves as the context from which the
        // player is opened.
        routes.insert(QStringLiteral("/"), [] { return PageRoute::create([] { return new QWidget; }, QStringLiteral("/")); });
        routes.insert(QStringLiteral("/player"), [] {
            return PageRoute::create([]() -> QWidget * { return new PlayerScreen; }, QStringLiteral("/player"));
        });
        navigator->setRouteTable(std::move(routes));
        (void)navigator->pushNamed(QStringLiteral("/"));
        window.show();
        QCoreApplication::processEvents();
    }

    // Stops playback while the container still exists, then lets go of the controller before the
    // base tears the rest down.
    void TearDown() override
    {
        if (controller)
            await(controller->stop());
        controller.reset();
        AppContainerTest::TearDown();
    }

    // The address is never expected to deliver anything; these tests need only the source and its
    // kind in the controller's state.
    void playMovie()
    {
        await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m1"), {}, QStringLiteral("Movie One"),
                                     QStringLiteral("http://vod.test/m1.mp4")));
    }
    void playLive(const Channel &channel) { await(controller->playChannel(channel, {})); }

    // Launches the player and waits for both the page and the controller's fullscreen flag. The
    // result of the wait is not checked here, so on a timeout this may return null and callers
    // assert on it.
    PlayerScreen *openPage()
    {
        runPlayerTaskAndForget(openFullscreenPlayer(navigator->routeAt(0)->content(), controller.get()));
        waitUntil([&] { return page() && controller->state()->isFullscreen; });
        return page();
    }
    // Dropping a QCoro task does not cancel it: the coroutine runs on through the event loop. That
    // lets a test start something that waits for a dialog and then click the dialog itself.
    static void runPlayerTaskAndForget(QCoro::Task<void> task) { (void)task; }

    // Searches from the top route down, so the page is also found while a dialog lies over it.
    // Null means that no player page is on the stack.
    PlayerScreen *page() const
    {
        for (int i = navigator->depth() - 1; i >= 0; --i)
            if (auto *screen = qobject_cast<PlayerScreen *>(navigator->routeAt(i)->content()))
                return screen;
        return nullptr;
    }
    // Counts by route name, which shows a doubled launch that page() would hide by returning only
    // the topmost page.
    int pages() const
    {
        int count = 0;
        for (int i = 0; i < navigator->depth(); ++i)
            count += navigator->routeAt(i)->name() == u"/player";
        return count;
    }
    // Labels come in dock order from the two button types used there; other widgets are passed
    // over. A page must be open, as page() is used without a check.
    QStringList dockLabels() const
    {
        QStringList labels;
        for (QWidget *action : page()->surface()->shownTrailingActions()) {
            if (auto *dock = qobject_cast<PlaybackDockButton *>(action))
                labels << dock->label();
            else if (auto *button = qobject_cast<ReferencePlaybackAction *>(action))
                labels << button->label();
        }
        return labels;
    }
    // Finds dock buttons only, so the window fullscreen switch, a ReferencePlaybackAction, is not
    // found this way. Null means the label is not shown at the moment, which the waits rely on.
    PlaybackDockButton *dock(const QString &label) const
    {
        for (QWidget *action : page()->surface()->shownTrailingActions())
            if (auto *button = qobject_cast<PlaybackDockButton *>(action); button && button->label() == label)
                return button;
        return nullptr;
    }
    // Looks only in the topmost route and only if it is modal, so null also means that no dialog
    // is open.
    AppModalButton *dialogButton(const QString &label) const
    {
        Route *top = navigator->top();
        if (!top || !top->isModal())
            return nullptr;
        for (auto *button : top->content()->findChildren<AppModalButton *>())
            if (button->label() == label)
                return button;
        return nullptr;
    }

    // Chooses libmpv in place of the environment's default engine; it has no effect once the
    // container is built.
    bool realEngine = false;
    std::shared_ptr<FakeNativeChannel> host = std::make_shared<FakeNativeChannel>();
    QList<bool> fullscreenRequests;
    FakeClock clock;
    // Starts out empty, which gives the guide its "no data" case without further setup.
    std::shared_ptr<EpgTimeline> timeline = std::make_shared<EpgTimeline>();
    std::shared_ptr<PlaybackController> controller;
    QWidget window;
    Navigator *navigator = nullptr;
};

TEST_F(PlayerScreenTest, OneLaunchOpensOnePageAndTheWindowFullscreenGoesThroughTheHost)
{
    // Without a source there is nothing to open.
    runPlayerTaskAndForget(openFullscreenPlayer(navigator->routeAt(0)->content(), controller.get()));
    // Gives a wrongly opened page the chance to appear before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(pages(), 0);

    playMovie();
    runPlayerTaskAndForget(openFullscreenPlayer(navigator->routeAt(0)->content(), controller.get()));
    // The second launch comes before the events of the first are processed, so it meets a launch
    // that is still under way and must not add a page.
    runPlayerTaskAndForget(openFullscreenPlayer(navigator->routeAt(0)->content(), controller.get()));
    ASSERT_TRUE(waitUntil([&] { return page() && controller->state()->isFullscreen; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pages(), 1);
    EXPECT_FALSE(controller->state()->isFullscreenTransitioning);
    EXPECT_EQ(dockLabels(), (QStringList{QStringLiteral("Enter fullscreen")}));

    // The window switch: the host is asked, and the label follows once it answered.
    ReferencePlaybackAction *toggle = nullptr;
    // The label check above found a single entry, so the first ReferencePlaybackAction is the
    // fullscreen switch.
    for (QWidget *action : page()->surface()->shownTrailingActions())
        if (!toggle)
            toggle = qobject_cast<ReferencePlaybackAction *>(action);
    ASSERT_TRUE(toggle);
    toggle->press();
    ASSERT_TRUE(waitUntil([&] { return page()->isWindowFullscreen(); }));
    // Exactly one request also shows that opening the page did not itself ask for window
    // fullscreen.
    EXPECT_EQ(fullscreenRequests, QList<bool>{true});
    EXPECT_EQ(toggle->label(), QStringLiteral("Exit fullscreen"));
    EXPECT_TRUE(page()->surface()->inputs().usesWindowFullscreen);

    // A host that refuses leaves the page as it was.
    host->fail(QStringLiteral("setFullscreen"), QStringLiteral("denied"), QStringLiteral("no"));
    // The count is taken before the press, so the wait below ends on this request and not on the
    // earlier one.
    const int asked = host->callCount(QStringLiteral("setFullscreen"));
    toggle->press();
    ASSERT_TRUE(waitUntil([&] { return host->callCount(QStringLiteral("setFullscreen")) == asked + 1; }));
    letTurnsPass(); // the refusal has come back
    // The refused request was to leave fullscreen, so staying as it was means still being
    // fullscreen.
    EXPECT_TRUE(page()->isWindowFullscreen());
}

TEST_F(PlayerScreenTest, LeavingAMovieAsksAndLeavingLiveDoesNot)
{
    playMovie();
    PlayerScreen *screen = openPage();
    ASSERT_TRUE(screen);

    // "Keep watching": the page and the playback stay.
    runPlayerTaskAndForget(screen->exitFullscreen());
    ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Keep watching")); }));
    EXPECT_TRUE(dialogButton(QStringLiteral("Stop watching"))->isDestructive());
    EXPECT_TRUE(dialogButton(QStringLiteral("Keep watching"))->isSecondary());
    QTest::mouseClick(dialogButton(QStringLiteral("Keep watching")), Qt::LeftButton);
    // Waits for the dialog to close and for the exit attempt to end, so that the back action below
    // starts a fresh attempt.
    ASSERT_TRUE(waitUntil([&] { return !navigator->top()->isModal() && !screen->isExiting(); }));
    EXPECT_EQ(page(), screen);
    EXPECT_TRUE(controller->state()->source);

    // The back action asks the same; "Stop watching" stops, closes the page and leaves fullscreen.
    EXPECT_FALSE(navigator->maybePop());
    // maybePop returned false because the page does not close at once; the answer to this dialog
    // decides.
    ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("Stop watching")); }));
    QTest::mouseClick(dialogButton(QStringLiteral("Stop watching")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page(); }));
    EXPECT_FALSE(controller->state()->source);
    EXPECT_FALSE(controller->state()->isFullscreen);
    ASSERT_FALSE(fullscreenRequests.isEmpty());
    // Only the last request is compared here; the live case below clears the list first and checks
    // the whole sequence.
    EXPECT_FALSE(fullscreenRequests.last());

    // A live channel is left without a question.
    playLive(testChannel("1"));
    screen = openPage();
    ASSERT_TRUE(screen);
    fullscreenRequests.clear();
    runPlayerTaskAndForget(screen->exitFullscreen());
    ASSERT_TRUE(waitUntil([&] { return !page(); }));
    EXPECT_FALSE(navigator->top()->isModal());
    EXPECT_FALSE(controller->state()->isFullscreen);
    // The window was never made fullscreen in this test, yet leaving still sends one request to
    // turn it off.
    EXPECT_EQ(fullscreenRequests, QList<bool>{false});
}

TEST_F(PlayerScreenTest, TheDockOfALiveChannelFollowsItsGroupAndFavourite)
{
    // The ends of a group do not wrap round: channel 1 has no "Previous" and channel 3 no "Next".
    struct Case {
        const char *channel;
        QStringList labels;
    } cases[] = {
        {"1", {"Enter fullscreen", "Program Guide", "Add favorite", "Next"}},
        {"2", {"Enter fullscreen", "Program Guide", "Add favorite", "Previous", "Next"}},
        {"3", {"Enter fullscreen", "Program Guide", "Add favorite", "Previous"}},
        {"9", {"Enter fullscreen", "Program Guide", "Add favorite"}}, // a group of one
    };
    playLive(testChannel("1"));
    ASSERT_TRUE(openPage());
    // The page stays open throughout, so each row checks that the dock rebuilds itself when the
    // channel changes beneath it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        playLive(testChannel(c.channel, c.channel == QStringLiteral("9") ? QStringLiteral("Sports") : QStringLiteral("News")));
        ASSERT_TRUE(waitUntil([&] { return dockLabels() == c.labels; })) << dockLabels().join(", ").toStdString();
    }

    // "Next" selects the channel, records it as recently watched and plays it.
    playLive(testChannel("1"));
    ASSERT_TRUE(waitUntil([&] { return dock(QStringLiteral("Next")); }));
    // onPressed() returns the button's handler and the second pair of parentheses runs it, with no
    // mouse event involved.
    dock(QStringLiteral("Next"))->onPressed()();
    ASSERT_TRUE(waitUntil([&] { return controller->state()->currentChannel && controller->state()->currentChannel->id == u"2"; }));
    EXPECT_EQ(container->read(selectedChannelProvider)->id, QStringLiteral("2"));
    // The recent list loads asynchronously, so it is read again on each poll until it has a value
    // with channel 2 at its head.
    ASSERT_TRUE(waitUntil([&] {
        const auto recents = container->read(recentChannelsProvider);
        return recents.hasValue() && !recents.valueOr({}).isEmpty() && recents.valueOr({}).first().id == u"2";
    }));

    // The favourite button toggles the stored favourite and its own label. It acts on the channel the
    // page shows: pressed once the page shows channel 2 (its dock has "Previous"), as a user sees it.
    (void)await(container->future(favoriteChannelIdsProvider));
    ASSERT_TRUE(waitUntil([&] { return dockLabels() == cases[1].labels; })) << dockLabels().join(", ").toStdString();
    dock(QStringLiteral("Add favorite"))->onPressed()();
    ASSERT_TRUE(waitUntil([&] { return dock(QStringLiteral("Remove favorite")); }))
        << container->read(favoriteChannelIdsProvider).isLoading() << " "
        << container->read(favoriteChannelIdsProvider).valueOr({}).ordered().join(",").toStdString() << " "
        << dockLabels().join(",").toStdString();
    // Reads the favourites from the provider as well, since the label alone would not show that
    // the channel's id was stored.
    EXPECT_TRUE(await(container->future(favoriteChannelIdsProvider)).contains(QStringLiteral("2")));
    dock(QStringLiteral("Remove favorite"))->onPressed()();
    ASSERT_TRUE(waitUntil([&] { return dock(QStringLiteral("Add favorite")); }));

    // A catch-up programme resolves no channel: no guide, favourite or channel buttons.
    await(controller->playStream({}, PlaybackSourceKind::catchup, QStringLiteral("catchup:p:1:0"), {},
                                 QStringLiteral("Yesterday"), QStringLiteral("http://tv.example/archive/1.ts")));
    ASSERT_TRUE(waitUntil([&] { return dockLabels() == QStringList{QStringLiteral("Enter fullscreen")}; }));
}

TEST_F(PlayerScreenTest, TheGuideDialogListsTheRestOfTheDay)
{
    const Channel channel = testChannel("1");
    playLive(channel);
    PlayerScreen *screen = openPage();
    ASSERT_TRUE(screen);

    // Nothing for the rest of the day.
    runPlayerTaskAndForget(screen->openGuide());
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->isModal(); }));
    QWidget *dialog = navigator->top()->content();
    auto *empty = dialog->findChild<QLabel *>(QStringLiteral("player-guide-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("No current EPG data"));
    navigator->pop();
    // The old dialog must be gone before the guide is opened again: the next wait only looks for a
    // modal on top and would accept this one.
    ASSERT_TRUE(waitUntil([&] { return !navigator->top()->isModal(); }));

    // Today's programmes from the running one on; tomorrow's are left out.
    const Instant now = clock.nowMicros();
    // Instants here count microseconds, so an hour is 3,600 seconds times 1,000,000.
    const Instant hour = 3'600'000'000LL;
    // With the clock at 20:10 these run 18:10 to 19:10, 20:00 to 20:30, 20:30 to 22:10, and 01:10
    // to 02:10 on the next day. The first has ended and the last starts after midnight, which
    // leaves two rows.
    timeline = std::make_shared<EpgTimeline>(EpgTimeline::fromPrograms(
        {EpgProgram::create(QStringLiteral("1"), QStringLiteral("Earlier"), now - 2 * hour, now - hour),
         EpgProgram::create(QStringLiteral("1"), QStringLiteral("Evening News"), now - hour / 6, now + hour / 3),
         EpgProgram::create(QStringLiteral("1"), QStringLiteral("Late Film"), now + hour / 3, now + 2 * hour),
         EpgProgram::create(QStringLiteral("1"), QStringLiteral("Tomorrow"), now + 5 * hour, now + 6 * hour)},
        clock));
    // Makes the override run again and pick up the new timeline.
    container->invalidate(epgTimelineProvider);
    runPlayerTaskAndForget(screen->openGuide());
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->isModal(); }));
    dialog = navigator->top()->content();
    QStringList titles;
    for (auto *row : dialog->findChildren<ProgrammeGuideRow *>())
        titles << row->programme().title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Evening News"), QStringLiteral("Late Film")}));
    EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("player-guide-empty")));
    auto *body = dialog->findChild<QWidget *>(QStringLiteral("player-guide-body"));
    ASSERT_TRUE(body);
    // The body takes 65 percent of the window height: 720 * 0.65 = 468.
    EXPECT_EQ(body->height(), qRound(720 * 0.65));

    // The page's programme strip shows the running programme.
    navigator->pop();
    // The strip may not exist yet, so its presence is awaited before its title is read.
    ASSERT_TRUE(waitUntil([&] { return screen->surface()->programmeStrip(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->surface()->programmeStrip()->currentTitle() == u"Evening News"; }));
}

// The page over libmpv playing generated media, for the pictures a reviewer looks at.
class PlayerScreenMpvTest : public PlayerScreenTest {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which builds the container and its engine factory.
        realEngine = true;
        PlayerScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        generateTestMedia(media.file(QStringLiteral("clip.mp4")), {.seconds = 30, .size = {640, 360}, .frameRate = 10});
        server.mount("/media", media.path());
    }

    // Declared before the server, so the server is destroyed first and the directory it serves
    // outlives it.
    TempDir media;
    LoopbackServer server;
};

TEST_F(PlayerScreenMpvTest, Screenshots)
{
    const Instant now = clock.nowMicros();
    const Instant minute = 60'000'000LL;
    // At 20:10 the first programme has run since 19:45 and ends at 20:30, when the second begins,
    // so the pictures show one partly elapsed and one to come.
    timeline = std::make_shared<EpgTimeline>(EpgTimeline::fromPrograms(
        {EpgProgram::create(QStringLiteral("2"), QStringLiteral("Evening News"), now - 25 * minute, now + 20 * minute),
         EpgProgram::create(QStringLiteral("2"), QStringLiteral("Weather"), now + 20 * minute, now + 35 * minute)},
        clock));
    container->invalidate(epgTimelineProvider);
    // Channel 2 has neighbours on both sides in its group, so its dock offers "Previous" and
    // "Next"; only the stream address is replaced, by the local clip.
    Channel live = testChannel("2");
    live.streamUrl = server.url(QStringLiteral("/media/clip.mp4"));

    // Two languages, two kinds and two sizes make eight pictures, each with its own file name.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const bool arabic = language == AppLanguage::ar;
        AppLocalizationScope::install(&window, language);
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window.setLocale(arabic ? QLocale(QLocale::Arabic, QLocale::Egypt) : QLocale(QLocale::English));
        for (const char *kind : {"live", "movie"}) {
            // The view compares the text; comparing the bare pointers would compare addresses.
            if (QByteArrayView(kind) == "live") {
                playLive(live);
            } else {
                await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m1"), {},
                                             QStringLiteral("Test Movie"), server.url(QStringLiteral("/media/clip.mp4"))));
            }
            // Waits until playback has moved past half a second, so the engine is really running
            // before the page is opened.
            ASSERT_TRUE(waitUntil([&] { return controller->state()->isPlaying && controller->state()->position > 500ms; }));
            PlayerScreen *screen = openPage();
            ASSERT_TRUE(screen);
            for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
                window.resize(size);
                // The navigator is given the window's new size by hand, as in SetUp.
                navigator->setGeometry(window.rect());
                ASSERT_TRUE(waitUntil([&] { return screen->surface()->size() == size; }));
                // The control rows follow the language; the top bar stays left to right.
                const ReferencePlaybackChrome *chrome = screen->surface()->osd()->chrome();
                // The top bar spans the width between the chrome's side insets (each rounded down).
                ASSERT_TRUE(waitUntil([&] {
                    const QRect bar = chrome->topBar()->geometry();
                    // Twice the left inset plus the bar's width should give the window's width,
                    // within 2 pixels: at x 31 and width 1219 in a 1280 window the sum is 1281,
                    // which passes.
                    return chrome->size() == size && std::abs(2 * bar.x() + bar.width() - size.width()) <= 2;
                }))
                    << "the chrome laid out at the window's size";
                // Holds for Arabic too: the back button stays in the left half while the bottom
                // row changes direction.
                EXPECT_LT(chrome->backButton()->geometry().center().x(), chrome->topBar()->width() / 2);
                EXPECT_EQ(chrome->bottomRow()->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
                saveScreenshot(&window, QStringLiteral("player-page-%1-%2x%3-%4")
                                                .arg(QLatin1String(kind))
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(appLanguageCode(language)));
            }
            // Returns straight to the start route instead of using exitFullscreen, which would ask
            // about the movie. Playback is therefore stopped separately, and the next round opens
            // a new page.
            navigator->popUntil([](const Route &route) { return route.isFirst(); });
            await(controller->stop());
        }
    }
}

} // namespace
