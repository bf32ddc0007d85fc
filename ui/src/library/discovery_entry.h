#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_content.h"
#include "features/library/domain/tmdb_title_matching.h"

#include <QList>
#include <QString>

namespace kestro {

// A TMDB title of a discovery list with the library items that are the same title.
struct DiscoveryEntry {
    TmdbContent content{};
    QList<MediaItem> matches{}; // empty when the library does not have the title

    // "movie:603": the media type's name and the TMDB id; the key of the entry across pages.
    QString id() const;
    // True when the library has the title.
    bool available() const { return !matches.isEmpty(); }
};

// The entries loaded so far followed by one page of TMDB titles (each with its matches, none when the
// map has no entry), reduced to one entry per id: every id keeps the position of its first occurrence
// and the entry that came last.
QList<DiscoveryEntry> appendDiscoveryPage(const QList<DiscoveryEntry> &entries, const QList<TmdbContent> &page,
                                          const TmdbMatches &matches);

// The entries whose title, year, genres and matching library titles contain the trimmed, lower-cased
// query; every entry when the query is blank.
QList<DiscoveryEntry> filterDiscoveryEntries(const QList<DiscoveryEntry> &entries, const QString &query);

} // namespace kestro
