// The program entry and the root view: which window runs what, language and display size, the cover
// while a guide is downloaded or indexed.
#include "root_view_fixture.h"

#include "assets/app_assets.h"
#include "app/app_entry_screen.h"
#include "app/app_main.h"
#include "app/kestro_player_app.h"
#include "core/theme/app_theme_context.h"
#include "engine/engine.h"
#include "features/settings/data/settings_keys.h"
#include "home/catalog_progress_scope.h"
#include "images/network_image_loader.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "plugins/multi_window/multi_window.h"
#include "startup/kestro_startup_screen.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/xmltv_fixture.h"
#include "features/epg/data/epg_sync_service.h"

#include <QDateTime>
#include <QPointer>
#include <QPromise>
#include <QTest>

#include <future>
#include <optional>
#include <tuple>

using namespace kestro;
using namespace kestro::testing;

namespace {

class RootView : public RootViewTest {
protected:
    // Null until the entry screen has been built, so waits test the pointer before asking for its
    // page.
    AppEntryScreen *entry() const { return app->findChild<AppEntryScreen *>(); }
};

} // namespace

// Runs the program entry once per argument string and tells the two outcomes apart by their
// traces: the argument the replaced floating player route records, or the root widget and image
// cache limits the main window leaves.
TEST(ProgramEntry, OnlyAFloatingPlayerArgumentRunsTheFloatingPlayer)
{
    struct Case {
        QString arguments;
        bool floating;
    };
    // The match needs the colon and is case-sensitive: the bare word, a capital F and a null
    // string all lead to the main window.
    const Case cases[] = {
        {QStringLiteral("floating-player:7"), true},
        {QStringLiteral("floating-player"), false},
        {QStringLiteral("Floating-player:7"), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.toStdString());
        // A new engine for each case, so a root widget from one case cannot be seen in the next.
        Engine engine{EngineProject{}};
        engine.publishService(QString::fromLatin1(MultiWindow::serviceName),
                              std::make_shared<MultiWindow>(&engine, 1, c.arguments));
        QString floatingArguments;
        auto routes = std::make_shared<PageRoutes>();
        // Takes the place of the real floating player and returns at once; a non-empty
        // floatingArguments afterwards shows that this route ran.
        routes->runFloatingPlayer = [&](Engine *, const QString &arguments) {
            floatingArguments = arguments;
            return 0;
        };
        ImageCache &cache = NetworkImageLoader::instance().cache();
        // Marker limits that differ from the 200 entries and 52,428,800 bytes of the main window.
        // The cache outlives a single case, so they are set again each time.
        cache.setMaximumEntries(5);
        cache.setMaximumBytes(1000);
        EXPECT_EQ(runAppMain(&engine, {pageRoutesProvider.overrideWithValue(std::shared_ptr<const PageRoutes>(routes))}), 0);
        if (c.floating) {
            // The floating player alone: no root view, the image cache left as it was.
            EXPECT_EQ(floatingArguments, c.arguments);
            EXPECT_EQ(engine.rootWidget(), nullptr);
            EXPECT_EQ(cache.maximumEntries(), 5);
        } else {
            EXPECT_TRUE(floatingArguments.isEmpty());
            EXPECT_TRUE(qobject_cast<KestroPlayerApp *>(engine.rootWidget()));
            EXPECT_EQ(cache.maximumEntries(), 200);
            // 50 x 1024 x 1024 bytes, which is 50 MiB.
            EXPECT_EQ(cache.maximumBytes(), 52'428'800);
        }
    }
}

TEST_F(RootView, TheMediaEngineStartsOnceTheWindowIsOnScreenAndThePlayerWaitsForIt)
{
    // Counts the starts, while the promise lets the test decide when the first one ends.
    int warmUps = 0;
    QPromise<void> warmUp;
    // Has to be set before openApp(), which takes the window's environment from a container made
    // there.
    customizeEnvironment = [&](AppEnvironment &environment) {
        environment.mediaEngineStartDelay = std::chrono::milliseconds(0);
        environment.warmUpMediaEngine = [&] {
            ++warmUps;
            // From here the returned future is running but unfinished until finish() below, which
            // keeps the player waiting.
            warmUp.start();
            return warmUp.future();
        };
    };
    openApp({1280, 800}, false);
    // The frame drawn before the window shows starts nothing.
    QImage hidden(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Painting into a one-pixel image forces a paint while the window is still hidden.
    app->render(&hidden, QPoint(), QRegion(0, 0, 1, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(warmUps, 0);

    app->show();
    ASSERT_TRUE(waitUntil([&] { return warmUps == 1; }));
    // Past the start delay (none here) the controller still waits for the engine's first start.
    letTurnsPass();
    // With a delay of zero, the unfinished warm-up is what holds the playback engine back.
    EXPECT_TRUE(engines.empty());
    warmUp.finish();
    ASSERT_TRUE(waitUntil([&] { return engines.size() == 1; }));
    // A later frame starts nothing again (the window's update request is handled in the next turns).
    app->update();
    letTurnsPass();
    EXPECT_EQ(warmUps, 1);
}

TEST_F(RootView, TheStartSettingsCallbackComesOnceTheStoredLanguageAndDisplaySizeApply)
{
    // What the window's first showing waits for: the stored language and display size, or none.
    struct Case {
        // Whether settings are written before the window opens; the other two fields are what the
        // window must then show.
        bool stored;
        AppLanguage language;
        double scale;
    };
    for (const Case &c : {Case{true, AppLanguage::ar, 1.1}, Case{false, AppLanguage::en, 1.0}}) {
        SCOPED_TRACE(c.stored);
        // The first case can use the container from SetUp(); it is disposed of below, so the next
        // case needs a new one.
        if (!container)
            container = makeContainer();
        if (c.stored) {
            await(store()->writeAppSetting(settings_keys::displayScale, QStringLiteral("1.1")));
            await(container->read(settingsRepositoryProvider)->savePreferredLocale(QLocale(QLocale::Arabic)));
        } else {
            // Both cases work on the same stored data, so what the first one wrote has to be
            // removed to test the defaults.
            await(store()->deleteAppSetting(settings_keys::displayScale));
            await(container->read(settingsRepositoryProvider)->savePreferredLocale(std::nullopt));
        }
        // The window reads the settings back through a container of its own, so this one is closed
        // first.
        disposeContainer();
        openApp({1280, 800}, false);
        std::optional<std::tuple<AppLanguage, double, Qt::LayoutDirection>> seen;
        // The three values are taken inside the callback, so the checks see the state at that very
        // moment; settings that applied only later would fail them.
        app->whenStartSettingsApplied([&] {
            seen = {AppLocalizationScope::find(app)->language(), AppThemeContext::displayScale(app), app->layoutDirection()};
        });
        ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
        EXPECT_EQ(std::get<0>(*seen), c.language);
        // Compared exactly: the stored text 1.1 has to come back as the same double as the
        // literal.
        EXPECT_EQ(std::get<1>(*seen), c.scale);
        EXPECT_EQ(std::get<2>(*seen), c.language == AppLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
        // Once both are known, a callback asked for later comes too.
        bool again = false;
        app->whenStartSettingsApplied([&] { again = true; });
        EXPECT_TRUE(waitUntil([&] { return again; }));
        delete app;
        // Cleared so that TearDown() does not delete the window a second time.
        app = nullptr;
        openedStores.clear();
    }
}

TEST_F(RootView, LanguageAndDisplaySizeApplyAtOnce)
{
    openApp();
    ASSERT_TRUE(waitUntil([&] { return entry() && entry()->page() == AppEntryScreen::Page::Onboarding; }));
    struct Case {
        QLocale requested;
        AppLanguage expected;
    };
    // Only the language counts, not the region: Mexican Spanish gives es and Canadian French gives
    // fr. German has no translation here and falls back to English; it follows French, so the
    // fallback is a visible change.
    const Case cases[] = {
        {QLocale(QLocale::Arabic), AppLanguage::ar},
        {QLocale(QLocale::Spanish, QLocale::Mexico), AppLanguage::es},
        {QLocale(QLocale::French, QLocale::Canada), AppLanguage::fr},
        {QLocale(QLocale::German), AppLanguage::en},
        {QLocale(QLocale::English), AppLanguage::en},
    };
    for (const Case &c : cases) {
        // Goes through the window's own container, since the fixture's container does not drive
        // this window.
        app->container().notifier(preferredLocaleProvider)->setLocale(c.requested);
        ASSERT_TRUE(waitUntil([&] { return AppLocalizationScope::find(app)->language() == c.expected; }))
            << c.requested.name().toStdString();
        if (c.expected == AppLanguage::ar) {
            EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);
            saveScreenshot(app, QStringLiteral("root-onboarding-ar"));
        }
    }
    saveScreenshot(app, QStringLiteral("root-onboarding-en"));

    // The returned task is not awaited; the wait below looks for the effect on the theme instead.
    auto scaling = app->container().notifier(displayScaleProvider)->setScale(1.2);
    Q_UNUSED(scaling);
    ASSERT_TRUE(waitUntil([&] { return AppThemeContext::displayScale(app) == 1.2; }));
}

// Holds the guide's response back on the server, checks that the shell and its channels are usable
// meanwhile, then releases it and waits for the timeline to fill.
TEST_F(RootView, TheShellAndItsChannelsComeWhileTheGuideIsStillDownloading)
{
    LoopbackServer provider;
    ScriptedResponse playlist;
    playlist.body = "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\",One\nhttp://127.0.0.1:9/one.ts\n";
    playlist.contentType = "audio/x-mpegurl";
    provider.route("GET", "/list.m3u", playlist);
    // The guide answers only when the test lets it: the shell must not wait for it.
    ScriptedResponse guide;
    // The first programme starts 30 x 60,000 = 1,800,000 ms, half an hour, before the present, so
    // the test does not depend on a fixed date.
    guide.body = xmltvFixture({.channels = 1,
                               .programmesPerChannel = 3,
                               .firstStartMillis = QDateTime::currentMSecsSinceEpoch() - 30 * 60000});
    guide.contentType = "application/xml";
    std::promise<void> release;
    // A shared future can be copied into the route's handler, and every request for the guide can
    // wait on it.
    std::shared_future<void> released = release.get_future().share();
    provider.route("GET", "/guide.xml", [guide, released](const RecordedRequest &) {
        released.wait();
        return guide;
    });
    // A failed ASSERT leaves the test early. This object is declared after the server and so
    // destroyed before it, which frees a handler still waiting. The done flag prevents a second
    // set_value(), which would throw.
    struct Release {
        std::promise<void> &promise;
        bool done = false;
        ~Release()
        {
            if (!done)
                promise.set_value();
        }
    } releaseAtTheEnd{release};

    // Writes the playlist and the finished onboarding through a container of its own, so the
    // window finds them stored when it starts.
    std::unique_ptr<ProviderContainer> seed = makeContainer();
    SourceProfile profile = m3uProfile(QStringLiteral("p1"), provider.url(QStringLiteral("/list.m3u")));
    profile.epgUrl = provider.url(QStringLiteral("/guide.xml"));
    await(seed->read(sourceProfilesRepositoryProvider)->saveProfile(profile));
    await(seed->read(sourceProfilesRepositoryProvider)->completeOnboarding());
    seed->dispose();
    // Waits for the stores the seeding opened to close before the window opens the same data.
    waitUntil([&] {
        for (const auto &store : openedStores)
            if (!store->isClosed())
                return false;
        return true;
    });
    openedStores.clear();
    seed.reset();

    openApp();
    // Reaching the shell while the guide is still held back is the main point of the test.
    ASSERT_TRUE(waitUntil([&] { return entry() && entry()->page() == AppEntryScreen::Page::Shell; }));
    ASSERT_TRUE(waitUntil([&] {
        return app->container().notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase
               == CatalogDownloadPhase::ready;
    })) << "the channels were downloaded first";
    // Makes sure the guide was really requested; otherwise the empty timeline below would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return !provider.requestsTo("/guide.xml").isEmpty(); }));
    EXPECT_TRUE(EpgSyncService::busy()) << "the guide is still on its way";
    EXPECT_TRUE(app->applicationLayer()->isEnabled());
    EXPECT_TRUE(app->applicationLayer()->updatesEnabled());
    EXPECT_EQ(app->findChild<KestroStartupScreen *>(), nullptr) << "nothing covers the shell";
    EXPECT_TRUE(app->container().read(epgTimelineProvider)->isEmpty());
    saveScreenshot(app, QStringLiteral("root-shell-while-the-guide-downloads"));

    // Now/next fills in when the guide has come.
    releaseAtTheEnd.done = true;
    release.set_value();
    // Given 30 seconds, as the guide still has to arrive and be processed before the timeline has
    // entries.
    ASSERT_TRUE(waitUntil([&] { return !app->container().read(epgTimelineProvider)->isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(EpgSyncService::busy());
}
