#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "features/player/application/playback_source.h"
#include "features/sources/domain/source_profile.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// Favourite ids in the order they were added; each id once.
class FavoriteIds {
public:
    FavoriteIds() = default;
    explicit FavoriteIds(QStringList ordered);

    const QStringList &ordered() const { return _ordered; }
    bool contains(const QString &id) const { return _lookup.contains(id); }
    qsizetype size() const { return _ordered.size(); }
    bool isEmpty() const { return _ordered.isEmpty(); }

    FavoriteIds with(const QString &id) const;    // appended when absent
    FavoriteIds without(const QString &id) const; // removed when present

    friend bool operator==(const FavoriteIds &a, const FavoriteIds &b) { return a._ordered == b._ordered; }

private:
    QStringList _ordered;
    QSet<QString> _lookup;
};

// The stored favourites in the order they were added: the ids of the stored records (which the store
// gives newest first) reversed, then ids kept without a record, in a stable order.
FavoriteIds favoriteIdsInAddedOrder(const QSet<QString> &ids, const QStringList &recordIdsNewestFirst);

// Channels by group title: groups in code-unit order of their titles (case-sensitive), channels of a
// group by sort order (none counts as 1048576), then by name in code-unit order.
using GroupedChannels = QMap<QString, QList<Channel>>;
GroupedChannels groupChannels(const QList<Channel> &channels);

// The favourite channels in favourite order: the stored records, each replaced whole by the live
// catalogue's channel of the same id; ids found in neither are left out.
QList<Channel> mergeFavoriteChannels(const FavoriteIds &ids, const QList<Channel> &available,
                                     const QList<Channel> &persisted);

// The favourite titles of one type in favourite order: the stored records merged with the catalogue's
// items of the same id (identity, title and category from the catalogue; addresses, artwork, year,
// rating and plot from the stored record where it has them; the catalogue's TMDB id first).
QList<MediaItem> mergeFavoriteMedia(MediaItemType type, const FavoriteIds &ids, const QList<MediaItem> &persisted,
                                    const QList<MediaItem> &catalog);

// The browser agent sent when a playlist names none.
inline constexpr const char *kBuiltInUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/150.0.0.0 "
    "Safari/537.36 KestroPlayer/0.1";

// Request headers for the streams and artwork of the selected playlist.
PlaybackHeaders playbackHeadersFor(const std::optional<SourceProfile> &profile);

} // namespace kestro
