#pragma once

// A window's provider container over a database file in a temporary folder, the test keyring, the
// service stand-in and fake timers; the playback engine only records what it is asked.
#include "features/navigation/application/page_routes.h"
#include "app/providers.h"
#include "core/database/sqlite_connection.h"
#include "core/network/api_client.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/secure_key_value_store.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"

#include "../features/player/fake_playback_engine.h"
#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/session_keyring.h"
#include "testing/temp_dir.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <chrono>
#include <memory>
#include <vector>

namespace kestro::testing {

// An M3U playlist of two live channels in two groups, for a loopback server to serve.
inline const QByteArray kTwoChannelPlaylist =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n"
    "#EXTINF:-1 tvg-id=\"two\" group-title=\"Sport\",Two\nhttp://127.0.0.1:9/two.ts\n";

inline std::shared_ptr<PageRoutes> testPageRoutes()
{
    auto routes = std::make_shared<PageRoutes>(standardPageRoutes());
    routes->openFullscreenPlayer = {};
    routes->openMediaDetails = {};
    return routes;
}

class AppContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
            FAIL() << missing.toStdString();
        keyringName = QStringLiteral("KestroAppTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        container = makeContainer();
    }
    void TearDown() override
    {
        if (container)
            disposeContainer();
    }

    std::unique_ptr<ProviderContainer> makeContainer(std::vector<Override> extra = {})
    {
        auto environment = std::make_shared<AppEnvironment>();
        environment->supportFolder = dir.path();
        environment->timers = &timers;
        const QString path = dir.file("kestro_player.sqlite");
        environment->openStore = [this, path](std::shared_ptr<CredentialStore> secrets)
            -> QCoro::Task<std::shared_ptr<LocalMetadataStore>> {
            ++storeOpenings;
            auto store = co_await LocalMetadataStore::openWorker(path, std::move(secrets));
            openedStores.push_back(store);
            co_return store;
        };
        environment->makePlaybackEngine = [this]() -> std::unique_ptr<PlaybackEngine> {
            auto engine = std::make_unique<FakePlaybackEngine>();
            engines.push_back(engine.get());
            return engine;
        };
        const QString keyring = keyringName;
        const QString base = service.baseUrl();
        const std::chrono::milliseconds receiveTimeout = serviceReceiveTimeout;
        std::vector<Override> overrides = {
            appEnvironmentProvider.overrideWithValue(environment),
            secureStorageProvider.overrideWith([keyring](Ref) {
                return std::shared_ptr<SecureKeyValueStore>(std::make_shared<KeychainSecureKeyValueStore>(keyring));
            }),
            apiClientProvider.overrideWith([base, receiveTimeout](Ref) {
                HttpClientConfig config = ApiClient::defaultConfig();
                config.baseUrl = base;
                config.receiveTimeout = receiveTimeout;
                return std::make_shared<ApiClient>(config);
            }),
        };
        overrides.push_back(pageRoutesProvider.overrideWithValue(std::shared_ptr<const PageRoutes>(routes)));
        if (customizeEnvironment)
            customizeEnvironment(*environment);
        for (Override &o : extra)
            overrides.push_back(std::move(o));
        return std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // Disposes the container and waits until every store it opened is closed.
    void disposeContainer()
    {
        container->dispose();
        waitUntil([this] {
            for (const auto &store : openedStores)
                if (!store->isClosed())
                    return false;
            return true;
        });
        container.reset();
    }

    // The catalogue services of a container, without making them. The guide reads and downloads under
    // way hold them, and go on after the container is disposed.
    static std::weak_ptr<PlaylistCatalogRepository> catalogOf(ProviderContainer &c)
    {
        if (!c.exists(playlistCatalogRepositoryProvider))
            return {};
        return c.read(playlistCatalogRepositoryProvider);
    }
    // Waits, once their container is gone, until nothing runs on the catalogue services: a guide read
    // left waiting for its playlist's first line would resume in the next test and reach the clock,
    // the timers and the server this test lent it, all freed by then.
    static void expectCatalogWorkEnded(const std::weak_ptr<PlaylistCatalogRepository> &catalog)
    {
        EXPECT_TRUE(waitUntil([&] { return catalog.expired(); })) << "the catalogue's work outlives the test";
    }

    template <typename P>
    auto value(const P &provider)
    {
        return await(container->future(provider));
    }
    std::shared_ptr<LocalMetadataStore> store() { return value(localMetadataStoreProvider); }

    SourceProfile m3uProfile(const QString &id, const QString &address)
    {
        SourceProfile profile;
        profile.id = id;
        profile.name = id;
        profile.playlistUrl = address;
        return profile;
    }
    void saveProfile(const SourceProfile &profile)
    {
        await(container->read(sourceProfilesRepositoryProvider)->saveProfile(profile));
        await(container->notifier(sourceProfilesControllerProvider)->refresh());
    }
    void select(const QString &id) { await(container->notifier(selectedSourceProfileIdProvider)->select(id)); }

    // From now on the store file refuses every new row and change of `table`, as a full disk refuses
    // them, while everything else it holds still reads.
    void refuseWritesTo(const QString &table)
    {
        store();
        SqliteConnection db = SqliteConnection::open(dir.file("kestro_player.sqlite"));
        for (const char *change : {"INSERT", "UPDATE"})
            db.exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN "
                                   "SELECT RAISE(FAIL, 'database or disk is full'); END")
                        .arg(table, QLatin1String(change)));
    }

    // How long the service's client waits for an answer, in every container made from now on.
    std::chrono::milliseconds serviceReceiveTimeout = std::chrono::seconds(3);
    // Applied to the environment of every container made from now on.
    std::function<void(AppEnvironment &)> customizeEnvironment;
    // The routes of every container made here, as a test sets them: the fullscreen player and the
    // details page open nothing unless a test gives them a route.
    std::shared_ptr<PageRoutes> routes = testPageRoutes();
    TempDir dir;
    WebServiceStandIn service;
    FakeTimerScheduler timers;
    QString keyringName;
    int storeOpenings = 0;
    std::vector<std::shared_ptr<LocalMetadataStore>> openedStores;
    std::vector<FakePlaybackEngine *> engines;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace kestro::testing
