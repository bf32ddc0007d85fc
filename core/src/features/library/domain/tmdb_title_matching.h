#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_content.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestro {

// A catalog title reduced for comparison: bracketed tags, years in parentheses, quality words and a
// leading release-group or language prefix removed, "." and "_" as blanks, white space collapsed,
// lower case.
QString normalizeContentTitle(const QString &title);

// The forms a normalised title is also known by, in order and without repeats: the title itself,
// the part before the first ":", and both without a leading article.
QStringList contentTitleVariants(const QString &normalizedTitle);

using TmdbMatches = QHash<qint64, QList<MediaItem>>;

// Links TMDB titles to catalog items by TMDB id, else by exact normalised title (or original title)
// and year. Every TMDB id gets an entry, possibly empty. Pure; meant for a background job.
TmdbMatches matchTmdbDiscovery(const QList<MediaItem> &localItems, const QList<TmdbContent> &tmdbItems);

// Links TMDB suggestions to catalog items by TMDB id, else by title variants, else by catalog titles
// that contain a suggestion's title variant. Ids without a match get no entry. Pure; meant for a
// background job.
TmdbMatches matchTmdbSuggestions(const QList<MediaItem> &localItems, const QList<TmdbContent> &tmdbItems);

} // namespace kestro
