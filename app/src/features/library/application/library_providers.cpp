/*
 * Connects the library's data to the provider graph: the stored movie and series lists, one
 * title's details and its enrichment. The catalogue and details providers watch the current
 * profile and produce an empty result without one, so neither the store nor the repository is
 * asked to load. Each body does its watching before its first suspension and then awaits the load.
 */
#include "features/library/application/library_providers.h"

#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/sources/application/source_providers.h"
#include "ports/playlist_catalog_repository.h"
#include "services/background_release.h"
#include "services/service_providers.h"

namespace kestro {

// One entry exists per item, and autoDispose lets an entry go once nothing listens to it any more.
const FutureProviderFamily<TmdbEnrichment, MediaItem> tmdbEnrichmentProvider =
    FutureProvider<TmdbEnrichment>::family<MediaItem>([](Ref ref, MediaItem item) -> QCoro::Task<TmdbEnrichment> {
        const std::shared_ptr<TmdbEnrichmentRepository> repository = ref.watch(tmdbEnrichmentRepositoryProvider);
        co_return co_await repository->load(item);
    }).autoDispose();

namespace {

// Both catalogues share this body and differ only in the captured type.
FutureProvider<QList<MediaItem>> mediaCatalog(MediaItemType type)
{
    return FutureProvider<QList<MediaItem>>([type](Ref ref) -> QCoro::Task<QList<MediaItem>> {
        const std::optional<SourceProfile> profile = watchedProfile(ref);
        // Watched before the profile test, so the dependency is registered even on a run that
        // returns an empty list.
        PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
        if (!profile)
            co_return QList<MediaItem>();
        auto store = co_await awaitStore(pending);
        QList<MediaItem> items = co_await store->loadCachedMedia(profile->id, type);
        // The capture shares the list's storage rather than copying the items, and on disposal it
        // passes that reference to the background release.
        ref.onDispose([items] { releaseInBackground(items); });
        co_return items;
    });
}

} // namespace

const FutureProvider<QList<MediaItem>> movieCatalogProvider = mediaCatalog(MediaItemType::movie);
const FutureProvider<QList<MediaItem>> seriesCatalogProvider = mediaCatalog(MediaItemType::series);

const FutureProviderFamily<std::optional<MediaDetails>, MediaItem> mediaDetailsProvider =
    FutureProvider<std::optional<MediaDetails>>::family<MediaItem>(
        [](Ref ref, MediaItem item) -> QCoro::Task<std::optional<MediaDetails>> {
            const std::optional<SourceProfile> profile = watchedProfile(ref);
            const std::shared_ptr<PlaylistCatalogRepository> catalog = ref.watch(playlistCatalogRepositoryProvider);
            if (!profile)
                co_return std::nullopt;
            co_return co_await catalog->loadMediaDetails(*profile, item);
        });

} // namespace kestro
