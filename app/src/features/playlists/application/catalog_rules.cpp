/*
 * Holds the rules that order favourites, group channels, merge stored favourites with the current
 * catalogue and build the request headers for playback. FavoriteIds carries the order: the two
 * merge functions first index their items by id, then walk the ordered ids to build the result, so
 * the order of the input lists does not matter there. The functions work only on their arguments
 * and return new values.
 */
#include "features/playlists/application/catalog_rules.h"

#include <QHash>

#include <algorithm>

namespace kestro {

FavoriteIds::FavoriteIds(QStringList ordered)
{
    _ordered.reserve(ordered.size());
    for (QString &id : ordered) {
        // The first occurrence fixes the position, so b, a, b becomes b, a. The list and the
        // lookup set must hold the same ids, since contains and the ordered walk depend on them
        // agreeing.
        if (_lookup.contains(id))
            continue;
        _lookup.insert(id);
        // Moved last, because the lookup needs the id before it is emptied.
        _ordered.append(std::move(id));
    }
}

FavoriteIds FavoriteIds::with(const QString &id) const
{
    if (contains(id))
        return *this;
    // The change is made on a copy, in both the list and the set; the object it was called on
    // stays as it is.
    FavoriteIds next = *this;
    next._ordered.append(id);
    next._lookup.insert(id);
    return next;
}

FavoriteIds FavoriteIds::without(const QString &id) const
{
    if (!contains(id))
        return *this;
    FavoriteIds next = *this;
    next._ordered.removeOne(id);
    next._lookup.remove(id);
    return next;
}

FavoriteIds favoriteIdsInAddedOrder(const QSet<QString> &ids, const QStringList &recordIdsNewestFirst)
{
    QStringList ordered;
    ordered.reserve(ids.size());
    QSet<QString> placed;
    // Walks from the oldest record to the newest and skips ids that are no longer favourites. With
    // ids a, b, c and records c, x, a, this places a, then c; b has no record and follows at the
    // end.
    for (auto it = recordIdsNewestFirst.crbegin(); it != recordIdsNewestFirst.crend(); ++it) {
        if (ids.contains(*it) && !placed.contains(*it)) {
            placed.insert(*it);
            ordered.append(*it);
        }
    }
    QStringList rest;
    for (const QString &id : ids) {
        if (!placed.contains(id))
            rest.append(id);
    }
    // QSet has no defined order, so the ids without a record are sorted to give the same result on
    // every run.
    std::sort(rest.begin(), rest.end());
    ordered.append(rest);
    return FavoriteIds(std::move(ordered));
}

GroupedChannels groupChannels(const QList<Channel> &channels)
{
    GroupedChannels groups;
    for (const Channel &channel : channels)
        groups[channel.groupTitle].append(channel);
    // Stands in for a missing sort order, so channels without one come after those numbered below
    // 1048576 and are ordered by name among themselves.
    static constexpr int kNoSortOrder = 1048576;
    for (QList<Channel> &group : groups) {
        // The stable sort keeps channels with equal order and name in the sequence they came in.
        std::stable_sort(group.begin(), group.end(), [](const Channel &a, const Channel &b) {
            const int orderA = a.sortOrder.value_or(kNoSortOrder);
            const int orderB = b.sortOrder.value_or(kNoSortOrder);
            if (orderA != orderB)
                return orderA < orderB;
            return a.name < b.name;
        });
    }
    return groups;
}

QList<Channel> mergeFavoriteChannels(const FavoriteIds &ids, const QList<Channel> &available,
                                     const QList<Channel> &persisted)
{
    QHash<QString, Channel> byId;
    for (const Channel &channel : persisted)
        byId.insert(channel.id, channel);
    // Runs after the persisted channels so that the current version of a favourite replaces the
    // stored one. A favourite missing from the available list keeps its stored version, and one
    // found in neither list is left out.
    for (const Channel &channel : available) {
        if (ids.contains(channel.id))
            byId.insert(channel.id, channel);
    }
    QList<Channel> result;
    result.reserve(ids.size());
    for (const QString &id : ids.ordered()) {
        if (const auto found = byId.constFind(id); found != byId.constEnd())
            result.append(found.value());
    }
    return result;
}

namespace {

MediaItem mergedFavorite(const MediaItem &catalog, const MediaItem &stored)
{
    MediaItem merged = catalog; // id, source id, type, title, category
    auto prefer = [](const std::optional<QString> &first, const std::optional<QString> &second) {
        return first.has_value() ? first : second;
    };
    // Stored details win wherever they have a value, even an empty string; the catalogue only
    // fills gaps. A stored year of 1999 stays against a catalogue year of 2001.
    merged.playbackUrl = prefer(stored.playbackUrl, catalog.playbackUrl);
    merged.posterUrl = prefer(stored.posterUrl, catalog.posterUrl);
    merged.backdropUrl = prefer(stored.backdropUrl, catalog.backdropUrl);
    merged.year = prefer(stored.year, catalog.year);
    merged.rating = prefer(stored.rating, catalog.rating);
    merged.plot = prefer(stored.plot, catalog.plot);
    // The other way round from the fields above: the catalogue's id wins and the stored one is the
    // fallback.
    merged.tmdbId = prefer(catalog.tmdbId, stored.tmdbId);
    return merged;
}

} // namespace

QList<MediaItem> mergeFavoriteMedia(MediaItemType type, const FavoriteIds &ids, const QList<MediaItem> &persisted,
                                    const QList<MediaItem> &catalog)
{
    QHash<QString, MediaItem> byId;
    for (const MediaItem &item : persisted) {
        if (item.type == type)
            byId.insert(item.id, item);
    }
    for (const MediaItem &item : catalog) {
        if (!ids.contains(item.id))
            continue;
        if (const auto stored = byId.constFind(item.id); stored == byId.constEnd())
            byId.insert(item.id, item);
        else
            byId.insert(item.id, mergedFavorite(item, stored.value()));
    }
    QList<MediaItem> result;
    result.reserve(ids.size());
    for (const QString &id : ids.ordered()) {
        // Catalogue items were not filtered by type when they were indexed, so the type is checked
        // here.
        if (const auto found = byId.constFind(id); found != byId.constEnd() && found->type == type)
            result.append(found.value());
    }
    return result;
}

PlaybackHeaders playbackHeadersFor(const std::optional<SourceProfile> &profile)
{
    PlaybackHeaders headers;
    headers.insert(QStringLiteral("Accept"), QStringLiteral("*/*"));
    headers.insert(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
    auto trimmed = [](const std::optional<QString> &value) {
        return value ? value->trimmed() : QString();
    };
    // A missing profile and a user agent made only of spaces both end as an empty string, and so
    // get the built-in agent.
    const QString agent = profile ? trimmed(profile->userAgent) : QString();
    headers.insert(QStringLiteral("User-Agent"), agent.isEmpty() ? QString::fromLatin1(kBuiltInUserAgent) : agent);
    if (!profile)
        return headers;
    // Sent only when something is left after trimming, so a blank setting adds no empty header.
    if (const QString referer = trimmed(profile->referer); !referer.isEmpty())
        headers.insert(QStringLiteral("Referer"), referer);
    if (const QString origin = trimmed(profile->origin); !origin.isEmpty())
        headers.insert(QStringLiteral("Origin"), origin);
    return headers;
}

} // namespace kestro
