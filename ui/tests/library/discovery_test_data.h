#pragma once

#include "library/discovery_entry.h"

#include <QStringList>

namespace kestro::testing {

// A TMDB title with only the fields the discovery tests look at.
inline TmdbContent tmdbTitle(qint64 id, const char *title, MediaItemType type = MediaItemType::movie)
{
    TmdbContent content;
    content.id = id;
    content.type = type;
    content.title = QString::fromUtf8(title);
    return content;
}

inline QStringList entryTitles(const QList<DiscoveryEntry> &entries)
{
    QStringList out;
    for (const DiscoveryEntry &e : entries)
        out.append(e.content.title);
    return out;
}

} // namespace kestro::testing
