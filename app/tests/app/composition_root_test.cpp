// The composition root through the real container: every provider resolves, a profile switch
// reloads what it must, the store opening survives a disposal during start-up, and a task still
// holding a service when its window's container goes can go on using it.
#include "app_container_fixture.h"

#include "core/network/api_client.h"
#include "core/security/secure_store.h"
#include "features/settings/data/settings_keys.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"
#include "testing/catalog_fixtures.h"
#include "testing/loopback_server.h"

using kestro::testing::await;
using kestro::testing::testChannel;
using kestro::testing::testMedia;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// Adds nothing to the shared fixture and only gives the suite its name. The tests use the
// inherited container, environment hook, fake engines and the lists of opened stores.
class CompositionRoot : public kestro::testing::AppContainerTest {};

TEST_F(CompositionRoot, EveryProviderResolvesAndWithoutAPlaylistTheCataloguesAreEmpty)
{
    auto &c = *container;
    // Has to come before the reads below, since any of them may create the store.
    EXPECT_FALSE(c.exists(localMetadataStoreProvider)) << "nothing is made before its first reader";
    EXPECT_TRUE(c.read(settingsRepositoryProvider));
    EXPECT_TRUE(c.read(sourceProfilesRepositoryProvider));
    EXPECT_TRUE(c.read(favoritesRepositoryProvider));
    EXPECT_TRUE(c.read(secureStoreProvider));
    EXPECT_TRUE(c.read(deviceAccountRepositoryProvider));
    EXPECT_TRUE(c.read(playlistCloudRepositoryProvider));
    EXPECT_TRUE(c.read(tmdbEnrichmentRepositoryProvider));
    EXPECT_TRUE(c.read(subtitleRepositoryProvider));
    EXPECT_TRUE(c.read(playlistCatalogRepositoryProvider));
    EXPECT_TRUE(c.read(catalogSyncControllerProvider));
    EXPECT_TRUE(c.read(playbackControllerProvider));
    // Two reads must give the same object; a provider that built a new one per read would fail
    // here.
    EXPECT_EQ(c.read(appRestartProvider), c.read(appRestartProvider));
    EXPECT_TRUE(store());
    // From here on, value() waits for providers that load from the store. The store is fresh, so
    // these are the defaults of a first start.
    EXPECT_FALSE(value(onboardingCompletedProvider));
    EXPECT_FALSE(value(parentalPinEnabledProvider));
    EXPECT_TRUE(value(hiddenCategoriesProvider(QStringLiteral("liveTv"))).isEmpty());
    EXPECT_EQ(value(deviceIdentityProvider).deviceIdentifier.size(), 17);

    EXPECT_TRUE(value(sourceProfilesControllerProvider).isEmpty());
    EXPECT_EQ(c.read(selectedSourceProfileProvider), std::nullopt);
    EXPECT_TRUE(value(availableChannelsProvider).isEmpty());
    EXPECT_TRUE(c.read(groupedChannelsProvider).isEmpty());
    EXPECT_TRUE(value(movieCatalogProvider).isEmpty());
    EXPECT_TRUE(value(seriesCatalogProvider).isEmpty());
    for (HomeCatalogSection section : kHomeCatalogSections)
        EXPECT_EQ(value(catalogCacheSnapshotProvider(section)), CatalogCacheSnapshot::empty());
    EXPECT_EQ(value(selectedPlaylistExpiryProvider), std::nullopt);
    EXPECT_EQ(value(mediaDetailsProvider(testMedia("m1"))), std::nullopt);
    EXPECT_TRUE(value(availableProgramsProvider).isEmpty());
    // There is no result to compare; the preparation just has to complete without throwing when no
    // playlist is selected.
    value(epgPreparationProvider);
    EXPECT_EQ(c.read(epgTimelineProvider), emptyTimeline());
    EXPECT_EQ(value(liveStreamFormatProvider), QStringLiteral("default"));
    EXPECT_EQ(value(subtitleSettingsProvider), SubtitleSettings());
    EXPECT_TRUE(value(favoriteChannelIdsProvider).isEmpty());
    EXPECT_TRUE(value(favoriteMediaIdsProvider).isEmpty());
    EXPECT_TRUE(c.read(favoriteChannelsProvider).isEmpty());
    EXPECT_TRUE(c.read(favoriteMoviesProvider).isEmpty());
    EXPECT_TRUE(value(recentChannelsProvider).isEmpty());
    EXPECT_TRUE(value(recentMediaItemsProvider).isEmpty());
    EXPECT_EQ(value(playbackProgressProvider(QStringLiteral("m1"))), std::nullopt);
    EXPECT_EQ(value(latestSeriesEpisodeProgressProvider(QStringLiteral("s1"))), std::nullopt);
    EXPECT_TRUE(value(episodePlaybackProgressProvider(EpisodeProgressRequest{"s1", {"episode_s1_1"}})).isEmpty());
    // Without a profile there is no Referer or Origin, only the three headers that are always
    // sent.
    EXPECT_EQ(c.read(playbackHeadersProvider).keys(), (QStringList{"Accept", "Connection", "User-Agent"}));
    EXPECT_EQ(c.read(shellTabProvider), 0);
    EXPECT_EQ(c.read(displayScaleProvider), 1.0);
    EXPECT_EQ(c.read(parentalUnlockProvider), false);
    EXPECT_EQ(c.read(selectedChannelProvider), std::nullopt);
    EXPECT_TRUE(c.read(catalogDownloadStateProvider).isEmpty());
    EXPECT_TRUE(c.read(homeRefreshControllerProvider).isData());
    // Checked last on purpose: the count covers all the reads above, and a provider opening a
    // store of its own would raise it.
    EXPECT_EQ(storeOpenings, 1) << "one store for every reader";
}

TEST_F(CompositionRoot, ASelectedIdWithoutItsProfileSelectsNothingAndTheProfileGivesTheHeaders)
{
    SourceProfile profile = m3uProfile(QStringLiteral("p1"), QStringLiteral("http://127.0.0.1:1/list.m3u"));
    profile.userAgent = QStringLiteral(" Agent/1 ");
    profile.referer = QStringLiteral("  ");
    saveProfile(profile);
    // An id with no stored profile can be selected, but the profile provider then yields nothing
    // instead of failing or falling back to "p1".
    select(QStringLiteral("missing"));
    EXPECT_EQ(container->read(selectedSourceProfileProvider), std::nullopt);
    select(QStringLiteral("p1"));
    EXPECT_EQ(container->read(selectedSourceProfileProvider), std::optional<SourceProfile>(profile));
    // The headers follow the selected profile: its agent arrives trimmed, and the blank referer
    // gives no header at all.
    const PlaybackHeaders headers = container->read(playbackHeadersProvider);
    EXPECT_EQ(headers.value("User-Agent"), QStringLiteral("Agent/1"));
    EXPECT_FALSE(headers.contains("Referer"));
}

TEST_F(CompositionRoot, SwitchingProfilesReloadsTheCataloguesStopsPlaybackAndStoresTheSelection)
{
    auto s = store();
    saveProfile(m3uProfile(QStringLiteral("a"), QStringLiteral("http://127.0.0.1:1/a.m3u")));
    saveProfile(m3uProfile(QStringLiteral("b"), QStringLiteral("http://127.0.0.1:1/b.m3u")));
    // The catalogues are put in the store's cache before any profile is selected, so the loads
    // below find them there and need no server behind the profile addresses. The second argument
    // is the group: "Zeta" sorts before "alpha" because upper case comes first.
    await(s->saveCachedChannels(QStringLiteral("a"), {testChannel("a1", "Zeta"), testChannel("a2", "alpha")}));
    await(s->saveCachedChannels(QStringLiteral("b"), {testChannel("b1")}));
    await(s->saveCachedMedia(QStringLiteral("b"), MediaItemType::movie, {testMedia("bm")}));

    select(QStringLiteral("a"));
    QList<Channel> channels = value(availableChannelsProvider);
    ASSERT_EQ(channels.size(), 2);
    // The grouping comes from a job of the thread pool.
    EXPECT_TRUE(waitUntil([&] { return !container->read(groupedChannelsProvider).isEmpty(); }));
    EXPECT_EQ(container->read(groupedChannelsProvider).keys(), (QStringList{"Zeta", "alpha"}));
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 2);

    auto playback = container->read(playbackControllerProvider);
    await(playback->playChannel(channels[0]));
    container->notifier(selectedChannelProvider)->set(channels[0]);
    // Playing the channel above made the engine, so it is the last in the list. Its call log is
    // cleared so that a later "stop" can only come from what follows.
    auto *engine = engines.back();
    engine->calls.clear();

    // The same id again changes nothing.
    select(QStringLiteral("a"));
    // The stop runs in a later task, so pending events are processed first. Checking at once would
    // pass even if a stop were already queued.
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(selectedChannelProvider).has_value());
    EXPECT_FALSE(engine->calls.contains("stop"));

    // From the switch on, the channel list never shows the old playlist again.
    bool oldListShown = false;
    // A reloading provider can still carry its previous value, so only settled values count as
    // shown. The ids start with the playlist's letter, which makes an old list easy to spot. The
    // returned subscription must stay in scope for as long as changes are watched.
    auto watch = container->listen(availableChannelsProvider, [&](const auto &, const AsyncValue<QList<Channel>> &next) {
        if (!next.isLoading() && next.hasValue() && next.valueOrNull()->value(0).id.startsWith("a"))
            oldListShown = true;
    });
    select(QStringLiteral("b"));
    // Read without waiting for the new catalogue: the old channel must be gone before the new
    // playlist's channels arrive.
    EXPECT_EQ(container->read(selectedChannelProvider), std::nullopt);
    EXPECT_EQ(value(availableChannelsProvider).value(0).id, QStringLiteral("b1"));
    EXPECT_FALSE(oldListShown);
    EXPECT_EQ(value(movieCatalogProvider).value(0).id, QStringLiteral("bm"));
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 1);
    EXPECT_TRUE(waitUntil([&] { return engine->calls.contains("stop"); })) << "playback stops in a later task";
    // Goes through the repository to prove the selection reached the store and not just the
    // provider.
    EXPECT_EQ(await(container->read(settingsRepositoryProvider)->loadSelectedSourceProfileId()),
              std::optional<QString>("b"));

    // A selection made while the stored one loads wins; the load runs once.
    disposeContainer();
    // The new container starts without a selection in memory, while the store still holds "b".
    container = makeContainer();
    auto selection = container->notifier(selectedSourceProfileIdProvider);
    // Neither load is awaited before the restore below, so both are under way when "a" is chosen.
    // The second call joins the first instead of reading the store again.
    QCoro::Task<void> loading = selection->load();
    QCoro::Task<void> joined = selection->load();
    // If the load applied its result regardless, the stored "b" would overwrite this newer choice
    // once it arrived.
    await(selection->restore(QStringLiteral("a")));
    await(std::move(loading));
    await(std::move(joined));
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>("a"));
    // A third container has only the store to go by, so reading "a" here proves that the restored
    // selection was written as well.
    disposeContainer();
    container = makeContainer();
    await(container->notifier(selectedSourceProfileIdProvider)->load());
    EXPECT_EQ(container->read(selectedSourceProfileIdProvider), std::optional<QString>("a"));
}

TEST_F(CompositionRoot, AStoreOpenedAfterItsOwnerWentIsClosedAndFailsTheStartUp)
{
    // This read starts the opening, and the container is disposed without waiting for it. The
    // store then arrives with no owner left and has to be closed, or its database would stay open.
    container->read(localMetadataStoreProvider);
    container->dispose();
    ASSERT_TRUE(waitUntil([&] { return openedStores.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return openedStores[0]->isClosed(); }));
    container.reset();

    // Rebuilt while opening: the first store closes, readers get the second one.
    container = makeContainer();
    container->read(localMetadataStoreProvider);
    // The read above started the second opening. After the invalidation the next read starts a
    // third, so the total of 3 includes the one from the disposed container.
    container->invalidate(localMetadataStoreProvider);
    auto opened = value(localMetadataStoreProvider);
    EXPECT_EQ(storeOpenings, 3);
    ASSERT_TRUE(waitUntil([&] { return openedStores.size() == 3; }));
    // The two openings may finish in either order: the superseded one is closed, readers get the other.
    const auto superseded = openedStores[1] == opened ? openedStores[2] : openedStores[1];
    EXPECT_TRUE(opened == openedStores[1] || opened == openedStores[2]);
    EXPECT_TRUE(waitUntil([&] { return superseded->isClosed(); }));
    EXPECT_FALSE(opened->isClosed());
}

// A guide load resumes from the thread pool with the catalogue repository it holds, also after the
// window's container went (a closed floating window, a new container at a restart): the client the
// repository talks through lives as long as the repository does.
TEST_F(CompositionRoot, TheCatalogueRepositoryKeepsItsClientWhileATaskHoldsItAfterTheContainerWent)
{
    kestro::testing::LoopbackServer playlists;
    kestro::testing::ScriptedResponse playlist;
    playlist.body = kestro::testing::kTwoChannelPlaylist;
    playlists.route("GET", "/list.m3u", playlist);
    // This copy keeps the repository alive once the container has let go of it, just as a running
    // task would.
    const std::shared_ptr<PlaylistCatalogRepository> catalog = container->read(playlistCatalogRepositoryProvider);
    // A weak pointer, because a shared one would keep the client alive by itself and the check
    // after the disposal would prove nothing.
    const std::weak_ptr<ApiClient> client = container->read(apiClientProvider);
    disposeContainer();

    EXPECT_FALSE(client.expired());
    // A real download through the client, which shows that it still works and does not merely
    // still exist.
    const QList<Channel> channels = await(catalog->loadChannels(m3uProfile(QStringLiteral("p"), playlists.url(QStringLiteral("/list.m3u")))));
    EXPECT_EQ(channels.size(), 2);
}

TEST_F(CompositionRoot, AFailedStoreOpeningFailsTheReadersAndAnInvalidationOpensItAgain)
{
    // Captured by reference all the way into the replaced opener, so changing it later also
    // affects the container that is already built.
    bool fail = true;
    customizeEnvironment = [&fail](AppEnvironment &environment) {
        // Copies the original opener before the member is overwritten. Calling the member from
        // inside the replacement would make it call itself without end.
        const auto open = environment.openStore;
        // A lambda coroutine keeps its captures in the lambda object, not in the coroutine frame.
        // Both captures are therefore read before the first co_await, and the credential store is
        // a by-value parameter, which does live in the frame.
        environment.openStore = [&fail, open](std::shared_ptr<CredentialStore> secrets)
            -> QCoro::Task<std::shared_ptr<LocalMetadataStore>> {
            // Thrown inside a coroutine, so the error is stored in the task and surfaces where the
            // task is awaited, not at the call that starts it.
            if (fail)
                throw StateError(QStringLiteral("Database worker could not start"));
            QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening = open(std::move(secrets));
            co_return co_await std::move(opening);
        };
    };
    // The environment is customized when a container is made, so the one the fixture already built
    // has to be replaced.
    disposeContainer();
    container = makeContainer();
    // The repository can be read although its store fails to open. The error reaches the caller
    // only when a method needs the store.
    const auto firstRepository = container->read(settingsRepositoryProvider);
    EXPECT_THROW(await(firstRepository->loadLiveStreamFormat()), StateError);
    EXPECT_THROW(value(recentChannelsProvider), StateError);

    fail = false;
    container->invalidate(localMetadataStoreProvider);
    EXPECT_TRUE(value(localMetadataStoreProvider));
    const auto secondRepository = container->read(settingsRepositoryProvider);
    // The first repository is still held here, so the new one cannot reuse its address and the
    // pointers differ only if a new object was made.
    EXPECT_NE(secondRepository, firstRepository) << "repositories follow the new opening";
    EXPECT_EQ(await(secondRepository->loadLiveStreamFormat()), QStringLiteral("default"));
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// Covers both ways a shown position can change: a save announced through the revision counter, and
// a clear made by the playback controller itself.
TEST_F(CompositionRoot, SavedOrClearedProgressReloadsEveryProgressShown)
{
    PlaybackProgress saved;
    // The "s1" inside the media id ties the episode to its series, so this one record feeds both
    // the single progress and the latest episode of "s1".
    saved.mediaId = QStringLiteral("episode_s1_e1");
    saved.positionMs = 60000;
    saved.durationMs = 1200000;
    // Both providers are read while the store is empty, so they hold a finished "nothing saved"
    // result that goes stale with the save.
    EXPECT_EQ(value(playbackProgressProvider(saved.mediaId)), std::nullopt);
    EXPECT_EQ(value(latestSeriesEpisodeProgressProvider(QStringLiteral("s1"))), std::nullopt);
    // The callbacks do nothing; the subscriptions stand for a screen showing both values and must
    // live to the end of the test.
    auto watchOne = container->listen(playbackProgressProvider(saved.mediaId), [](const auto &, const auto &) {});
    auto watchLatest =
        container->listen(latestSeriesEpisodeProgressProvider(QStringLiteral("s1")), [](const auto &, const auto &) {});

    await(store()->savePlaybackProgress(saved));
    // The save went straight to the store, past the controller, so nothing has announced it yet.
    // Raising the revision is the signal that makes the progress providers load again.
    container->read(playbackControllerProvider)->progressRevision()->increment();
    EXPECT_TRUE(waitUntil([&] {
        const auto one = container->read(playbackProgressProvider(saved.mediaId));
        return one.isData() && one.valueOr(std::nullopt).has_value();
    }));
    EXPECT_TRUE(waitUntil([&] {
        return container->read(latestSeriesEpisodeProgressProvider(QStringLiteral("s1"))).valueOr(std::nullopt).has_value();
    }));

    // The controller clears the record and announces it too, so no increment is needed here.
    await(container->read(playbackControllerProvider)->clearSavedProgress(saved.mediaId));
    EXPECT_TRUE(waitUntil([&] {
        const auto one = container->read(playbackProgressProvider(saved.mediaId));
        // isData matters in this check: valueOr gives the same empty result while loading without
        // a value or after an error, which would pass as a cleared position.
        return one.isData() && !one.valueOr(std::nullopt).has_value();
    }));
}

} // namespace
} // namespace kestro
