// The playlist sources controller and the device's access identity, through the real container, the
// store on disk, the test keyring, the service stand-in and a loopback provider.
#include "../../app/app_container_fixture.h"

#include "app/device_access_identity.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_keys.h"
#include "features/sources/data/playlist_save_exception.h"
#include "testing/loopback_server.h"

using kestro::testing::await;
using kestro::testing::ScriptedResponse;

namespace kestro {
namespace {

class SourceProfilesControllerTest : public kestro::testing::AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        provider.route("GET", "/two.m3u",
                       ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"G\",A\nhttp://s/1\n"
                                              "#EXTINF:-1 group-title=\"G\",B\nhttp://s/2\n"));
        provider.route("GET", "/empty.m3u", ScriptedResponse::text("#EXTM3U\n"));
        provider.route("GET", "/broken.m3u", ScriptedResponse::text("gone", 404));
        states = container->listen(catalogDownloadStateProvider,
                                   [this](const std::optional<CatalogDownloadStates> &, const CatalogDownloadStates &next) {
                                       phases.append(next.value(HomeCatalogSection::liveTv).phase);
                                   });
    }
    std::shared_ptr<SourceProfilesController> controller() { return container->notifier(sourceProfilesControllerProvider); }
    QStringList ids()
    {
        QStringList out;
        for (const SourceProfile &p : container->read(sourceProfilesControllerProvider).valueOr({}))
            out.append(p.id);
        return out;
    }
    std::optional<QString> selected() { return container->read(selectedSourceProfileIdProvider); }
    std::optional<QString> storedSelection()
    {
        return await(container->read(settingsRepositoryProvider)->loadSelectedSourceProfileId());
    }
    void signIn()
    {
        const QString token = service.issueToken();
        await(container->read(secureStoreProvider)->writeSecret(secure_store_keys::apiToken, token));
    }
    // Runs the call and gives the message of the PlaylistSaveException it failed with ("" when none).
    QString saveFailure(QCoro::Task<void> task)
    {
        try {
            await(std::move(task));
        } catch (const PlaylistSaveException &error) {
            return error.message();
        }
        return {};
    }

    kestro::testing::LoopbackServer provider;
    ProviderSubscription states;
    QList<CatalogDownloadPhase> phases;
};

TEST_F(SourceProfilesControllerTest, TheFirstSavedPlaylistIsRestoredSilentlyAndItsLiveCatalogDownloaded)
{
    value(sourceProfilesControllerProvider);
    const SourceProfile first = m3uProfile(QStringLiteral("remote:app:1"), provider.url("/two.m3u"));
    await(controller()->save(first, true));

    EXPECT_EQ(ids(), QStringList{first.id});
    EXPECT_EQ(selected(), first.id);
    EXPECT_EQ(storedSelection(), first.id);
    EXPECT_EQ(phases, (QList<CatalogDownloadPhase>{CatalogDownloadPhase::downloading, CatalogDownloadPhase::ready}));
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 2);
    for (const kestro::testing::FakePlaybackEngine *engine : engines)
        EXPECT_FALSE(engine->calls.contains(QStringLiteral("stop"))) << "a restore stops nothing";

    // Saved again for the selected playlist: the selection stays and the catalogue downloads again, now empty.
    SourceProfile emptied = first;
    emptied.playlistUrl = provider.url("/empty.m3u");
    phases.clear();
    await(controller()->save(emptied, true));
    EXPECT_EQ(selected(), first.id);
    EXPECT_EQ(phases, (QList<CatalogDownloadPhase>{CatalogDownloadPhase::downloading, CatalogDownloadPhase::empty}));
    EXPECT_EQ(provider.requestsTo("/empty.m3u").size(), 1);
}

TEST_F(SourceProfilesControllerTest, AnEditLeavesSelectionAndDownloadsAloneAndAFailedDownloadKeepsTheSave)
{
    const SourceProfile first = m3uProfile(QStringLiteral("remote:app:1"), provider.url("/two.m3u"));
    await(controller()->save(first, true));
    phases.clear();

    // An edit (selectAfter false) of another playlist.
    const SourceProfile edited = m3uProfile(QStringLiteral("remote:app:2"), provider.url("/two.m3u"));
    await(controller()->save(edited, false));
    EXPECT_EQ(selected(), first.id);
    EXPECT_TRUE(phases.isEmpty());
    EXPECT_EQ(ids().size(), 2);

    // A new playlist whose provider fails: saved and selected, the live section failed with the
    // provider's answer, the call succeeds.
    const SourceProfile broken = m3uProfile(QStringLiteral("remote:app:3"), provider.url("/broken.m3u"));
    EXPECT_NO_THROW(await(controller()->save(broken, true)));
    EXPECT_TRUE(ids().contains(broken.id));
    EXPECT_EQ(selected(), broken.id);
    EXPECT_EQ(storedSelection(), broken.id);
    EXPECT_EQ(container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv),
              (CatalogDownloadUiState{CatalogDownloadPhase::failed, QStringLiteral("gone")}));
}

// A new key in the selected playlist's address makes its stored catalogue useless (its addresses carry
// the old one): the edit downloads it again and clears the failure the old login left. An edit of the
// name alone downloads nothing.
TEST_F(SourceProfilesControllerTest, AnEditOfTheSelectedPlaylistsLoginDownloadsItsCatalogueAgain)
{
    provider.route("GET", "/login.m3u", [](const kestro::testing::RecordedRequest &request) {
        if (request.queryValue("key") != "n3w-pw")
            return ScriptedResponse::text("wrong login", 401);
        return ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"G\",A\nhttp://s/live/n3w-pw/1.ts\n");
    });
    const SourceProfile account = m3uProfile(QStringLiteral("remote:app:1"), provider.url("/login.m3u?key=old-pw"));
    await(controller()->save(account, true));
    ASSERT_EQ(container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase,
              CatalogDownloadPhase::failed);

    SourceProfile renamed = account;
    renamed.name = QStringLiteral("Evening");
    phases.clear();
    await(controller()->save(renamed, false));
    EXPECT_TRUE(phases.isEmpty());
    EXPECT_EQ(provider.requestsTo("/login.m3u").size(), 1);

    SourceProfile corrected = renamed;
    corrected.playlistUrl = provider.url("/login.m3u?key=n3w-pw");
    await(controller()->save(corrected, false));
    EXPECT_EQ(selected(), account.id);
    EXPECT_EQ(phases, (QList<CatalogDownloadPhase>{CatalogDownloadPhase::downloading, CatalogDownloadPhase::ready}));
    const QList<Channel> channels = value(availableChannelsProvider);
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].streamUrl, QStringLiteral("http://s/live/n3w-pw/1.ts"));
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 1);
}

TEST_F(SourceProfilesControllerTest, DeletesGoOnlineFirstAndAFailureChangesNothing)
{
    const SourceProfile local = [] {
        SourceProfile p;
        p.id = QStringLiteral("local:app:1");
        p.name = QStringLiteral("File");
        p.localFilePath = QStringLiteral("/nowhere/list.m3u");
        return p;
    }();
    const SourceProfile remote = m3uProfile(QStringLiteral("remote:app:2"), provider.url("/two.m3u"));
    await(controller()->save(local, false));
    await(controller()->save(remote, true));
    ASSERT_EQ(selected(), remote.id);

    // A local file never goes online.
    service.clearRequests();
    await(controller()->deleteProfile(local.id));
    EXPECT_EQ(ids(), QStringList{remote.id});
    EXPECT_EQ(service.requestCount(), 0);

    // Without a device session the online playlist stays.
    EXPECT_EQ(saveFailure(controller()->deleteProfile(remote.id)),
              QStringLiteral("Reconnect your account before deleting this playlist."));
    EXPECT_EQ(ids(), QStringList{remote.id});
    EXPECT_EQ(selected(), remote.id);

    // The service fails once: still kept; the retry removes it online, then here, and clears the selection.
    signIn();
    service.force("GET", "/playlists", ScriptedResponse::json("{}", 500));
    EXPECT_EQ(saveFailure(controller()->deleteProfile(remote.id)),
              QStringLiteral("Could not delete online. Check your connection and retry. Your playlist has been kept."));
    EXPECT_EQ(ids(), QStringList{remote.id});
    EXPECT_EQ(saveFailure(controller()->deleteProfile(remote.id)), QString());
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(storedSelection(), std::nullopt);
    EXPECT_TRUE(value(availableChannelsProvider).isEmpty());
}

TEST_F(SourceProfilesControllerTest, TheAccessIdentityNeedsTheKeyAndFollowsEverySyncRun)
{
    EXPECT_EQ(value(deviceAccessIdentityProvider), std::nullopt);

    // The service registers the device during a sync and issues its key: the identity shows it after the run.
    service.setRegistrationDeviceKey(QStringLiteral("issued-key"));
    value(cloudAccountSyncProvider);
    const std::optional<DeviceAccessIdentity> identity = value(deviceAccessIdentityProvider);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->deviceKey, QStringLiteral("issued-key"));
    EXPECT_EQ(identity->deviceIdentifier, value(deviceIdentityProvider).deviceIdentifier);
    EXPECT_FALSE(identity->websiteAddress.isEmpty());
    EXPECT_FALSE(identity->supportAddress.isEmpty());

    // A key replaced behind the panel's back shows after the next run, even one that fails.
    await(container->read(secureStoreProvider)->writeSecret(secure_store_keys::deviceKey, QStringLiteral("newer")));
    service.force("GET", "/device", ScriptedResponse::json("{}", 503), -1);
    service.force("POST", "/device/heartbeat", ScriptedResponse::json("{}", 503), -1);
    await(container->notifier(cloudAccountSyncProvider)->refresh());
    EXPECT_EQ(value(deviceAccessIdentityProvider).value_or(DeviceAccessIdentity{}).deviceKey, QStringLiteral("newer"));
}

} // namespace
} // namespace kestro
