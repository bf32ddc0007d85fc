#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_content.h"
#include "features/library/domain/tmdb_enrichment.h"
#include "features/library/domain/tmdb_title_matching.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class QWidget;

namespace kestro {

class ProviderContainer;

inline constexpr int kSuggestionLimit = 20;

// The titles in order, each TMDB id kept at its first occurrence only, cut to the first 20.
QList<TmdbContent> dedupeSuggestions(const QList<TmdbContent> &titles);
// What "You May Also Like" shows: the recommendations, then the similar titles, then the lead
// actor's other titles, deduplicated.
QList<TmdbContent> enrichmentSuggestions(const TmdbEnrichment &enrichment);
// "603:movie|1399:series": identifies a list of suggestions, so equal lists are resolved once.
QString suggestionItemsKey(const QList<TmdbContent> &titles);
// "MediaItemType.movie:603": the key of an actor's work in the availability set.
QString tmdbWorkKey(const TmdbContent &title);

// The library items the titles may match: every movie when a title is a movie, then every series
// when a title is a series.
QCoro::Task<QList<MediaItem>> loadSuggestionCatalog(ProviderContainer *container, QList<TmdbContent> titles);
// Matches suggestions against the library off the interface thread.
QCoro::Task<TmdbMatches> resolveSuggestionItems(QList<MediaItem> library, QList<TmdbContent> suggestions);
// Matches works of each media type against the library items of that type, off the interface thread;
// the result is keyed by work key.
QCoro::Task<QHash<QString, QList<MediaItem>>> resolveWorkItems(QList<MediaItem> library, QList<TmdbContent> works);

// Opens a suggestion that the library has: one item opens its details, several the version
// chooser first (`nested` when it opens above another dialog).
QCoro::Task<void> openSuggestion(QWidget *context, TmdbContent title, QList<MediaItem> items, bool nested = false);

} // namespace kestro
