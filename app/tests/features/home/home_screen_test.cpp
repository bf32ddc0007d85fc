// The Home tab in the real root view: the real container and store, a loopback provider and the
// service stand-in; the catalogue progress host runs on a fake clock and fake timers.
#include "../../app/app_container_fixture.h"

#include "about/app_about_content.h"
#include "assets/app_assets.h"
#include "app/app_entry_screen.h"
#include "app/kestro_player_app.h"
#include "app/shell/app_shell.h"
#include "buttons/app_button.h"
#include "controls/kestro_pressable.h"
#include "focus/hover_lift.h"
#include "dialogs/kestro_dialog_header.h"
#include "dialogs/kestro_modal.h"
#include "features/channels/presentation/catchup_screen.h"
#include "text/app_marquee_text.h"
#include "features/home/application/home_rules.h"
#include "features/home/presentation/home_screen.h"
#include "home/catalog_progress_scope.h"
#include "home/home_dashboard_layout.h"
#include "home/home_tile.h"
#include "home/reference_controls.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "testing/fake_clock.h"
#include "testing/fakes/fake_native_channel.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/refused_playlist_addresses.h"
#include "testing/test_certificate.h"

#include <QAbstractButton>
#include <QTest>

using namespace kestro;
using namespace kestro::testing;

namespace {

using kestro::testing::kDay;
using kestro::testing::kHour;

// Checks the rule on both sides of its edge. Instants count microseconds, so adding 1 to "now - 7
// days" gives a catalogue one microsecond too young to be stale. One with no sync time does not
// count as stale either.
TEST(HomeRules, AStaleCatalogIsOneAWeekOldOrOlder)
{
    const Instant now = 1'760'000'000'000'000;
    const struct {
        const char *name;
        std::optional<Instant> synced;
        bool stale;
    } cases[] = {
        {"6 days 23 hours", now - 6 * kDay - 23 * kHour, false},
        {"7 days less a microsecond", now - 7 * kDay + 1, false},
        {"exactly 7 days", now - 7 * kDay, true},
        {"a month", now - 30 * kDay, true},
        {"no sync time", std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(needsWeeklyRefresh(c.synced, now), c.stale) << c.name;
    // The language code is given in small letters and shown in capitals.
    EXPECT_EQ(homeLanguageLabel(QStringLiteral("en")), "Language (EN)");
}

// Runs the whole application window on a fixture folder. A test normally calls seedPlaylist, which
// fills the store through a container of its own and closes it, and then openHome, which starts
// the application over the same data. Afterwards state is read from the application's container.
class HomeScreenTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it is
        // checked here before the rest is prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        AppAssets::setFolder(QStringLiteral(KESTRO_TEST_ASSETS_DIR));
        // By default the host agrees to restart and close. A test that wants a refusal replaces
        // the answer before it opens the window.
        host->answer(QStringLiteral("restart"), QCborValue(true));
        host->answer(QStringLiteral("close"), QCborValue(true));
        // The environment gets pointers to the fixture's channel and clock, so the clock has to
        // outlive the application; TearDown deletes the application while the fixture still
        // stands.
        customizeEnvironment = [this](AppEnvironment &environment) {
            environment.windowChannel = host;
            environment.clock = &clock;
        };
    }
    void TearDown() override
    {
        // The window's guide read may still wait for its playlist's first line: it ends with the test.
        std::weak_ptr<PlaylistCatalogRepository> catalog;
        // The weak pointer is taken while the container exists and does not keep the repository
        // alive. After the window is deleted it serves to check that the catalogue work has ended.
        if (app)
            catalog = catalogOf(app->container());
        delete app;
        app = nullptr;
        expectCatalogWorkEnded(catalog);
        // seedPlaylist disposes of the fixture's container, so the base teardown runs just where
        // one is still held.
        if (container)
            AppContainerTest::TearDown();
        openedStores.clear();
    }

    // Builds M3U text with the movies ahead of the channels. Indexes divisible by 3 get the
    // catch-up attributes, so 12 channels give four of them (0, 3, 6 and 9) and 3 channels give
    // one.
    QByteArray playlist(int count, int movies = 0) const
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < movies; ++i) {
            text += QStringLiteral("#EXTINF:-1 group-title=\"Movies\",Film Night %1 (2008)\n").arg(i).toUtf8();
            text += server.url(QStringLiteral("/movie/%1.mp4").arg(i)).toUtf8() + "\n";
        }
        for (int i = 0; i < count; ++i) {
            // The first arg(i) fills both places marked %1, the guide id and the name; the second
            // fills %2 with the catch-up attributes or nothing. The inner text has its own %1
            // filled before it is inserted.
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"News\"%2,World News %1\n")
                        .arg(i)
                        .arg(i % 3 == 0 ? QStringLiteral(" catchup=\"default\" catchup-days=\"3\" catchup-source=\"%1\"")
                                              .arg(server.url(QStringLiteral("/replay/{utc}.ts")))
                                        : QString())
                        .toUtf8();
            text += server.url(QStringLiteral("/live/%1.ts").arg(i)).toUtf8() + "\n";
        }
        return text;
    }

    // Saves and selects a playlist whose provider answers slowly, so that a download can be watched.
    void seedPlaylist(int channels, bool download = false, int movies = 0)
    {
        // The answer is held back for 200 ms, which leaves time to see the progress and the
        // blocked window.
        ScriptedResponse list = ScriptedResponse::text(playlist(channels, movies), 200, "audio/x-mpegurl");
        list.delay = std::chrono::milliseconds(200);
        server.route("GET", "/list.m3u", list);
        saveProfile(m3uProfile(QStringLiteral("Home IPTV"), server.url(QStringLiteral("/list.m3u"))));
        select(QStringLiteral("Home IPTV"));
        // With onboarding recorded as complete, the root view goes to the shell, where openHome
        // looks for the Home screen.
        await(container->read(sourceProfilesRepositoryProvider)->completeOnboarding());
        if (download) {
            // Just the live section is downloaded, even if the playlist has movies, so the Movies
            // tile still starts with nothing saved.
            await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv));
            // Keeps the real sync time, from which the staleness test works out its clock. A
            // missing time becomes 0, which that test rejects.
            syncedAt = value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).lastSyncedAt.value_or(0);
        }
        // The container and its stores are let go before the application opens the same folder
        // with a container of its own.
        disposeContainer();
        openedStores.clear();
    }

    // The root view over the same folder, keyring, stand-ins and clock, showing the shell.
    HomeScreen *openHome(QSize size = {1280, 720})
    {
        // A short-lived container supplies the environment, with the fixture's changes applied,
        // and is disposed of before the application builds its own.
        std::unique_ptr<ProviderContainer> probe = makeContainer();
        auto environment = probe->read(appEnvironmentProvider);
        probe->dispose();
        // The overrides capture copies of these values, so they do not reach back into the fixture
        // when the providers run them.
        const QString keyring = keyringName;
        const QString base = service.baseUrl();
        auto channel = host;
        app = new KestroPlayerApp(
            environment,
            {secureStorageProvider.overrideWith([keyring](Ref) {
                 return std::shared_ptr<SecureKeyValueStore>(std::make_shared<KeychainSecureKeyValueStore>(keyring));
             }),
             apiClientProvider.overrideWith([base](Ref) {
                 HttpClientConfig config = ApiClient::defaultConfig();
                 config.baseUrl = base;
                 return std::make_shared<ApiClient>(config);
             }),
             appRestartProvider.overrideWith([channel](Ref) { return std::make_shared<AppRestart>(channel); })});
        // Clock and timers are replaced before the window is shown, so the progress host's
        // animation runs on the fakes from the start.
        app->progressScope()->setClock(&clock);
        app->progressScope()->setTimerScheduler(&progressTimers);
        app->resize(size);
        app->show();
        HomeScreen *home = nullptr;
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. After a
        // timeout the failure is recorded and the result may be null.
        EXPECT_TRUE(waitUntil([&] { return (home = app->findChild<HomeScreen *>()) && home->isVisible(); }));
        return home;
    }

    // One frame of the progress host: the clock moves 16 ms and every due timer runs.
    void frame()
    {
        clock.advanceMillis(16);
        // The number of timers is taken once, before the loop. A timer that schedules its
        // successor while it fires leaves that one for the next frame; counting again each time
        // would make such a chain endless.
        for (int due = progressTimers.pendingCount(); due > 0; --due)
            progressTimers.fireNext();
    }
    // Polls like waitUntil but drives one frame before each check. Anything that depends on the
    // progress host running out needs this form, because its timers stand still otherwise.
    bool framesUntil(const std::function<bool()> &done)
    {
        return waitUntil([&] {
            frame();
            return done();
        });
    }

    // Gives null when no such dialog exists, so the tests also use it to ask whether a dialog is
    // open or has closed.
    KestroModal *dialog(const char *name) const { return app->findChild<KestroModal *>(QString::fromLatin1(name)); }
    // An empty text stands for no message on show, which lets callers compare it without a null
    // check.
    QString snackBar(HomeScreen *home) const
    {
        AppNotificationCard *card = AppNotificationHost::of(home)->current();
        return card ? card->message() : QString();
    }
    // Presses a button or activates a focus lift as Enter would.
    void click(const char *name)
    {
        // Looks the widget up by object name in the whole window, dialogs included, and requires
        // it to be visible, so a test cannot press something the user would not see.
        auto *w = app->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        ASSERT_TRUE(w->isVisible()) << name;
        // Tries the widget itself as a pressable, then a pressable inside it, then a lift inside a
        // widget that is not one, then the widget as a lift. A real mouse click is the last
        // resort, for plain widgets.
        if (auto *pressable = qobject_cast<KestroPressable *>(w))
            pressable->press();
        else if (auto *inner = w->findChild<KestroPressable *>())
            inner->press();
        else if (auto *lift = w->findChild<HoverLift *>(); lift && !qobject_cast<HoverLift *>(w))
            lift->activate();
        else if (auto *self = qobject_cast<HoverLift *>(w))
            self->activate();
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }
    int tab() const { return app->container().read(shellTabProvider); }

    // One object serves the environment's window channel and the restart override, so calls from
    // either are counted together.
    std::shared_ptr<FakeNativeChannel> host = std::make_shared<FakeNativeChannel>(QStringLiteral("kestro_player/window"));
    // Moves just when a test or frame() advances it, which keeps ages and animation steps exact.
    FakeClock clock{1'760'000'000'000'000};
    Instant syncedAt = 0;
    // Collects the progress host's timers; they fire from frame() and not by themselves.
    FakeTimerScheduler progressTimers;
    LoopbackServer server;
    // Owned by the fixture through a plain pointer and deleted in TearDown, also when a test ends
    // early.
    KestroPlayerApp *app = nullptr;
};

TEST_F(HomeScreenTest, ATileDownloadsItsCatalogWithProgressWhileTheWindowIsInert)
{
    // Twelve channels and four movies, with the live section downloaded and the movies left for
    // the tile to fetch.
    seedPlaylist(12, true, 4);
    HomeScreen *home = openHome();
    ASSERT_TRUE(waitUntil([&] { return home->playlistText() == "Home IPTV"; }));
    ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::movies) == "0 movies"; }))
        << home->catalogSubtitle(HomeCatalogSection::movies).toStdString();
    // 16 is 12 + 4: the live count takes in the four film entries of the playlist as well as the
    // channels.
    EXPECT_TRUE(home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("16 channels\nUpdated "))
        << home->catalogSubtitle(HomeCatalogSection::liveTv).toStdString();
    EXPECT_TRUE(waitUntil([&] { return home->tile("Catch-up")->surface()->content().subtitle == "4 channels"; }))
        << "channels with a catch-up setting";
    saveScreenshot(app, QStringLiteral("home-1280x720-en"));

    // Nothing saved yet: the download prompt, "Cancel" first.
    home->catalogTile(HomeCatalogSection::movies)->activate();
    ASSERT_TRUE(waitUntil([&] { return dialog("home-catalog-prompt"); }));
    EXPECT_EQ(dialog("home-catalog-prompt")->header()->titleText()->text(), "Download Movies?");
    click("home-prompt-cancel");
    ASSERT_TRUE(waitUntil([&] { return !dialog("home-catalog-prompt"); }));
    EXPECT_EQ(tab(), ShellTab::home) << "Cancel changes nothing";

    // Cancelling saved nothing, so pressing the tile again brings the same prompt, this time to be
    // confirmed.
    home->catalogTile(HomeCatalogSection::movies)->activate();
    ASSERT_TRUE(waitUntil([&] { return dialog("home-catalog-prompt"); }));
    click("home-prompt-confirm");

    // While the provider answers, the tile shows its progress and the window is inert.
    ASSERT_TRUE(waitUntil([&] { return home->catalogProgress(HomeCatalogSection::movies)->value().has_value(); }));
    EXPECT_EQ(home->catalogProgress(HomeCatalogSection::movies)->objectName(), "catalog-progress-1");
    EXPECT_EQ(home->catalogSubtitle(HomeCatalogSection::movies), "Updating library...");
    EXPECT_TRUE(app->progressScope()->gate()->isBlocking());
    EXPECT_FALSE(home->progressScope()->isHost()) << "the page's scope lies under the root's";
    EXPECT_TRUE(app->findChild<AppShell *>()->isBusy());
    // Forty frames of 16 ms move the fake clock by 640 ms, so the picture shows the progress under
    // way and not its first frame.
    for (int i = 0; i < 40; ++i)
        frame();
    saveScreenshot(app, QStringLiteral("home-downloading-1280x720-en"));
    // The depth is noted before the input below, so that a page opened by a click or key that
    // slipped through would show as a difference.
    const int depth = app->navigator()->depth();
    // The click is aimed at the Series tile's place, translated into the gate's coordinates, and
    // sent to the absorber that covers it. The keys go to the window itself.
    QWidget *series = home->catalogTile(HomeCatalogSection::series);
    QTest::mouseClick(app->progressScope()->gate()->absorber(), Qt::LeftButton, {},
                      series->mapTo(app->progressScope()->gate(), series->rect().center()));
    QTest::keyClick(app, Qt::Key_Escape);
    QTest::keyClick(app, Qt::Key_Return);
    EXPECT_EQ(app->navigator()->depth(), depth) << "no click or key gets through";
    EXPECT_FALSE(dialog("home-catalog-prompt"));

    // Done: the progress runs out, then the ready message once input is back; Movies stay on Home.
    ASSERT_TRUE(framesUntil([&] { return snackBar(home) == "Movies is ready."; })) << snackBar(home).toStdString();
    EXPECT_FALSE(app->progressScope()->gate()->isBlocking());
    // The phase is read from the application's own notifier, so the message and the recorded state
    // must agree.
    EXPECT_EQ(app->container().notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::movies).phase,
              CatalogDownloadPhase::ready);
    EXPECT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::movies).startsWith("4 movies"); }));
    EXPECT_EQ(tab(), ShellTab::home);
}

TEST_F(HomeScreenTest, AWeekOldCatalogAsksForAnUpdateAndUseSavedOpensTheTab)
{
    seedPlaylist(3, true);
    // Guards the arithmetic below: with a sync time of 0 the clock would be set to a moment
    // unrelated to the catalogue.
    ASSERT_GT(syncedAt, 0);
    // Set before the window opens, so the catalogue is one hour short of a week old the first time
    // the tile is pressed.
    clock.setMicros(syncedAt + 6 * kDay + 23 * kHour);
    HomeScreen *home = openHome();
    ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("3 channels"); }));
    home->catalogTile(HomeCatalogSection::liveTv)->activate();
    ASSERT_TRUE(waitUntil([&] { return tab() == ShellTab::liveTv; }))
        << "6 days 23 hours: opened directly; tab " << tab() << " prompt " << (dialog("home-catalog-prompt") != nullptr);

    app->container().notifier(shellTabProvider)->select(ShellTab::home);
    // 6 days 23 hours plus this hour is exactly 7 days. The test waits without frames, as each
    // would add 16 ms and move the age off the edge.
    clock.advanceMicros(kHour);
    home->catalogTile(HomeCatalogSection::liveTv)->activate();
    ASSERT_TRUE(waitUntil([&] { return dialog("home-catalog-prompt"); })) << "exactly 7 days: the update prompt";
    EXPECT_EQ(dialog("home-catalog-prompt")->header()->titleText()->text(), "Update Live TV?");
    click("home-prompt-alternate");
    ASSERT_TRUE(waitUntil([&] { return tab() == ShellTab::liveTv; })) << "Use saved opens the tab without a download";
    // An idle phase shows that the tab opened on saved data: a download would have left the phase
    // at something else.
    EXPECT_EQ(app->container().notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase,
              CatalogDownloadPhase::idle);
}

TEST_F(HomeScreenTest, AFailedRefreshKeepsTheCatalogAndSaysWhy)
{
    seedPlaylist(3, true);
    HomeScreen *home = openHome();
    ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("3 channels"); }));
    // The provider's answer is replaced once the page shows the saved catalogue, so the next
    // refresh is the request that gets the 500.
    server.route("GET", "/list.m3u", ScriptedResponse::text("gone", 500));
    auto *refresh = home->findChild<QAbstractButton *>(QStringLiteral("home-refresh-liveTv"));
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isEnabled());
    // Refreshing by the button starts at once, unlike pressing the tile, which may ask first.
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(framesUntil([&] { return snackBar(home).startsWith("Failed to update live tv: "); })) << snackBar(home).toStdString();
    // The tile's state holds a short sentence, while the snack bar names the section and goes on
    // to the reason.
    EXPECT_EQ(app->container().notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).message,
              "Update failed. Try again.");
    EXPECT_TRUE(home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("3 channels")) << "the old catalogue stays";
    EXPECT_EQ(tab(), ShellTab::home);
}

// The first download of a new playlist runs without a tile being pressed (at start-up, and after the
// playlist's save): when the provider's address is refused, the Live TV tile says why under its count.
TEST_F(HomeScreenTest, AFirstDownloadThatIsRefusedTellsWhyOnTheLiveTvTile)
{
    // The certificate and the second server stay in scope for the whole test, because addresses in
    // the cases may lead to them.
    const TestCertificate untrusted;
    LoopbackServer secure(untrusted);
    const QList<RefusedPlaylistAddress> cases = refusedPlaylistAddresses(server, secure, playlist(3));
    // The tile's text is two lines: the count, which stays at 0, and the reason under it.
    const auto failedTile = [](const QString &sentence) { return "0 channels\nFailed to download live tv: " + sentence; };

    // At start-up: a playlist whose live channels were never downloaded, behind a redirect loop.
    saveProfile(m3uProfile(QStringLiteral("Looping"), cases[0].address));
    select(QStringLiteral("Looping"));
    // The same steps as seedPlaylist, but with no download, so that the application's own start-up
    // makes the first attempt.
    await(container->read(sourceProfilesRepositoryProvider)->completeOnboarding());
    disposeContainer();
    openedStores.clear();
    HomeScreen *home = openHome();
    ASSERT_TRUE(framesUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv) == failedTile(cases[0].sentence); }))
        << home->catalogSubtitle(HomeCatalogSection::liveTv).toStdString();
    EXPECT_EQ(home->catalogSubtitle(HomeCatalogSection::movies), "0 movies") << "only the section that failed";
    saveScreenshot(app, QStringLiteral("home-first-download-refused-1280x720-en"));

    // After each save of a new playlist (the save succeeds, the download after it is refused).
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A counter keeps the names distinct: local:1, local:2 and so on. The wait below compares
        // the name too, so a reason left from the previous playlist is not taken for the new
        // one's.
        const SourceProfile profile = m3uProfile(QStringLiteral("local:%1").arg(++number), c.address);
        // Saving must succeed even though the download that follows is refused; the refusal shows
        // on the tile and not as an exception from save.
        EXPECT_NO_THROW(await(app->container().notifier(sourceProfilesControllerProvider)->save(profile, true)));
        EXPECT_TRUE(framesUntil([&] {
            return home->playlistText() == profile.name && home->catalogSubtitle(HomeCatalogSection::liveTv) == failedTile(c.sentence);
        })) << home->catalogSubtitle(HomeCatalogSection::liveTv).toStdString();
    }
    app->resize(600, 900);
    ASSERT_TRUE(waitUntil([&] { return home->dashboard()->geometry().compact; }));
    // The tile shows the reason of the playlist saved last, which is the case at index 2. A case
    // added to the end of the list would change what is expected here.
    EXPECT_EQ(home->catalogSubtitle(HomeCatalogSection::liveTv), failedTile(cases[2].sentence)) << "at every width";
    saveScreenshot(app, QStringLiteral("home-first-download-refused-600x900-en"));
    app->resize(1280, 720);

    // A new playlist whose provider answers: its first download goes through and the reason goes.
    server.route("GET", "/to-file.m3u", ScriptedResponse::text(playlist(3), 200, "audio/x-mpegurl"));
    // The path now answers with three channels. The new profile starts with no catalogue, so its
    // first download replaces both the zero count and the reason.
    await(app->container().notifier(sourceProfilesControllerProvider)->save(m3uProfile(QStringLiteral("local:again"), server.url(QStringLiteral("/to-file.m3u"))), true));
    ASSERT_TRUE(framesUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("3 channels"); }))
        << home->catalogSubtitle(HomeCatalogSection::liveTv).toStdString();
    EXPECT_FALSE(home->catalogSubtitle(HomeCatalogSection::liveTv).contains("Failed"));

    // A refresh from the tile that fails tells its reason in its snack bar, and the tile keeps its count alone.
    server.route("GET", "/to-file.m3u", redirectTo(QStringLiteral("file:///etc/hostname")));
    // The same path redirects to a file again, so the expected sentence is that of case 1; the
    // order of the cases matters here too.
    QTest::mouseClick(home->findChild<QAbstractButton *>(QStringLiteral("home-refresh-liveTv")), Qt::LeftButton);
    ASSERT_TRUE(framesUntil([&] { return snackBar(home) == "Failed to update live tv: " + cases[1].sentence; }))
        << snackBar(home).toStdString();
    EXPECT_TRUE(home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("3 channels"));
    EXPECT_FALSE(home->catalogSubtitle(HomeCatalogSection::liveTv).contains("Failed"));
}

TEST_F(HomeScreenTest, SearchCoversChannelsThenMoviesAndAChannelOpensLiveTv)
{
    seedPlaylist(3, true, 2);
    HomeScreen *home = openHome();
    // The seeding downloaded just the live section, so the movies are fetched through the
    // application's container before the search list is built.
    await(app->container().read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::movies));
    const QList<ReferenceSearchItem> items = await(home->searchItems());
    QStringList labels;
    QStringList subtitles;
    for (const ReferenceSearchItem &item : items) {
        labels.append(item.label);
        subtitles.append(item.subtitle);
    }
    // Three channels and two movies are the least there can be. The check also keeps the slices
    // and first() below within the list.
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(subtitles.mid(items.size() - 2), QStringList({"movie", "movie"})) << "movies after the channels";
    EXPECT_EQ(subtitles.first(), "Live TV");
    // The channel is found by its label and not by position, because the playlist lists the film
    // entries ahead of the news channels.
    const int news = int(labels.indexOf(QStringLiteral("World News 0")));
    ASSERT_GE(news, 0);
    // Runs the result's own action, as choosing it in the search would, without opening the search
    // itself.
    items.at(news).onTap();
    EXPECT_EQ(tab(), ShellTab::liveTv);
    ASSERT_TRUE(app->container().read(selectedChannelProvider));
    EXPECT_EQ(app->container().read(selectedChannelProvider)->name, "World News 0");
}

TEST_F(HomeScreenTest, TheCatchUpTileOpensTheCatchUpPageAndBackReturnsHome)
{
    seedPlaylist(12, true);
    HomeScreen *home = openHome();
    // Waits until the archive channels have been counted, so the page opens on a catalogue that is
    // already loaded.
    ASSERT_TRUE(waitUntil([&] { return home->tile("Catch-up")->surface()->content().subtitle == "4 channels"; }));
    const int depth = app->navigator()->depth();

    home->tile("Catch-up")->activate();
    CatchupScreen *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The cast gives null while another page is on top, so the wait goes on until the catch-up
        // page is there and its body has reached the channel list.
        page = app->navigator()->top() ? qobject_cast<CatchupScreen *>(app->navigator()->top()->content()) : nullptr;
        return page && page->bodyState() == CatchupScreen::BodyState::channels;
    })) << app->navigator()->depth() << " " << (app->navigator()->top() ? app->navigator()->top()->name().toStdString() : "")
        << " " << (page ? int(page->bodyState()) : -1) << " " << (page ? page->messageTitle().toStdString() : "");
    // Exactly one page more than before, so the tile did not open the page twice.
    EXPECT_EQ(app->navigator()->depth(), depth + 1);
    EXPECT_EQ(page->offeredChannels().size(), 4) << "the channels that keep an archive";
    EXPECT_EQ(tab(), ShellTab::home) << "a page over the shell, not a tab change";
    saveScreenshot(app, QStringLiteral("home-catchup-1280x720-en"));

    app->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return app->navigator()->depth() == depth && home->isVisible(); }));
    EXPECT_EQ(tab(), ShellTab::home);
}

TEST_F(HomeScreenTest, TheReloadFlowEndsInARestartRequestOnTheHostChannel)
{
    seedPlaylist(3, true);
    HomeScreen *home = openHome();
    click("home-action-reload");
    ASSERT_TRUE(waitUntil([&] { return app->findChild<QWidget *>(QStringLiteral("reload-confirm")); }));
    click("reload-confirm");
    // A longer limit than the default, as the restart request comes at the end of the whole
    // reload.
    ASSERT_TRUE(waitUntil([&] { return host->callCount(QStringLiteral("restart")) == 1; }, std::chrono::seconds(30)));
    // Restart and close are separate requests to the host; a reload must not ask for the second.
    EXPECT_EQ(host->callCount(QStringLiteral("close")), 0);
    Q_UNUSED(home);
}

TEST_F(HomeScreenTest, ARefusedExitIsToldInOneSentence)
{
    seedPlaylist(3);
    // Replaces the agreement given in SetUp, before the window exists, so the first close request
    // already meets the refusal.
    host->fail(QStringLiteral("close"), QStringLiteral("close_failed"), QStringLiteral("window busy"));
    HomeScreen *home = openHome();
    click("home-action-exit");
    ASSERT_TRUE(waitUntil([&] { return dialog("exit-dialog"); }));
    EXPECT_EQ(dialog("exit-dialog")->header()->titleText()->text(), "Exit KestroPlayer?");
    click("exit-confirm");
    ASSERT_TRUE(waitUntil([&] { return !snackBar(home).isEmpty(); }));
    EXPECT_EQ(host->callCount(QStringLiteral("close")), 1);
    // The host's refusal carries a code and a message; the user must get a single line without a
    // break.
    EXPECT_FALSE(snackBar(home).contains('\n'));
    EXPECT_TRUE(app->isVisible()) << "the window stays when the host refuses";
}

TEST_F(HomeScreenTest, ArrowsFromATileRefreshButtonStayOnTheDashboard)
{
    seedPlaylist(3);
    HomeScreen *home = openHome();
    // Keyboard focus needs an active window. Without it QApplication::focusWidget() may be null,
    // and the key presses below would have no receiver.
    app->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return app->isActiveWindow(); }));
    // The keys reach the page once the window's progress gate is open.
    ASSERT_TRUE(framesUntil([&] { return !app->progressScope()->gate() || !app->progressScope()->gate()->isBlocking(); }));
    QWidget *refresh = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (refresh = app->findChild<QWidget *>(QStringLiteral("home-refresh-movies"))) &&
                                       refresh->isVisible() && refresh->isEnabled(); }));
    HomeTile *movies = home->catalogTile(HomeCatalogSection::movies);
    ASSERT_TRUE(movies);
    // The receiver is looked up at each press, so a sequence of keys follows the focus from widget
    // to widget as it would for a user.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    // The button sits in the tile's top corner: left goes back to its own tile, right from the tile to it.
    refresh->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(refresh->hasFocus());
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), movies) << qPrintable(QApplication::focusWidget()->objectName());
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), refresh);
    // From the button, down points back at the tile's centre too; left again leaves the tile for the
    // dashboard, never the footer's Exit.
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), movies);
    press(Qt::Key_Left);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_NE(QApplication::focusWidget()->objectName(), "home-action-exit");
    // The focus may rest on the Live TV tile or on something inside it; both count as having
    // reached the tile.
    EXPECT_TRUE(home->catalogTile(HomeCatalogSection::liveTv)->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == home->catalogTile(HomeCatalogSection::liveTv))
        << qPrintable(QApplication::focusWidget()->objectName());

    press(Qt::Key_Right);
    press(Qt::Key_Left);
    saveScreenshot(app, QStringLiteral("home-focus-live-tv-1280x720-en"));
    // The button is looked up again by name, so the test does not rely on the widget found before
    // the arrow moves.
    refresh = app->findChild<QWidget *>(QStringLiteral("home-refresh-movies"));
    refresh->setFocus(Qt::TabFocusReason);
    saveScreenshot(app, QStringLiteral("home-focus-movies-refresh-1280x720-en"));

    // In Arabic the button sits in the tile's top left corner: right goes back to the tile.
    click("home-action-language");
    ASSERT_TRUE(waitUntil([&] { return dialog("home-language-dialog"); }));
    click("home-language-ar");
    // Waits for the dialog to go as well as for the direction to turn, because an open dialog
    // would still hold the keyboard.
    ASSERT_TRUE(waitUntil([&] { return app->layoutDirection() == Qt::RightToLeft && !dialog("home-language-dialog"); }));
    movies = home->catalogTile(HomeCatalogSection::movies);
    ASSERT_TRUE(waitUntil([&] { return (refresh = app->findChild<QWidget *>(QStringLiteral("home-refresh-movies"))) &&
                                       refresh->isVisible() && refresh->isEnabled(); }));
    refresh->setFocus(Qt::TabFocusReason);
    saveScreenshot(app, QStringLiteral("home-focus-movies-refresh-1280x720-ar"));
    // Right and left trade places in a mirrored layout: the key that led from the tile to the
    // button in English now leads back from it.
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), movies) << qPrintable(QApplication::focusWidget()->objectName());
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), refresh);
    press(Qt::Key_Right);
    saveScreenshot(app, QStringLiteral("home-focus-movies-1280x720-ar"));

    // The window goes with the focus on a refresh button: the tile around it is gone by the time the
    // button's own end takes the focus away, and hears nothing of it.
    refresh = app->findChild<QWidget *>(QStringLiteral("home-refresh-series"));
    // The focus is left on the button on purpose: TearDown then deletes the window in that state,
    // and the end of the test covers the order in which tile and button go.
    ASSERT_TRUE(refresh);
    refresh->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(refresh->hasFocus());
}

TEST_F(HomeScreenTest, ArabicAppliesAtOnceToTheWholeWindowAndAboutFollows)
{
    seedPlaylist(3, true);
    HomeScreen *home = openHome({1920, 1080});
    ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("3 channels"); }));
    saveScreenshot(app, QStringLiteral("home-1920x1080-en"));
    auto *language = app->findChild<ReferenceAction *>(QStringLiteral("home-action-language"));
    ASSERT_TRUE(language);
    EXPECT_EQ(language->options().label, "Language (EN)");

    { auto opening = home->openInfo(); Q_UNUSED(opening); }
    // The task from openInfo is not awaited, so that the test can work with the dialog while it is
    // open.
    ASSERT_TRUE(waitUntil([&] { return dialog("about-dialog"); }));
    auto *about = app->findChild<AppAboutContent *>();
    ASSERT_TRUE(about);
    // The version is filled in after the dialog appears, so the text is waited for before the
    // picture is taken.
    EXPECT_TRUE(waitUntil([&] { return about->buildInfo()->versionText().startsWith("Version "); }));
    saveScreenshot(app, QStringLiteral("about-1920x1080-en"));
    app->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return !dialog("about-dialog"); }));

    click("home-action-language");
    ASSERT_TRUE(waitUntil([&] { return dialog("home-language-dialog"); }));
    click("home-language-ar");
    ASSERT_TRUE(waitUntil([&] { return app->layoutDirection() == Qt::RightToLeft; }));
    EXPECT_TRUE(waitUntil([&] { return !dialog("home-language-dialog"); }));
    // The title is read from the tile already on the page, so the language must reach existing
    // widgets without the window being opened again.
    EXPECT_EQ(home->catalogTile(HomeCatalogSection::liveTv)->surface()->content().title, "البث المباشر");
    EXPECT_EQ(home->catalogTile(HomeCatalogSection::movies)->surface()->content().title, "الأفلام");
    EXPECT_EQ(app->findChild<ReferenceAction *>(QStringLiteral("home-action-language"))->options().label,
              u"اللغة (AR)");
    EXPECT_EQ(home->layoutDirection(), Qt::RightToLeft);
    saveScreenshot(app, QStringLiteral("home-1920x1080-ar"));

    { auto opening = home->openInfo(); Q_UNUSED(opening); }
    ASSERT_TRUE(waitUntil([&] { return dialog("about-dialog"); }));
    // The first About content went with its dialog, so the old pointer must not be used and the
    // new one is looked up.
    about = app->findChild<AppAboutContent *>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(waitUntil([&] { return about->buildInfo()->versionText().startsWith("الإصدار "); }));
    saveScreenshot(app, QStringLiteral("about-1920x1080-ar"));
}

TEST_F(HomeScreenTest, NarrowPortraitAndArabicScreenshots)
{
    seedPlaylist(3, true);
    HomeScreen *home = openHome({600, 900});
    // The whole text is compared, not just its beginning, so an extra "Updated" line in this width
    // would fail the test.
    ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv) == "3 channels"; }))
        << "no Updated line under 700 wide";
    EXPECT_TRUE(home->dashboard()->geometry().compact);
    // In the compact layout the row of actions is hidden and Reload is a tile instead, so the
    // action stays within reach.
    EXPECT_FALSE(home->dashboard()->actionRow()->isVisible());
    EXPECT_TRUE(home->tile("Reload")->isVisible());
    EXPECT_EQ(home->tile("Playlists")->surface()->objectName(), "home-header-playlists");
    home->tile("Settings")->activate();
    EXPECT_EQ(tab(), ShellTab::settings);
    // Back to Home by the provider, as the Settings tile has just changed the tab and the picture
    // is meant to show Home.
    app->container().notifier(shellTabProvider)->select(ShellTab::home);
    saveScreenshot(app, QStringLiteral("home-600x900-en"));
    // Sets the language through its provider and not the dialog, which checks that the page
    // follows the stored choice wherever it is made.
    app->container().notifier(preferredLocaleProvider)->setLocale(QLocale(QStringLiteral("ar")));
    ASSERT_TRUE(waitUntil([&] { return home->catalogTile(HomeCatalogSection::liveTv)->surface()->content().title == "البث المباشر"; }));
    saveScreenshot(app, QStringLiteral("home-600x900-ar"));
    app->resize(1280, 720);
    ASSERT_TRUE(waitUntil([&] { return !home->dashboard()->geometry().compact; }));
    saveScreenshot(app, QStringLiteral("home-1280x720-ar"));

    // The section counts and their units follow the interface language.
    const struct {
        const char *code;
        const char *liveTv;
        const char *movies;
        const char *channels;
    } languages[] = {{"fr", "TV en direct", "0 films", "3 chaînes"}, {"es", "TV en vivo", "0 películas", "3 canales"}};
    for (const auto &language : languages) {
        app->container().notifier(preferredLocaleProvider)->setLocale(QLocale(QString::fromLatin1(language.code)));
        // Just the Live TV title is waited for; the counts are then read at once, so titles and
        // units have to change together.
        ASSERT_TRUE(waitUntil([&] {
            return home->catalogTile(HomeCatalogSection::liveTv)->surface()->content().title == language.liveTv;
        })) << language.code;
        // fromUtf8 is needed for the accented letters of the expected texts. The movies were not
        // downloaded, so their count is 0 in both languages.
        EXPECT_EQ(home->catalogSubtitle(HomeCatalogSection::movies), QString::fromUtf8(language.movies)) << language.code;
        // The beginning alone is compared, because at 1280 wide a translated line with the update
        // time follows the count.
        EXPECT_TRUE(home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith(QString::fromUtf8(language.channels)))
            << language.code;
        saveScreenshot(app, QStringLiteral("home-1280x720-") + QString::fromLatin1(language.code));
    }
}

} // namespace
