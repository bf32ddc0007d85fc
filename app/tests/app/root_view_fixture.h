/*
 * Opens a complete application window for a test: a short-lived container supplies the
 * environment, and the window is then built on it with its secure storage and API client pointed
 * at the test's keyring and service.
 */
#pragma once

// The root view of the main window over the fixture's folder, keyring, service stand-in and timers.
#include "app_container_fixture.h"

#include "assets/app_assets.h"
#include "app/kestro_player_app.h"

namespace kestro::testing {

class RootViewTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        AppAssets::setFolder(QStringLiteral(KESTRO_TEST_ASSETS_DIR));
    }
    void TearDown() override
    {
        // The window goes first, while the stores held in openedStores are still there.
        delete app;
        app = nullptr;
        openedStores.clear();
        container.reset(); // the fixture's own container is not used here
    }

    // Each call overwrites app and TearDown() deletes only the last one, so a test that opens
    // several windows deletes the earlier one itself.
    KestroPlayerApp *openApp(QSize size = {1280, 800}, bool show = true)
    {
        std::unique_ptr<ProviderContainer> probe = makeContainer();
        auto environment = probe->read(appEnvironmentProvider);
        // Copied into locals so that the overrides below hold values of their own.
        const QString keyring = keyringName;
        const QString base = service.baseUrl();
        probe->dispose();
        app = new KestroPlayerApp(
            environment,
            {secureStorageProvider.overrideWith([keyring](Ref) {
                 return std::shared_ptr<SecureKeyValueStore>(std::make_shared<KeychainSecureKeyValueStore>(keyring));
             }),
             apiClientProvider.overrideWith([base](Ref) {
                 HttpClientConfig config = ApiClient::defaultConfig();
                 config.baseUrl = base;
                 return std::make_shared<ApiClient>(config);
             })});
        app->resize(size);
        if (show)
            app->show();
        return app;
    }

    KestroPlayerApp *app = nullptr;
};

} // namespace kestro::testing
