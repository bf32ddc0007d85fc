/*
 * Merges pages of TMDB titles into one list without duplicates and narrows that list by a text
 * query. Both functions leave their input untouched and return a new list, so a caller can keep
 * the full list and filter it afresh for another query. The merge uses the entry's id as its key,
 * and the filter keeps the order it is given.
 */
#include "library/discovery_entry.h"

#include <QHash>

namespace kestro {

QString DiscoveryEntry::id() const
{
    // The type belongs to the key because a movie and a series can carry the same TMDB number.
    return mediaItemTypeName(content.type) + QLatin1Char(':') + QString::number(content.id);
}

QList<DiscoveryEntry> appendDiscoveryPage(const QList<DiscoveryEntry> &entries, const QList<TmdbContent> &page,
                                          const TmdbMatches &matches)
{
    QList<DiscoveryEntry> result;
    result.reserve(entries.size() + page.size());
    QHash<QString, qsizetype> positions;
    const auto add = [&](DiscoveryEntry entry) {
        const QString id = entry.id();
        const auto found = positions.constFind(id);
        if (found != positions.constEnd()) {
            // Replacing in place keeps the stored positions valid: A, B followed by a page of B, C
            // gives A, the new B, C.
            result[*found] = std::move(entry);
            return;
        }
        positions.insert(id, result.size());
        result.append(std::move(entry));
    };
    for (const DiscoveryEntry &entry : entries)
        add(entry);
    for (const TmdbContent &content : page)
        add(DiscoveryEntry{content, matches.value(content.id)});
    return result;
}

QList<DiscoveryEntry> filterDiscoveryEntries(const QList<DiscoveryEntry> &entries, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return entries;
    QList<DiscoveryEntry> shown;
    for (const DiscoveryEntry &entry : entries) {
        QStringList matchTitles;
        matchTitles.reserve(entry.matches.size());
        for (const MediaItem &item : entry.matches)
            matchTitles.append(item.title);
        // One joined text lets a query run across neighbouring fields: "dune 2021" finds the title
        // "Dune" of the year "2021".
        const QString haystack = (entry.content.title + QLatin1Char(' ') + entry.content.year.value_or(QString()) +
                                  QLatin1Char(' ') + entry.content.genres.join(QLatin1Char(' ')) + QLatin1Char(' ') +
                                  matchTitles.join(QLatin1Char(' ')))
                                     .toLower();
        if (haystack.contains(needle))
            shown.append(entry);
    }
    return shown;
}

} // namespace kestro
