/*
 * Drives the Live TV channel screen through its body states with scripted provider responses,
 * hand-fired timers and, in one test, a fake clock. A test prepares the playlist, server routes or
 * container overrides, shows the screen, acts on it by click, typing or direct call, and waits for
 * the state that follows. Downloads, provider reloads and filter jobs finish on later event loop
 * turns, so waitUntil comes before the checks that depend on them. ASSERT guards the waits and
 * pointers that later lines rely on. The fixture's server, container, timers and window are shared
 * by the helpers and the test bodies.
 */
#include "live_tv_fixture.h"

#include "features/channels/application/channel_search.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channel_tile_card.h"
#include "buttons/app_button.h"
#include "features/channels/presentation/channels_state_card.h"
#include "ports/settings_repository.h"
#include "testing/fake_clock.h"
#include "testing/refused_playlist_addresses.h"
#include "testing/test_certificate.h"

#include <QLineEdit>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using kestro::testing::await;
using kestro::testing::letTurnsPass;
using kestro::testing::ScriptedResponse;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

using Body = ChannelListScreen::BodyState;

// Adds nothing to the shared fixture. It gives these tests a suite name of their own, and
// GoogleTest requires all tests of one suite to use the same fixture class.
class ChannelListScreenTest : public kestro::testing::LiveTvTest {};

// The screen is shown before a playlist exists, so this also checks that an open screen follows
// the playlist being added and the catalog being downloaded.
TEST_F(ChannelListScreenTest, StatesFromNoPlaylistToADownloadFromTheEmptyState)
{
    ChannelListScreen *screen = showScreen();
    EXPECT_EQ(screen->bodyState(), Body::noPlaylist);
    EXPECT_FALSE(screen->guideBannerShown()) << "no playlist, no guide banner";

    addPlaylist(playlist(30, 10, {}, false));
    // A slow provider, so the running download can be seen.
    ScriptedResponse slow = ScriptedResponse::text(playlist(30, 10, {}, false), 200, "audio/x-mpegurl");
    // Without the delay the response could arrive before waitUntil sees the "Downloading..." card,
    // and the checks on the running download would have nothing to look at.
    slow.delay = std::chrono::milliseconds(300);
    server.route("GET", "/playlist.m3u", slow);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::download; }));
    ASSERT_TRUE(screen->stateCard());
    EXPECT_EQ(screen->stateCard()->title(), "Download Live TV first");
    EXPECT_EQ(screen->stateCard()->message(), "Download Live TV for this playlist before browsing channels here.");
    EXPECT_TRUE(waitUntil([&] { return screen->guideBannerShown(); })) << "no programmes: the banner";
    // Made when it first shows, its button is still the page's first stop after the playback keys.
    QWidget *stop = screen->shortcutsFocus()->nextInFocusChain();
    // The walk stops at the first visible widget that takes Tab focus. The focus chain is a ring,
    // so coming back to the screen also ends it; the name check below then fails instead of the
    // loop running on.
    while (stop && stop != screen && !((stop->focusPolicy() & Qt::TabFocus) && stop->isVisibleTo(screen)))
        stop = stop->nextInFocusChain();
    EXPECT_EQ(stop ? stop->objectName() : QString(), "live-guide-refresh");

    // Download from the card; a second press while it runs starts nothing.
    AppButton *download = screen->stateCard()->action();
    ASSERT_TRUE(download);
    EXPECT_EQ(download->objectName(), "download-live-tv");
    QTest::mouseClick(download, Qt::LeftButton);
    // Called directly, because the button may already have lost its press action after the click.
    // The call must be harmless while the first download runs.
    screen->downloadLiveTvCatalog();
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard() && screen->stateCard()->message() == "Downloading..."; }));
    // The button stays on the card during the download with its label changed, and having no press
    // action is what marks it as inactive.
    EXPECT_FALSE(screen->stateCard()->action()->hasPressAction()) << "the button waits for the running download";
    EXPECT_EQ(screen->stateCard()->action()->label(), "Downloading...");
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels; }));
    EXPECT_EQ(container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase,
              CatalogDownloadPhase::ready);
    EXPECT_EQ(screen->visibleChannels().size(), 30);
    // The two built-in entries come before the playlist's groups. 30 channels in groups of 10 give
    // Group 01 to Group 03, so five categories in all.
    EXPECT_EQ(screen->categories(),
              (QStringList{"All Channels", "For You", "Group 01", "Group 02", "Group 03"}));
    EXPECT_EQ(screen->shelf()->shelf().title, "All Channels");
    EXPECT_EQ(screen->shelf()->visibleCount(), 30);
}

// An empty playlist and a failed request both leave the screen without channels, but they must be
// told apart: the first has its own title, the second a message and a working button.
TEST_F(ChannelListScreenTest, AnEmptyDownloadSaysSoAndAFailedOneOffersTheButtonAgain)
{
    // A header with no entries is a valid playlist, so the download succeeds with zero channels.
    addPlaylist("#EXTM3U\n");
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::download; }));
    screen->downloadLiveTvCatalog();
    ASSERT_TRUE(waitUntil([&] {
        return screen->stateCard() && screen->stateCard()->title() == "No live channels found";
    }));
    EXPECT_TRUE(waitUntil([&] { return screen->stateCard()->message() == "Download finished, but no content was returned."; }));

    // The route is replaced on the same address, so the second download of the same playlist meets
    // a server error.
    server.route("GET", "/playlist.m3u", ScriptedResponse::text("gone", 500));
    screen->downloadLiveTvCatalog();
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard()->message() == "Download failed. Try again."; }));
    EXPECT_TRUE(screen->stateCard()->action()->hasPressAction());
}

// The first download of a new playlist runs on its own (after the save, or at start-up): when the
// provider's address is refused, the Live TV section says why instead of only that it failed.
TEST_F(ChannelListScreenTest, AFirstDownloadThatIsRefusedTellsWhyInTheSection)
{
    // The certificate and the second server are locals of the whole test, because the addresses in
    // the cases point at that server until the Arabic part at the end.
    const kestro::testing::TestCertificate untrusted;
    kestro::testing::LoopbackServer secure(untrusted);
    // The order of this list matters further down: the first case must carry the same sentence as
    // the /loop.m3u address, and the third must be the one refused for its certificate.
    const QList<kestro::testing::RefusedPlaylistAddress> cases =
        kestro::testing::refusedPlaylistAddresses(server, secure, playlist(3, 3, {}, false));

    ChannelListScreen *screen = showScreen();
    const auto liveState = [this] {
        return container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv);
    };
    int number = 0;
    for (const kestro::testing::RefusedPlaylistAddress &c : cases) {
        // Names the case in failure messages, which would otherwise look the same for all turns of
        // the loop.
        SCOPED_TRACE(c.name);
        // Saved from the playlist form: the save succeeds, the download after it fails.
        const SourceProfile profile = m3uProfile(QStringLiteral("local:%1").arg(++number), c.address);
        // The number goes up before use, giving local:1, local:2 and so on. A fresh id makes each
        // save the first download of a new playlist. A refused download must not surface as an
        // exception from the save.
        EXPECT_NO_THROW(await(container->notifier(sourceProfilesControllerProvider)->save(profile, true)));
        // Read without waiting: by the time the save has completed, the failure and its reason are
        // already in the download state. The screen follows later, hence the wait below.
        EXPECT_EQ(liveState(), (CatalogDownloadUiState{CatalogDownloadPhase::failed, c.sentence}));
        EXPECT_TRUE(waitUntil([&] {
            return screen->bodyState() == Body::download && screen->stateCard()
                && screen->stateCard()->message() == "Download failed. Try again.\n" + c.sentence;
        })) << qPrintable(screen->stateCard() ? screen->stateCard()->message() : QString());
        ASSERT_TRUE(screen->stateCard());
        EXPECT_TRUE(screen->stateCard()->action()->hasPressAction());
    }
    saveScreenshot(QStringLiteral("live-tv-first-download-refused-en"));

    // The first download at start-up of a playlist never downloaded tells the same.
    const SourceProfile looping = m3uProfile(QStringLiteral("local:start"), server.url(QStringLiteral("/loop.m3u")));
    // This path stores and selects the profile without the controller's save, so the download is
    // started by reading the initial catalog provider, as at start-up.
    saveProfile(looping);
    select(looping.id);
    value(initialLiveCatalogProvider(looping));
    EXPECT_EQ(liveState(), (CatalogDownloadUiState{CatalogDownloadPhase::failed, cases[0].sentence}));
    ASSERT_TRUE(waitUntil([&] {
        return screen->stateCard() && screen->stateCard()->message() == "Download failed. Try again.\n" + cases[0].sentence;
    }));

    // A download of the section's own still says only that it failed.
    screen->downloadLiveTvCatalog();
    // The message loses its second line here: the reason belongs to the automatic first download,
    // and a download asked for in the section replaces it with the general text.
    ASSERT_TRUE(waitUntil([&] {
        return liveState().message == std::optional<QString>(QStringLiteral("Download failed. Try again."));
    }));
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard()->message() == "Download failed. Try again."; }));

    // In Arabic, the section's own text and the reason are Arabic.
    window.reset();
    // The old window was destroyed just above, so the rest of the test uses the pointer returned
    // here and no longer the English screen.
    ChannelListScreen *arabic = showScreen({960, 720}, AppLanguage::ar);
    await(container->notifier(sourceProfilesControllerProvider)->save(m3uProfile(QStringLiteral("local:ar"), cases[2].address), true));
    const QString failedAr = AppLocalizations::forLanguage(AppLanguage::ar).text(AppText::downloadFailedTryAgain);
    // The expected text is built from the localized strings, joined by a line break as in English,
    // so a reworded translation does not break the test while a missing one in the message does.
    ASSERT_TRUE(waitUntil([&] {
        return arabic->stateCard() && arabic->stateCard()->message() ==
                                          failedAr + u'\n' + AppLocalizations::forLanguage(AppLanguage::ar).text(AppText::providerInvalidCertificate);
    })) << qPrintable(arabic->stateCard() ? arabic->stateCard()->message() : QString());
    saveScreenshot(QStringLiteral("live-tv-first-download-refused-ar"));
}

TEST_F(ChannelListScreenTest, HiddenCategoriesAndTheSelectionThatGivesWay)
{
    // 20 channels in groups of 10 give two groups. Hiding one leaves 10 channels, hiding both
    // leaves none.
    addPlaylist(playlist(20, 10, {}, false));
    downloadLive();
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels; }));
    screen->selectGroup("Group 02");
    ASSERT_TRUE(waitUntil([&] { return screen->shelf()->shelf().title == "Group 02"; }));
    EXPECT_EQ(screen->shelf()->shelf().subtitle, "10 channels in this category");

    auto settings = container->read(settingsRepositoryProvider);
    await(settings->saveHiddenCategories(QStringLiteral("liveTv"), {QStringLiteral("Group 02")}));
    // The setting was written straight to the repository. Invalidating the provider makes it read
    // the hidden groups again, which is what the open screen reacts to.
    container->invalidate(hiddenCategoriesProvider(QStringLiteral("liveTv")));
    ASSERT_TRUE(waitUntil([&] { return screen->visibleChannels().size() == 10; }));
    EXPECT_EQ(screen->selectedGroup(), "All Channels") << "the hidden group's selection gives way";
    EXPECT_FALSE(screen->categories().contains("Group 02"));

    await(settings->saveHiddenCategories(QStringLiteral("liveTv"), {QStringLiteral("Group 01"), QStringLiteral("Group 02")}));
    container->invalidate(hiddenCategoriesProvider(QStringLiteral("liveTv")));
    // Channels exist but none may be shown, and this state is separate from the one that offers a
    // download.
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::allHidden; }));
    ASSERT_TRUE(screen->stateCard());
    EXPECT_EQ(screen->stateCard()->title(), "Manage hidden categories");
    QTest::mouseClick(screen->stateCard()->action(), Qt::LeftButton);
    // Tabs are identified by index, so moving the Settings tab in the shell means changing this
    // number.
    EXPECT_EQ(container->read(shellTabProvider), 6) << "the button shows the Settings tab";
}

TEST_F(ChannelListScreenTest, AFailedChannelListOffersRefresh)
{
    addPlaylist(playlist(5, 5, {}, false));
    downloadLive();
    // Shared between the test and the override, so that clearing it later changes what the next
    // read of the provider does.
    auto fail = std::make_shared<bool>(true);
    disposeContainer();
    // Overrides are given when a container is made, so the old container goes first and the
    // playlist is selected in the new one.
    container = makeContainer({availableChannelsProvider.overrideWith([fail](Ref) -> QCoro::Task<QList<Channel>> {
        // The co_return below makes this lambda a coroutine, so the exception is stored in the
        // task and reaches the code awaiting it, as a failed read would.
        if (*fail)
            throw std::runtime_error("disk unreadable");
        co_return QList<Channel>{kestro::testing::testChannel("1")};
    })});
    select(QStringLiteral("p1"));
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::failed; }));
    EXPECT_EQ(screen->stateCard()->title(), "Channels unavailable");
    EXPECT_EQ(screen->stateCard()->action()->objectName(), "retry-live-catalog");
    *fail = false;
    // The flag is cleared before the click, so the provider run started by the button is the first
    // one to succeed.
    QTest::mouseClick(screen->stateCard()->action(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels; }));
}

// The banner's Refresh keeps to the guide's daily turn: the same day it asks the provider nothing, a day
// after the last attempt it downloads the guide.
TEST_F(ChannelListScreenTest, TheGuideBannersRefreshDownloadsOnlyWhenTheGuideIsDue)
{
    // A day ago, so that the day moved on ends at the real time the guide's programmes are around.
    kestro::testing::FakeClock clock(QDateTime::currentMSecsSinceEpoch() * 1000 - kestro::testing::kDay);
    disposeContainer();
    // Must be set before makeContainer, which builds the environment the new container works with.
    customizeEnvironment = [&clock](AppEnvironment &environment) { environment.clock = &clock; };
    container = makeContainer();
    // The guide's server is down at the first sync.
    server.route("GET", "/guide.xml", ScriptedResponse::text("down", 503));
    server.route("GET", "/playlist.m3u", ScriptedResponse::text(playlist(5, 5, {}, false), 200, "audio/x-mpegurl"));
    SourceProfile profile = m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u")));
    profile.epgUrl = server.url(QStringLiteral("/guide.xml"));
    saveProfile(profile);
    select(profile.id);
    downloadLive();
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels && screen->guideBannerShown(); }));
    // The failed first sync counts as the day's attempt. The later counts build on this 1.
    ASSERT_EQ(server.requestsTo("/guide.xml").size(), 1);

    // The guide is available again before the first press, so if no request follows, the daily
    // turn is the reason and not the server.
    server.route("GET", "/guide.xml", ScriptedResponse::text(guideAroundNow(5, 4, 60), 200, "text/xml"));
    auto *refresh = screen->findChild<AppButton *>(QStringLiteral("live-guide-refresh"));
    ASSERT_TRUE(refresh);
    // Created before the first press and kept for both, so the counts run on: 1 after the refresh
    // that asks nothing, 2 after the one that downloads.
    QSignalSpy finished(screen, &ChannelListScreen::guideRefreshFinished);
    // 23 hours after the failed attempt is still inside the day. The one hour added later makes it
    // 24, and the guide becomes due.
    clock.advanceMicros(23 * kestro::testing::kHour);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // The programmes read again are still none: the banner comes back once they are.
    ASSERT_TRUE(waitUntil([&] { return !container->read(availableProgramsProvider).isLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return screen->guideBannerShown(); }));
    EXPECT_EQ(server.requestsTo("/guide.xml").size(), 1) << "not due yet: the provider is not asked";
    EXPECT_EQ(screen->bodyState(), Body::channels) << "the channels stay in use";

    clock.advanceMicros(kestro::testing::kHour);
    // The button found before the first refresh is pressed again, so the banner has to hide and
    // show the same widget instead of making a new one.
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    // valueOr turns a loading or failed read into an empty list, so the wait ends when programmes
    // are really there.
    ASSERT_TRUE(waitUntil([&] { return !container->read(availableProgramsProvider).valueOr({}).isEmpty(); }))
        << "the programmes came";
    EXPECT_EQ(server.requestsTo("/guide.xml").size(), 2);
    EXPECT_TRUE(waitUntil([&] { return !screen->guideBannerShown(); }));
}

// The filter job for a query that the test completes by hand.
struct HeldFilter {
    ChannelFilterRequest request;
    // QPromise can be moved but not copied. The shared pointer lets the copy kept in the list
    // complete the same future that was handed to the search.
    std::shared_ptr<QPromise<QList<qsizetype>>> promise;
    // Runs the real filter on the stored request, so the held job gives the result a background
    // job would, just at a chosen moment. The result goes in before finish, since a finished
    // promise takes no more results. Call it once per filter.
    void finish()
    {
        promise->addResult(filterChannelPositions(request));
        promise->finish();
    }
};

// Timers are fired by hand and filter jobs held back, so the order of keystrokes, filter starts
// and results is set by the test and not by machine speed.
TEST_F(ChannelListScreenTest, SearchIsDebouncedAndAnOvertakenResultIsDropped)
{
    addPlaylist(playlist(40, 10, {}, false));
    downloadLive();
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels; }));
    ChannelSearch *search = screen->search();
    QList<HeldFilter> held;
    // The list is captured by reference. This job is replaced further down, before the category
    // searches, which nobody would finish by hand.
    search->setFilterJob([&held](ChannelFilterRequest request) {
        HeldFilter filter{std::move(request), std::make_shared<QPromise<QList<qsizetype>>>()};
        // Started at once so that the future reports a running job. It stays unfinished until
        // finish is called.
        filter.promise->start();
        held.append(filter);
        return filter.promise->future();
    });

    // Spaces only: nothing runs, the whole catalog shows.
    QTest::keyClicks(screen->searchField(), "   ");
    EXPECT_FALSE(search->searching());
    EXPECT_EQ(timers.pendingCount(), 0);
    screen->searchField()->clear();

    // Two keystrokes inside the quiet time run one filter, for the newest text.
    QTest::keyClicks(screen->searchField(), "Channel 1");
    // Searching is already true during the quiet time, before any filter has started.
    EXPECT_TRUE(search->searching());
    EXPECT_TRUE(search->queryApplied()) << "typing applies the query at once";
    EXPECT_EQ(timers.delays().last(), ChannelSearch::debounce);
    // Nine characters were typed, yet firing one timer gives one filter: a keystroke restarts the
    // wait instead of adding another.
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    EXPECT_EQ(held[0].request.query, QString("Channel 1"));

    // Typed on while that filter runs: the newer request wins, the older result is dropped.
    QTest::keyClicks(screen->searchField(), "5");
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    // The newer filter is finished first, the order in which a late older result could overwrite
    // the right one.
    held[1].finish();
    ASSERT_TRUE(waitUntil([&] { return !search->searching(); }));
    EXPECT_EQ(search->results().size(), 1);
    held[0].finish();
    // Nothing is expected to change, so there is no condition to wait for. Letting turns pass
    // gives the late result its chance to do damage before the check.
    letTurnsPass(); // its result has come back
    EXPECT_EQ(search->results().size(), 1) << "the overtaken result for \"Channel 1\" changes nothing";
    EXPECT_EQ(search->filtersRun(), 2);
    EXPECT_EQ(search->documentJobsRun(), 1) << "one documents job per catalog";
    ASSERT_TRUE(waitUntil([&] { return screen->shelf()->shelf().title == "All Channels"; }));
    EXPECT_EQ(screen->shelf()->shelf().subtitle, "1 matching channels in this category");

    // A category change searches again at once, inside the category.
    search->setFilterJob({});
    search->setFilterJob([](ChannelFilterRequest request) {
        // The request is captured by value, because the background work may run after this lambda
        // has returned.
        return startInBackground([request] { return filterChannelPositions(request); });
    });
    screen->selectGroup("Group 02");
    // The delay is zero, but the search still goes through the timer, so the test has to fire it.
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(0));
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(waitUntil([&] { return !search->searching() && screen->shelf()->shelf().title == "Group 02"; }));
    // "Channel 15" is still the query, and it lies in the second group of ten, so the category and
    // the text together leave one channel.
    EXPECT_EQ(screen->shelf()->shelf().channels.size(), 1);
    EXPECT_EQ(screen->shelf()->shelf().channels.first().name, "Channel 15");

    // Nothing in the category: "Nothing matched" with "Clear search", which brings the whole catalog back.
    screen->selectGroup("Group 04");
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard() != nullptr; }));
    EXPECT_EQ(screen->stateCard()->title(), "Nothing matched");
    ASSERT_TRUE(screen->stateCard()->action());
    EXPECT_EQ(screen->stateCard()->action()->objectName(), "clear-live-results");
    // No timer is fired after this click: with the query gone there is no filter to wait for.
    QTest::mouseClick(screen->stateCard()->action(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard() == nullptr; }));
    EXPECT_FALSE(search->queryApplied());
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    // Ten and not 40, because clearing the search leaves Group 04 selected and that group holds 10
    // of the channels.
    EXPECT_EQ(screen->shelf()->shelf().channels.size(), 10);
}

TEST_F(ChannelListScreenTest, ForYouWithoutFavouritesShowsNothingMatchedWithoutAButton)
{
    addPlaylist(playlist(5, 5));
    downloadLive();
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels; }));
    screen->selectGroup("For You");
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard() != nullptr; }));
    EXPECT_EQ(screen->stateCard()->title(), "Nothing matched");
    // Either form passes: a card without an action, or one whose button is hidden. There is no
    // search to clear here, so no button is offered.
    EXPECT_TRUE(!screen->stateCard()->action() || !screen->stateCard()->action()->isVisibleTo(screen));

    // A favourite from a card's heart: "For You" shows it.
    screen->selectGroup("All Channels");
    ASSERT_TRUE(waitUntil([&] { return screen->stateCard() == nullptr; }));
    ChannelShelfSliver *grid = screen->shelf()->grid();
    // Before the grid is laid out the first card's rectangle has no width, and a click computed
    // from it would miss the heart.
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->visualRect(0).width() > 0; }));
    // The stored favourites have loaded (a toggle made while they load is overwritten by the load).
    value(favoriteChannelIdsProvider);
    // The heart is painted by the card painter and is not a widget, so its place comes from the
    // painter's own geometry for the first card.
    const QRectF heart = grid->cardPainter()->favoriteRect(grid->visualRect(0));
    QTest::mouseClick(grid, Qt::LeftButton, {}, heart.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return container->read(favoriteChannelsProvider).size() == 1; }));
    EXPECT_EQ(screen->pendingOpens(), 0) << "the heart toggles without opening";
    screen->selectGroup("For You");
    // The category is called "For You", but its shelf is titled "Favorites".
    ASSERT_TRUE(waitUntil([&] { return screen->shelf()->shelf().title == "Favorites"; }));
    EXPECT_EQ(screen->shelf()->shelf().subtitle, "1 favorite channels");
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// An unnamed namespace opened again in the same source file is the same namespace, so the fixture
// class and aliases above are usable here.
TEST_F(ChannelListScreenTest, ABigCatalogIsGroupedOffTheInterfaceThread)
{
    // The one-channel playlist sets up the profile. The big catalog is then written straight into
    // the store under p1, so no huge playlist has to be downloaded.
    addPlaylist(playlist(1, 1, {}, false));
    QList<Channel> big;
    // Groups follow from the index: 3000 to 3999 divided by 1000 give 3, padded to "Group 03".
    // Staying above the threshold is what sends the grouping to the background.
    for (int i = 0; i < int(ChannelListScreen::backgroundDerivationThreshold) + 5000; ++i)
        big.append(kestro::testing::testChannel(QString::number(i), QStringLiteral("Group %1").arg(i / 1000, 2, 10, QLatin1Char('0')), i));
    await(store()->saveCachedChannels(QStringLiteral("p1"), big));
    ChannelListScreen *screen = showScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == Body::channels; }));
    EXPECT_EQ(screen->visibleChannels().size(), big.size());
    // The 2 are the built-in categories. 25 groups need between 24001 and 25000 channels, so with
    // the added 5000 the threshold must lie between 19001 and 20000. Changing it beyond that means
    // changing this count.
    EXPECT_EQ(screen->categories().size(), 2 + 25);

    // Hiding a group: the previous catalog shows until the new grouping lands.
    auto settings = container->read(settingsRepositoryProvider);
    await(settings->saveHiddenCategories(QStringLiteral("liveTv"), {QStringLiteral("Group 03")}));
    container->invalidate(hiddenCategoriesProvider(QStringLiteral("liveTv")));
    ASSERT_TRUE(waitUntil([&] { return !screen->categories().contains("Group 03"); }));
    // Checked without another wait: the channels and the categories must arrive together from one
    // grouping. The hidden group held exactly 1000 channels.
    EXPECT_EQ(screen->visibleChannels().size(), big.size() - 1000);
    EXPECT_EQ(screen->bodyState(), Body::channels);
    EXPECT_FALSE(screen->categories().contains("Group 03"));
}

} // namespace
} // namespace kestro
