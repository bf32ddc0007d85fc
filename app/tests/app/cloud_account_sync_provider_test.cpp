// The cloud account sync as the window's provider: its value, its triggers and its turns with the
// user's playlist saves, against the service stand-in.
#include "app_container_fixture.h"

#include "features/account/application/cloud_account_sync.h"
#include "features/settings/data/settings_keys.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "testing/loopback_server.h"

#include <QJsonArray>
#include <QJsonDocument>

using kestro::testing::await;
using kestro::testing::ScriptedResponse;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// Adds a second local server to the container fixture. The inherited service answers for the
// account and its playlist listing, while this server hands out the playlist files those entries
// point to.
class CloudAccountSyncProvider : public kestro::testing::AppContainerTest {
protected:
    QJsonObject listed(const QString &name, const QString &address)
    {
        return {{QStringLiteral("name"), name}, {QStringLiteral("playlist_url"), address}};
    }
    // Reads the ids through the profiles controller, as the window would see them, and sorts them
    // so that comparisons do not depend on the profile order.
    QStringList sourceIds()
    {
        QStringList ids;
        for (const SourceProfile &p : value(sourceProfilesControllerProvider))
            ids.append(p.id);
        ids.sort();
        return ids;
    }
    kestro::testing::LoopbackServer playlists;
};

TEST_F(CloudAccountSyncProvider, ANewGenerationReplacesTheCloudPlaylistsSelectsTheFirstAndShowsHome)
{
    // The playlist has a single channel, which is the one counted at the end of the test. Only
    // this path gets a route; the old playlist's address has none.
    playlists.route("GET", "/fresh.m3u", ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,A\nhttp://s/1\n"));
    SourceProfile old = m3uProfile(QStringLiteral("remote:old"), playlists.url("/old.m3u"));
    saveProfile(old);
    select(old.id);
    // The stored generation 2 differs from the service's 3 set below, and that difference makes
    // the run replace the cloud playlists instead of keeping "remote:old".
    await(store()->writeAppSetting(settings_keys::playlistsGeneration, QStringLiteral("2")));
    // Moves away from the home tab first, so that reading 0 at the end proves the run changed it.
    container->notifier(shellTabProvider)->select(6);
    service.setSyncGeneration(3);
    service.setRelease(QJsonObject{{QStringLiteral("state"), QStringLiteral("outdated")},
                                   {QStringLiteral("latest_version"), QStringLiteral("9.1")}});
    // The service returns a number for the new entry, and the local profile id is that number
    // behind "remote:".
    const qint64 fresh = service.addPlaylist(listed("Fresh", playlists.url("/fresh.m3u")));
    const QString freshId = QStringLiteral("remote:%1").arg(fresh);

    // The first read builds the provider and runs the sync, so the stored generation, the old
    // profile and the service's answers must all be in place before it.
    const std::optional<AppUpdate> update = value(cloudAccountSyncProvider);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->latestVersion, QStringLiteral("9.1"));
    EXPECT_EQ(sourceIds(), QStringList{freshId});
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>(freshId));
    EXPECT_TRUE(value(onboardingCompletedProvider));
    EXPECT_EQ(container->read(shellTabProvider), 0);
    EXPECT_EQ(container->notifier(catalogDownloadStateProvider)->stateFor(HomeCatalogSection::liveTv).phase,
              CatalogDownloadPhase::ready);
    EXPECT_EQ(value(availableChannelsProvider).size(), 1);
}

TEST_F(CloudAccountSyncProvider, ASyncAndASaveStartedTogetherKeepTheNewPlaylist)
{
    service.setSyncGeneration(1);
    service.addPlaylist(listed("Kept", "http://a.example/1.m3u"));
    // Runs the sync once, so that "Kept" exists locally and the generation is no longer new. The
    // next run is then an ordinary one.
    value(cloudAccountSyncProvider);
    ASSERT_EQ(sourceIds().size(), 1);

    // The account's listing as it stood when the next run asked for it, answered slowly.
    QJsonArray listing;
    for (const QJsonObject &p : service.playlists())
        listing.append(p);
    ScriptedResponse slow = ScriptedResponse::json(
        QJsonDocument(QJsonObject{{QStringLiteral("data"), listing},
                                  {QStringLiteral("meta"), QJsonObject{{QStringLiteral("last_page"), 1}}}})
            .toJson(QJsonDocument::Compact));
    // The delay holds the run between asking for the listing and applying it, which leaves time
    // for the save below.
    slow.delay = std::chrono::milliseconds(400);
    service.force("GET", "/playlists", slow);

    auto sync = container->notifier(cloudAccountSyncProvider);
    // Started but not awaited yet: the run and the save have to overlap.
    QCoro::Task<void> running = sync->refresh();
    // The first run made one listing request, so the second one shows that this run has asked and
    // is now waiting for the slow answer.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("/playlists").size() == 2; }));
    // Meanwhile the user adds a cloud playlist: online first, then locally.
    const SourceProfile added = m3uProfile(QStringLiteral("remote:app-new"), QStringLiteral("http://a.example/2.m3u"));
    await(container->read(playlistCloudRepositoryProvider)->save(added));
    await(container->notifier(sourceProfilesControllerProvider)->save(added, false));
    // The run now applies a listing that lacks "remote:app-new". Taken at face value, that would
    // mark the just saved profile as removed from the account.
    await(std::move(running));

    EXPECT_TRUE(sourceIds().contains(added.id)) << "the run did not delete the playlist saved during it";
    value(sourceProfilesControllerProvider);
    // Asks the repository rather than the controller, so that both profiles are proved to be
    // stored and not just held in memory.
    EXPECT_TRUE(await(container->read(sourceProfilesRepositoryProvider)->loadProfiles()).size() == 2);
}

TEST_F(CloudAccountSyncProvider, AnUnreachableServiceKeepsTheUpdateAndTheTimerRunsAgain)
{
    service.setSyncGeneration(1);
    service.setRelease(QJsonObject{{QStringLiteral("state"), QStringLiteral("outdated")},
                                   {QStringLiteral("latest_version"), QStringLiteral("3.0")}});
    // A successful run comes first, so there is an update value that the failed run could lose.
    ASSERT_TRUE(value(cloudAccountSyncProvider));
    auto sync = container->notifier(cloudAccountSyncProvider);
    int finished = 0;
    QObject::connect(sync->sync(), &CloudAccountSync::runFinished, [&] { ++finished; });

    service.server().stop();
    await(sync->refresh());
    const auto state = container->read(cloudAccountSyncProvider);
    EXPECT_FALSE(state.hasError()) << "no network is not an error to show";
    EXPECT_EQ(state.valueOr(std::nullopt)->latestVersion, QStringLiteral("3.0"));
    EXPECT_EQ(finished, 1);

    // The periodic timer triggers a run, once per period.
    ASSERT_EQ(timers.delays().constLast(), std::chrono::milliseconds(std::chrono::seconds(21600)));
    // Firing the timer does not wait for the run, so the run is seen in progress first and its end
    // is awaited after. The server is still stopped, so runFinished must also come for a failed
    // run.
    ASSERT_TRUE(timers.fireNext());
    EXPECT_TRUE(sync->isRunning());
    EXPECT_TRUE(waitUntil([&] { return finished == 2; }));
    // Exactly one timer waits after the run: none would end the periodic sync, and two would
    // double it with each period.
    EXPECT_EQ(timers.pendingCount(), 1);

    // A rebuild replaces the timer of the previous build.
    container->invalidate(cloudAccountSyncProvider);
    value(cloudAccountSyncProvider);
    EXPECT_EQ(timers.pendingCount(), 1);
}

} // namespace
} // namespace kestro
