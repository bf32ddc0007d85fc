#pragma once

// The movies and series of the selected playlist as stored, a title's details and its enrichment.

#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_enrichment.h"
#include "state/providers.h"

#include <QList>

#include <optional>

namespace kestro {

extern const FutureProviderFamily<TmdbEnrichment, MediaItem> tmdbEnrichmentProvider;
extern const FutureProvider<QList<MediaItem>> movieCatalogProvider;
extern const FutureProvider<QList<MediaItem>> seriesCatalogProvider;
extern const FutureProviderFamily<std::optional<MediaDetails>, MediaItem> mediaDetailsProvider;

} // namespace kestro
