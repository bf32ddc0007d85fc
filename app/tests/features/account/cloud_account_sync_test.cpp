// The cloud account run against the service stand-in, a real database file and the real keyring.
#include "features/account/application/cloud_account_sync.h"

#include "core/database/local_metadata_store.h"
#include "core/device/device_identity_service.h"
#include "core/network/api_client.h"
#include "core/network/http_error.h"
#include "core/security/secure_store.h"
#include "features/account/data/api_device_account_repository.h"
#include "features/settings/data/local_settings_repository.h"
#include "features/settings/data/settings_keys.h"
#include "features/sources/data/local_source_profiles_repository.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/session_keyring.h"
#include "testing/temp_dir.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The entry as the account holds it. The service gives it an id when it is added, and the tests
// build the local id from that, for example "remote:7" for 7.
QJsonObject listed(const QString &name, const QString &address)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("playlist_url"), address}};
}

class CloudAccountRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL leaves only SetUp. The test body is then skipped but TearDown still runs, with the
        // pointers below not yet set.
        if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
            FAIL() << missing.toStdString();
        // A new name for each test keeps its secrets apart from those of other tests and of
        // earlier runs in the same keyring.
        keyring = std::make_shared<KeychainSecureKeyValueStore>(
            QStringLiteral("KestroSyncTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        secrets = std::make_shared<SecureStore>(keyring);
        // The order matters from here on: the repositories take the opened store and the secrets,
        // and the last two dereference the secrets at once.
        store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
        pending = pendingMetadataStore(store);
        profiles = std::make_shared<LocalSourceProfilesRepository>(pending, secrets);
        settings = std::make_shared<LocalSettingsRepository>(pending);
        account = std::make_shared<ApiDeviceAccountRepository>(api.service(), *secrets, nullptr);
        identity = std::make_unique<DeviceIdentityService>(*secrets, nullptr, dir.path());
    }
    void TearDown() override
    {
        // The store is null when SetUp stopped at the keyring.
        if (store)
            await(store->close());
    }

    // The callbacks hold a pointer to this fixture, and the ones that are coroutines also read it
    // through their closure. The returned object must therefore stay alive until the run has
    // ended.
    CloudAccountSyncServices services()
    {
        CloudAccountSyncServices s;
        s.loadIdentity = [this] { return identity->load(); };
        s.account = account;
        s.profiles = profiles;
        s.settings = settings;
        s.store = pending;
        s.sourcesQueue = queue;
        // Counts the call and really clears the setting, so a later step of the same run finds
        // nothing selected.
        s.clearSelection = [this]() -> QCoro::Task<void> {
            ++selectionCleared;
            co_await settings->saveSelectedSourceProfileId(std::nullopt);
        };
        // The id is taken by value, so it is copied into the coroutine and stays valid after a
        // suspension. It is also saved, so the next run sees a selection as it would in the app.
        s.restoreSelection = [this](QString id) -> QCoro::Task<void> {
            restored.append(id);
            co_await settings->saveSelectedSourceProfileId(id);
        };
        s.publishProfiles = [this]() -> QCoro::Task<void> {
            ++published;
            co_return;
        };
        // Records the order of the downloads without fetching anything, which is why the playlist
        // addresses need not exist.
        s.initialLiveDownload = [this](SourceProfile profile) -> QCoro::Task<void> {
            downloaded.append(profile.id);
            co_return;
        };
        s.showHome = [this] { ++homeShown; };
        return s;
    }
    // Each call starts a separate run with new services. The database, secrets and counters belong
    // to the fixture, so a second call acts as a later sync of the same device.
    std::optional<AppUpdate> runOnce() { return await(runCloudAccountSync(services())); }
    // Sorted, so the comparisons do not depend on the order in which the store returns the
    // profiles.
    QStringList storedIds()
    {
        QStringList ids;
        for (const SourceProfile &p : await(profiles->loadProfiles()))
            ids.append(p.id);
        ids.sort();
        return ids;
    }
    // Reads the row straight from the store, so the settings repository cannot hide what was
    // written.
    std::optional<QString> setting(const QString &key) { return await(store->readAppSetting(key)); }
    // Writes a real file and sets no playlist address. That is what makes it a local file for the
    // sync, as the generation test shows.
    SourceProfile localFile(const QString &id)
    {
        SourceProfile p;
        p.id = id;
        p.name = id;
        p.localFilePath = dir.write(id + ".m3u", "#EXTM3U\n");
        return p;
    }

    // Declared first and so destroyed last, after the members that use files in it.
    kestro::testing::TempDir dir;
    kestro::testing::WebServiceStandIn service;
    // The lambda runs while the member is initialised and reads the address of the service, so the
    // service has to be declared above it.
    ApiClient api{[this] {
        HttpClientConfig config = ApiClient::defaultConfig();
        config.baseUrl = service.baseUrl();
        config.receiveTimeout = 3s;
        return config;
    }()};
    std::shared_ptr<KeychainSecureKeyValueStore> keyring;
    std::shared_ptr<SecureStore> secrets;
    std::shared_ptr<LocalMetadataStore> store;
    PendingMetadataStore pending;
    std::shared_ptr<LocalSourceProfilesRepository> profiles;
    std::shared_ptr<LocalSettingsRepository> settings;
    std::shared_ptr<ApiDeviceAccountRepository> account;
    std::unique_ptr<DeviceIdentityService> identity;
    // One queue for the fixture, so runs made from separate services() calls still share it.
    std::shared_ptr<SerialTaskQueue> queue = std::make_shared<SerialTaskQueue>();

    int selectionCleared = 0;
    QStringList restored;
    int published = 0;
    QStringList downloaded;
    int homeShown = 0;
};

TEST_F(CloudAccountRun, FirstStartWithAnEmptyAccountRegistersAndSyncsFavouritesAtGenerationOne)
{
    // With no generation stored, 1 counts as a first start and not as a reset, so the selection is
    // not cleared below.
    service.setSyncGeneration(1);
    EXPECT_EQ(runOnce(), std::nullopt);
    EXPECT_EQ(setting(settings_keys::playlistsGeneration), std::optional<QString>("1"));
    EXPECT_EQ(selectionCleared, 0);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_EQ(published, 0);
    EXPECT_EQ(homeShown, 0);
    EXPECT_EQ(service.requestsTo("/devices/register").size(), 1);
    EXPECT_EQ(service.requestsTo("/device/favorites/sync").size(), 1);
    // An account without playlists gives the user nothing to watch, so the first steps are not
    // marked as done.
    EXPECT_FALSE(await(store->isOnboardingComplete()));
}

TEST_F(CloudAccountRun, CloudPlaylistsBecomeSourcesTheFirstIsSelectedAndEachNewOneDownloadsOnce)
{
    service.setSyncGeneration(1);
    // A release in the state "outdated" makes the run return an update. In the test above, where
    // none is set, it returns nothing.
    QJsonObject release{{QStringLiteral("state"), QStringLiteral("outdated")},
                        {QStringLiteral("latest_version"), QStringLiteral("2.0.0")}};
    service.setRelease(release);
    const qint64 first = service.addPlaylist(listed("First", "http://a.example/1.m3u"));
    const qint64 second = service.addPlaylist(listed("Second", "http://a.example/2.m3u"));
    const QString firstId = QStringLiteral("remote:%1").arg(first);
    const QString secondId = QStringLiteral("remote:%1").arg(second);

    const auto update = runOnce();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->latestVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(storedIds(), (QStringList{firstId, secondId}));
    // One entry shows that the second playlist did not replace the selection made for the first.
    EXPECT_EQ(restored, QStringList{firstId});
    EXPECT_EQ(await(settings->loadSelectedSourceProfileId()), std::optional<QString>(firstId));
    EXPECT_TRUE(await(store->isOnboardingComplete()));
    EXPECT_EQ(downloaded, (QStringList{firstId, secondId})) << "in the account's order";
    EXPECT_EQ(homeShown, 1);
    EXPECT_EQ(published, 1);

    // Nothing new: nothing rewritten, nothing downloaded, the selection kept.
    runOnce();
    // The counts are those of the first run. Two downloads, one publication and one selection mean
    // the second run found the same list and left it alone.
    EXPECT_EQ(downloaded.size(), 2);
    EXPECT_EQ(homeShown, 1);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(restored.size(), 1);
}

TEST_F(CloudAccountRun, RemovedAndRenamedPlaylistsFollowTheAccountWithTheirSecretsAndCatalogs)
{
    service.setSyncGeneration(1);
    const qint64 kept = service.addPlaylist(listed("Kept", "http://a.example/1.m3u"));
    const qint64 removed = service.addPlaylist(listed("Removed", "http://a.example/2.m3u"));
    runOnce();
    const QString removedId = QStringLiteral("remote:%1").arg(removed);
    const QString keptId = QStringLiteral("remote:%1").arg(kept);
    // Stored under the profile's id, so removing the profile alone would leave the password behind
    // in the keyring.
    await(secrets->writeSecret(QStringLiteral("source_profile:%1:password").arg(removedId), QStringLiteral("pw")));
    Channel channel(QStringLiteral("1"), "a", "a", "A", "http://a.example/1.ts", "G", std::nullopt, 1, std::nullopt);
    await(store->saveCachedChannels(removedId, {channel}));
    // This source is not in the account. It shows that the removal of missing playlists does not
    // reach local files.
    await(store->saveProfile(localFile(QStringLiteral("local:file"))));

    // Makes the changes on the service without touching the local profiles, as another device
    // would. The next run has to discover them.
    PlaylistCloudRepository cloud(api.service(), *secrets);
    await(cloud.deletePlaylist(removedId));
    SourceProfile renamed;
    // The loaded profile is changed and sent back, so its id and address stay as they were and
    // only the name differs.
    for (const SourceProfile &p : await(profiles->loadProfiles())) {
        if (p.id == keptId)
            renamed = p;
    }
    renamed.name = QStringLiteral("Renamed");
    await(cloud.save(renamed));

    runOnce();
    EXPECT_EQ(storedIds(), (QStringList{"local:file", keptId}));
    EXPECT_EQ(await(secrets->readSecret(QStringLiteral("source_profile:%1:password").arg(removedId))), std::nullopt);
    EXPECT_TRUE(await(store->loadCachedChannels(removedId)).isEmpty());
    for (const SourceProfile &p : await(profiles->loadProfiles())) {
        if (p.id == keptId) {
            EXPECT_EQ(p.name, QStringLiteral("Renamed"));
        }
    }
    // One publication for each run. The removal and the rename of the second run are announced
    // together.
    EXPECT_EQ(published, 2);
}

TEST_F(CloudAccountRun, ANewGenerationDeletesEverySourceButLocalFilesAndClearsTheSelection)
{
    // The device holds generation 2 and the service 3, so the stored sources belong to an earlier
    // state of the account.
    service.setSyncGeneration(3);
    await(store->writeAppSetting(settings_keys::playlistsGeneration, QStringLiteral("2")));
    SourceProfile old;
    old.id = QStringLiteral("remote:old");
    old.name = QStringLiteral("Old");
    old.playlistUrl = QStringLiteral("http://old.example/list.m3u");
    // A copy that differs in its id alone. It is deleted despite the "local:" prefix, so what
    // spares a source is its file and not its id.
    SourceProfile mine = old;
    mine.id = QStringLiteral("local:typed");
    await(profiles->saveProfile(old));
    await(profiles->saveProfile(mine));
    await(profiles->saveProfile(localFile(QStringLiteral("local:file"))));
    // Selects a source that is about to be deleted, so the selection has to be cleared and then
    // given to the new playlist.
    await(settings->saveSelectedSourceProfileId(old.id));
    const qint64 fresh = service.addPlaylist(listed("Fresh", "http://a.example/1.m3u"));

    runOnce();
    const QString freshId = QStringLiteral("remote:%1").arg(fresh);
    EXPECT_EQ(storedIds(), (QStringList{"local:file", freshId}));
    EXPECT_EQ(selectionCleared, 1);
    EXPECT_EQ(restored, QStringList{freshId}) << "the cleared selection goes to the account's first playlist";
    EXPECT_EQ(setting(settings_keys::playlistsGeneration), std::optional<QString>("3"));

    // Absent before and a generation above 1 resets too; the same generation again does not.
    selectionCleared = 0;
    runOnce();
    EXPECT_EQ(selectionCleared, 0);
    // With the stored value gone the device cannot tell which generation it holds. The service is
    // at 3, above 1, so the run resets again.
    await(store->deleteAppSetting(settings_keys::playlistsGeneration));
    runOnce();
    EXPECT_EQ(selectionCleared, 1);
}

TEST_F(CloudAccountRun, AnUnreachableServiceFailsWithTheHttpErrorAndChangesNothing)
{
    SourceProfile typed;
    // The id has the form of a cloud playlist that the account does not list. A run that took the
    // failure for an empty list would delete it.
    typed.id = QStringLiteral("remote:1");
    typed.name = QStringLiteral("Typed");
    await(profiles->saveProfile(typed));
    service.server().stop();
    // The error leaves the run with its own type, so the caller can still tell a failed request
    // from other errors.
    EXPECT_THROW(runOnce(), HttpError);
    EXPECT_EQ(storedIds(), QStringList{"remote:1"});
    // The generation must not be written by a failed run, or the next one would take an unfinished
    // reset for a finished one.
    EXPECT_EQ(setting(settings_keys::playlistsGeneration), std::nullopt);
}

TEST_F(CloudAccountRun, TriggersDuringARunJoinItAndTheTimerRearmsAfterEachPeriod)
{
    service.setSyncGeneration(1);
    // Time does not pass by itself here. The periodic trigger fires only when the test calls
    // fireNext.
    kestro::testing::FakeTimerScheduler timers;
    CloudAccountSync sync(services(), timers, 5s);
    int finished = 0;
    QObject::connect(&sync, &CloudAccountSync::runFinished, [&] { ++finished; });
    int triggered = 0;
    sync.startTriggers([&] {
        ++triggered;
        // The task is not awaited. The run goes on without it, and the test learns of its end
        // through runFinished.
        QCoro::Task<std::optional<AppUpdate>> run = sync.run();
        Q_UNUSED(run);
    });

    // Holds back the reply for 300 ms, so the first run is still under way when the second call
    // and the triggers arrive.
    service.delay("GET", "/device", 300ms);
    QCoro::Task<std::optional<AppUpdate>> first = sync.run();
    QCoro::Task<std::optional<AppUpdate>> second = sync.run();
    EXPECT_TRUE(sync.isRunning());
    ASSERT_EQ(timers.pendingCount(), 1);
    timers.fireNext(); // the periodic trigger during the run joins it
    // Hidden and then active is a real return to the foreground, but during a run it starts
    // nothing new.
    sync.handleApplicationState(Qt::ApplicationHidden);
    sync.handleApplicationState(Qt::ApplicationActive); // so does a return to the foreground
    // Both tasks are awaited and both complete, although they stand for one run: a single
    // runFinished and a single favourites request.
    await(std::move(first));
    await(std::move(second));
    // The trigger callback is not called while a run is under way, neither by the timer nor by the
    // return to the foreground.
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(service.requestsTo("/device/favorites/sync").size(), 1);
    EXPECT_FALSE(sync.isRunning());

    ASSERT_EQ(timers.pendingCount(), 1) << "the timer is armed again";
    timers.fireNext();
    EXPECT_EQ(triggered, 1);
    // The run was started inside the callback and its task dropped, so the test waits for the
    // signal before it tries the next trigger.
    EXPECT_TRUE(waitUntil([&] { return finished == 2; }));
    sync.handleApplicationState(Qt::ApplicationInactive);
    sync.handleApplicationState(Qt::ApplicationActive); // regaining focus is not a return
    EXPECT_EQ(triggered, 1);
    // Suspended counts as having left the app, unlike inactive above, so becoming active again
    // starts a run.
    sync.handleApplicationState(Qt::ApplicationSuspended);
    sync.handleApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(triggered, 2);
    EXPECT_TRUE(waitUntil([&] { return finished == 3; }));

    // Also disarms the waiting timer, so no trigger can reach the callback and its captured locals
    // afterwards.
    sync.stopTriggers();
    EXPECT_EQ(timers.pendingCount(), 0);
}

} // namespace
} // namespace kestro
