// The entry chain over the real composition root: store on disk, test keyring, the service stand-in,
// an M3U playlist on a loopback server.
#include "app_container_fixture.h"

#include "assets/app_assets.h"
#include "app/app_entry_screen.h"
#include "app/entrance_startup.h"
#include "core/theme/app_theme_context.h"
#include "features/home/presentation/home_screen.h"
#include "home/catalog_progress_scope.h"
#include "features/onboarding/presentation/onboarding_screen.h"
#include "features/onboarding/presentation/pin_unlock_screen.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "ports/errors.h"
#include "startup/kestro_startup_screen.h"
#include "buttons/app_button.h"
#include "widgets/app_state_card.h"
#include "core/async/user_hold_limit.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace kestro;
using namespace kestro::testing;
using Page = AppEntryScreen::Page;

namespace {

class EntryChain : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        AppAssets::setFolder(QStringLiteral(KESTRO_TEST_ASSETS_DIR));
        if (!container)
            return;
        ScriptedResponse playlist;
        playlist.body = kTwoChannelPlaylist;
        playlist.contentType = "audio/x-mpegurl";
        playlists.route("GET", "/list.m3u", playlist);
    }
    void TearDown() override
    {
        released->store(true);
        delete root;
        AppContainerTest::TearDown();
    }

    // The window's clock from now on is the test's own.
    void useTheTestClock()
    {
        disposeContainer();
        customizeEnvironment = [this](AppEnvironment &environment) { environment.clock = &clock; };
        container = makeContainer();
    }

    // The provider sends the playlist's first line, then nothing until the test sets `released` (at
    // its end at the latest).
    void routeTricklingPlaylist(const QByteArray &path)
    {
        ScriptedResponse slow;
        slow.contentType = "audio/x-mpegurl";
        slow.generate = [released = released](qint64 sent) -> QByteArray {
            const QByteArray head = "#EXTM3U\n";
            if (sent == 0)
                return head;
            // Bounded, so that a failed test never keeps the server's thread.
            for (int i = 0; i < 3000 && !released->load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return sent == head.size() ? kTwoChannelPlaylist.mid(head.size()) : QByteArray();
        };
        playlists.route("GET", path, slow);
    }

    // The clock goes on to a second before the entrance hold ends and the hold's timer runs: false
    // when there was no such timer.
    bool toASecondBeforeTheHoldEnds()
    {
        clock.advanceMillis(kUserHoldLimit.count() - 1000);
        const bool fired = timers.fireNext(kUserHoldLimit);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return fired;
    }
    // Then on to the hold's end.
    bool toTheHoldsEnd()
    {
        clock.advanceMillis(1000);
        return timers.fireNext(std::chrono::milliseconds(1000));
    }

    // The account lists a playlist at this address: the id it gets on the device.
    QString listOnTheAccount(const QString &address)
    {
        const qint64 number = service.addPlaylist(
            {{QStringLiteral("name"), QStringLiteral("Cloud")}, {QStringLiteral("playlist_url"), address}});
        return QStringLiteral("remote:%1").arg(number);
    }
    bool cloudRunGoesOn() { return container->notifier(cloudAccountSyncProvider)->isRunning(); }
    CatalogDownloadPhase livePhase()
    {
        return container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase;
    }

    // The entry screen in a themed window over the fixture's container.
    AppEntryScreen *open(QSize size = {1280, 800}, AppLanguage language = AppLanguage::en)
    {
        root = new QWidget;
        container->attachTo(root);
        AppThemeContext::install(root);
        AppLocalizationScope::install(root, language);
        root->resize(size);
        navigator = new Navigator(root);
        navigator->resize(size);
        auto pushed = navigator->push(PageRoute::create([this]() -> QWidget * { return screen = new AppEntryScreen(root); }));
        Q_UNUSED(pushed);
        root->show();
        return screen;
    }

    bool reaches(Page page)
    {
        return waitUntil([&] { return screen && screen->page() == page; });
    }

    // Every page the screen showed, in order, from now on.
    QList<Page> recordPages()
    {
        shown.clear();
        QObject::connect(screen, &AppEntryScreen::pageChanged, screen, [this](Page page) { shown.append(page); });
        return shown;
    }

    void completeOnboarding() { await(container->read(sourceProfilesRepositoryProvider)->completeOnboarding()); }
    SourceProfile storedPlaylist()
    {
        SourceProfile profile = m3uProfile(QStringLiteral("p1"), playlists.url(QStringLiteral("/list.m3u")));
        await(container->read(sourceProfilesRepositoryProvider)->saveProfile(profile));
        return profile;
    }

    LoopbackServer playlists;
    FakeClock clock;
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    QWidget *root = nullptr;
    Navigator *navigator = nullptr;
    QPointer<AppEntryScreen> screen;
    QList<Page> shown;
};

} // namespace

TEST_F(EntryChain, FirstStartOnboardingThenTheShellOnThePlaylistsTab)
{
    open();
    // Behind the cloud account sync: the loading page with the localised text.
    ASSERT_EQ(screen->page(), Page::Loading);
    auto *loading = qobject_cast<KestroStartupScreen *>(screen->currentPage());
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->message(), QStringLiteral("Loading..."));
    ASSERT_TRUE(reaches(Page::Onboarding));
    auto *onboarding = qobject_cast<OnboardingScreen *>(screen->currentPage());
    ASSERT_TRUE(onboarding);
    saveScreenshot(root, QStringLiteral("entry-onboarding-en"));

    // The keyboard alone: "Start Setup" has the focus as the page shows, and Space presses it.
    auto *start = onboarding->findChild<AppButton *>(QStringLiteral("complete-onboarding-button"));
    ASSERT_TRUE(start);
    ASSERT_EQ(root->focusWidget(), start);
    QTest::keyClick(root->focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(reaches(Page::Shell));
    EXPECT_EQ(container->read(shellTabProvider), 1); // no playlist: the Playlists tab
    EXPECT_TRUE(value(onboardingCompletedProvider));
}

TEST_F(EntryChain, StoredPlaylistIsSelectedDownloadedAndTheShellShows)
{
    completeOnboarding();
    const SourceProfile profile = storedPlaylist();
    open();
    ASSERT_TRUE(reaches(Page::Shell));
    // No stored selection: the first playlist, restored silently; its live channels downloaded once.
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>(profile.id));
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    EXPECT_FALSE(playlists.requestsTo("/list.m3u").isEmpty());
    const CatalogCacheSnapshot live = value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
    EXPECT_EQ(live.itemCount, 2);
    EXPECT_TRUE(live.lastSyncedAt.has_value());
    EXPECT_EQ(container->read(shellTabProvider), 0);
}

TEST_F(EntryChain, ASlowFirstDownloadHoldsTheLoadingPageAtMostTheHoldLimitAndGoesOnBehindTheShell)
{
    useTheTestClock();
    routeTricklingPlaylist("/slow.m3u");
    completeOnboarding();
    const SourceProfile profile = m3uProfile(QStringLiteral("p1"), playlists.url(QStringLiteral("/slow.m3u")));
    await(container->read(sourceProfilesRepositoryProvider)->saveProfile(profile));

    open();
    ASSERT_TRUE(waitUntil([&] { return !playlists.requestsTo("/slow.m3u").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return livePhase() == CatalogDownloadPhase::downloading; }));
    EXPECT_EQ(screen->page(), Page::Loading);

    // A second before the limit the page still waits, whenever its timer runs.
    ASSERT_TRUE(toASecondBeforeTheHoldEnds());
    EXPECT_EQ(screen->page(), Page::Loading);

    ASSERT_TRUE(toTheHoldsEnd());
    ASSERT_TRUE(reaches(Page::Shell)) << "the user is let on while the download runs";
    EXPECT_EQ(livePhase(), CatalogDownloadPhase::downloading) << "the download goes on";
    EXPECT_TRUE(value(availableChannelsProvider).isEmpty());

    // Its end is as it always was: the channels stored and the section ready.
    released->store(true);
    ASSERT_TRUE(waitUntil([&] { return livePhase() == CatalogDownloadPhase::ready; }));
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    const CatalogCacheSnapshot live = value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
    EXPECT_TRUE(live.lastSyncedAt.has_value());
    EXPECT_EQ(screen->page(), Page::Shell);
}

TEST_F(EntryChain, TheFirstCloudRunWaitingOnATricklingPlaylistHoldsTheLoadingPageAtMostTheHoldLimit)
{
    useTheTestClock();
    routeTricklingPlaylist("/slow.m3u");
    const QString id = listOnTheAccount(playlists.url(QStringLiteral("/slow.m3u")));

    open();
    ASSERT_TRUE(waitUntil([&] { return livePhase() == CatalogDownloadPhase::downloading; }));
    EXPECT_TRUE(cloudRunGoesOn()) << "the run waits for the first download of the playlist it added";
    EXPECT_EQ(screen->page(), Page::Loading);
    ASSERT_TRUE(toASecondBeforeTheHoldEnds());
    EXPECT_EQ(screen->page(), Page::Loading);

    // At the limit the shell shows the playlist the run mirrored, while the run and its download go on.
    ASSERT_TRUE(toTheHoldsEnd());
    ASSERT_TRUE(reaches(Page::Shell)) << "the user is let on while the run waits";
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>(id));
    EXPECT_TRUE(cloudRunGoesOn());
    EXPECT_EQ(livePhase(), CatalogDownloadPhase::downloading);
    auto *home = screen->findChild<HomeScreen *>();
    ASSERT_TRUE(home);
    EXPECT_TRUE(waitUntil([&] { return home->catalogProgress(HomeCatalogSection::liveTv)->value().has_value(); }))
        << "the download's progress shows on Home";

    // The download's end: the channels stored and shown, and the run ends as it always did.
    released->store(true);
    ASSERT_TRUE(waitUntil([&] { return !cloudRunGoesOn(); }));
    EXPECT_EQ(livePhase(), CatalogDownloadPhase::ready);
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    EXPECT_TRUE(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).lastSyncedAt.has_value());
    EXPECT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).startsWith("2 channels"); }))
        << home->catalogSubtitle(HomeCatalogSection::liveTv).toStdString();
    EXPECT_FALSE(service.requestsTo("/device/favorites/sync").isEmpty());
    EXPECT_EQ(container->read(shellTabProvider), 0);
    EXPECT_EQ(screen->page(), Page::Shell);
}

TEST_F(EntryChain, ASilentServiceHoldsTheLoadingPageAtMostTheHoldLimit)
{
    // The client waits longer than the test runs: the device call stays unanswered until the test says.
    serviceReceiveTimeout = std::chrono::minutes(10);
    useTheTestClock();
    service.holdBack("POST", "/devices/register");
    const QString id = listOnTheAccount(playlists.url(QStringLiteral("/list.m3u")));

    open();
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo("/devices/register").isEmpty(); }));
    EXPECT_EQ(screen->page(), Page::Loading);
    ASSERT_TRUE(toASecondBeforeTheHoldEnds());
    EXPECT_EQ(screen->page(), Page::Loading);

    // Nothing is on the device yet: at the limit the chain goes on to onboarding.
    ASSERT_TRUE(toTheHoldsEnd());
    ASSERT_TRUE(reaches(Page::Onboarding));
    EXPECT_TRUE(cloudRunGoesOn());

    // The service answers at last: the account's playlist arrives as the run publishes it.
    service.letGo();
    ASSERT_TRUE(reaches(Page::Shell));
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>(id));
    ASSERT_TRUE(waitUntil([&] { return !cloudRunGoesOn(); }));
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    EXPECT_EQ(container->read(shellTabProvider), 0);
}

TEST_F(EntryChain, ParentalPinAskedOnceAndWrongPinsShowAnError)
{
    completeOnboarding();
    await(container->read(settingsRepositoryProvider)->saveParentalPin(QStringLiteral("1234")));
    open({1280, 800});
    ASSERT_TRUE(reaches(Page::PinUnlock));
    auto *pin = qobject_cast<PinUnlockScreen *>(screen->currentPage());
    ASSERT_TRUE(pin);
    QLineEdit *field = pin->field();
    EXPECT_EQ(field->objectName(), QStringLiteral("parental-pin-field"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    // At most six characters of any kind; a wrong PIN says so and keeps the text.
    QTest::keyClicks(field, QStringLiteral("ab12cd9"));
    EXPECT_EQ(field->text(), QStringLiteral("ab12cd"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !pin->errorText().isEmpty(); }));
    EXPECT_EQ(pin->errorText(), QStringLiteral("Wrong PIN"));
    EXPECT_EQ(field->text(), QStringLiteral("ab12cd"));
    EXPECT_EQ(screen->page(), Page::PinUnlock);
    saveScreenshot(root, QStringLiteral("entry-pin-wrong-en"));

    // The right PIN with blanks around it opens the shell, through the button.
    field->setText(QStringLiteral(" 1234 "));
    pin->findChild<AppButton *>(QStringLiteral("parental-pin-unlock"))->press();
    ASSERT_TRUE(reaches(Page::Shell));
    EXPECT_TRUE(container->read(parentalUnlockProvider));

    // Not asked again in this run, even when the flag is read again.
    container->invalidate(parentalPinEnabledProvider);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return container->read(parentalPinEnabledProvider).isData(); }));
    EXPECT_EQ(screen->page(), Page::Shell);
}

TEST_F(EntryChain, PinCardWidthFollowsTheShortestSide)
{
    EXPECT_DOUBLE_EQ(PinUnlockScreen::cardWidthFor({200, 900}), 280);
    EXPECT_DOUBLE_EQ(PinUnlockScreen::cardWidthFor({1920, 1080}), 420);
    EXPECT_DOUBLE_EQ(PinUnlockScreen::cardWidthFor({1280, 350}), 350);
}

TEST_F(EntryChain, AStepThatReloadsKeepsItsPageAndAResultThatRegressesTakesOver)
{
    completeOnboarding();
    open();
    ASSERT_TRUE(reaches(Page::Shell));
    QWidget *shell = screen->currentPage();
    recordPages();

    // The start-up runs again: the shell stays while it runs.
    container->invalidate(entranceStartupProvider);
    ASSERT_TRUE(waitUntil([&] { return container->read(entranceStartupProvider).isData(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(screen->currentPage(), shell);

    // A PIN set meanwhile: the flag read again now says so, and the PIN page replaces the shell.
    await(container->read(settingsRepositoryProvider)->saveParentalPin(QStringLiteral("4321")));
    container->invalidate(parentalPinEnabledProvider);
    ASSERT_TRUE(reaches(Page::PinUnlock));
    EXPECT_EQ(shown, (QList<Page>{Page::PinUnlock}));
}

TEST_F(EntryChain, AFailedStepShowsItsErrorAndRefreshRetriesOnlyThatStep)
{
    auto attempts = std::make_shared<int>(0);
    container = makeContainer({onboardingCompletedProvider.overrideWith([attempts](Ref) -> QCoro::Task<bool> {
        if (++*attempts == 1)
            throw StateError(QStringLiteral("Database request failed"));
        co_return true;
    })});
    open();
    ASSERT_TRUE(reaches(Page::OnboardingError));
    auto *card = screen->findChild<AppStateCard *>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), QStringLiteral("Failed to load app state"));
    EXPECT_FALSE(card->message().isEmpty());
    saveScreenshot(root, QStringLiteral("entry-error-en"));
    auto *refresh = screen->findChild<AppButton *>(QStringLiteral("entry-error-refresh"));
    EXPECT_EQ(refresh->label(), QStringLiteral("Refresh"));
    const int syncs = service.requestCount();
    refresh->press();
    ASSERT_TRUE(reaches(Page::Shell));
    EXPECT_EQ(*attempts, 2);
    EXPECT_EQ(service.requestCount(), syncs); // the cloud account sync did not run again
}

TEST_F(EntryChain, AFailedStartUpIsRetriedInFullAfterItsErrorsAreReset)
{
    completeOnboarding();
    storedPlaylist();
    auto failures = std::make_shared<int>(1);
    container = makeContainer({availableChannelsProvider.overrideWith([failures](Ref) -> QCoro::Task<QList<Channel>> {
        if ((*failures)-- > 0)
            throw StateError(QStringLiteral("Database request failed"));
        co_return QList<Channel>();
    })});
    open();
    ASSERT_TRUE(reaches(Page::StartupError));
    EXPECT_TRUE(container->holdsError(availableChannelsProvider));
    screen->findChild<AppButton *>(QStringLiteral("entry-error-refresh"))->press();
    ASSERT_TRUE(reaches(Page::Shell));
    EXPECT_FALSE(container->holdsError(availableChannelsProvider));
}

TEST_F(EntryChain, ASelectionNamingNoPlaylistFallsBackToTheFirstWithoutSideEffects)
{
    completeOnboarding();
    const SourceProfile profile = storedPlaylist();
    await(container->notifier(selectedSourceProfileIdProvider)->restore(QStringLiteral("gone")));
    disposeContainer();
    container = makeContainer();
    // The playback controller and its engine exist before the chain runs, so a stop would be seen.
    (void)container->read(playbackControllerProvider);
    ASSERT_FALSE(engines.empty());
    open();
    ASSERT_TRUE(reaches(Page::Shell));
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>(profile.id));
    // Nothing was stopped: the playback engine was never told to stop.
    for (FakePlaybackEngine *engine : engines)
        EXPECT_EQ(engine->calls.count(QStringLiteral("stop")), 0);
}

TEST_F(EntryChain, DeletingTheLastPlaylistPausesPlaybackAndClosesPagesAboveTheShell)
{
    completeOnboarding();
    const SourceProfile profile = storedPlaylist();
    open();
    ASSERT_TRUE(reaches(Page::Shell));
    auto player = navigator->push(PageRoute::create([] { return new QLabel(QStringLiteral("player")); }));
    Q_UNUSED(player);
    ASSERT_EQ(navigator->depth(), 2);
    (void)container->read(playbackControllerProvider);
    ASSERT_FALSE(engines.empty());
    FakePlaybackEngine *engine = engines.back();

    await(container->notifier(sourceProfilesControllerProvider)->deleteProfile(profile.id));
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    EXPECT_GE(engine->calls.count(QStringLiteral("pause")), 1);
    EXPECT_EQ(screen->page(), Page::Shell);
}

TEST_F(EntryChain, AnotherLanguageRetitlesTheLoadingPageInPlaceAndMakesOtherPagesAgain)
{
    open();
    ASSERT_EQ(screen->page(), Page::Loading);
    QPointer<QWidget> loading = screen->currentPage();
    AppLocalizationScope::install(root, AppLanguage::ar);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->currentPage(), loading.data());
    EXPECT_EQ(qobject_cast<KestroStartupScreen *>(loading.data())->message(),
              AppLocalizations::forLanguage(AppLanguage::ar).text(AppText::loading));
    EXPECT_EQ(loading->layoutDirection(), Qt::RightToLeft);
    saveScreenshot(root, QStringLiteral("entry-loading-retitled-ar"));

    ASSERT_TRUE(reaches(Page::Onboarding));
    QPointer<QWidget> onboarding = screen->currentPage();
    // The page made again shows in a later turn than the one that made it; the page before stays on
    // screen until then (a timer that fires at every turn sees both).
    bool seenBoth = false;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto pages = screen->findChildren<OnboardingScreen *>(Qt::FindDirectChildrenOnly);
        seenBoth |= pages.size() == 2 && screen->currentPage() == onboarding.data() && onboarding->isVisible();
    });
    beat.start();
    AppLocalizationScope::install(root, AppLanguage::fr);
    ASSERT_TRUE(waitUntil([&] { return screen->currentPage() != onboarding.data(); }));
    beat.stop();
    EXPECT_TRUE(seenBoth);
    EXPECT_EQ(screen->page(), Page::Onboarding);
    EXPECT_TRUE(screen->currentPage()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !onboarding; })) << "the page before goes";
}

TEST_F(EntryChain, StartUpPagesInEnglishAndArabic)
{
    // The loading page in its short and tall forms, the PIN page, the error page, in both directions.
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const QString code = appLanguageCode(language);
        for (QSize size : {QSize(1280, 420), QSize(1280, 800)}) {
            QWidget window;
            AppThemeContext::install(&window);
            AppLocalizationScope::install(&window, language);
            window.resize(size);
            auto *loading = new KestroStartupScreen(AppAssets::logo(), appText(&window, AppText::loading), &window);
            loading->resize(size);
            window.show();
            EXPECT_EQ(loading->currentLayout().shortForm, size.height() < 450);
            saveScreenshot(&window, QStringLiteral("entry-loading-%1-%2x%3").arg(code).arg(size.width()).arg(size.height()));
        }
        QWidget window;
        container->attachTo(&window);
        AppThemeContext::install(&window);
        AppLocalizationScope::install(&window, language);
        window.resize(1280, 800);
        auto *pin = new PinUnlockScreen(&window);
        pin->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(pin->layoutDirection(), language == AppLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
        saveScreenshot(&window, QStringLiteral("entry-pin-%1").arg(code));
    }
    EXPECT_EQ(AppLocalizations::forLanguage(AppLanguage::fr).text(AppText::loading), QStringLiteral("Chargement..."));
    EXPECT_EQ(AppLocalizations::forLanguage(AppLanguage::es).text(AppText::loading), QStringLiteral("Cargando..."));
}
