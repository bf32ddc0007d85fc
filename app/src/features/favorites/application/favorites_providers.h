#pragma once

// The favourite channels, movies and series and the recently opened ones.

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/catalog_rules.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// The favourite changes made while the stored set is being read: they are laid over what the read
// gives, in the order they were made, so a change made during the first load is not lost to it.
class FavoriteChangesDuringLoad {
public:
    enum class Kind { add, remove, clear };

    void begin();
    bool loading() const { return _loading; }
    // Notes a change while loading; gives its number (0 when not loading).
    int record(Kind kind, const QString &id = {});
    // A change the store refused is not laid over the loaded set.
    void drop(int number);
    // The loaded set with the changes applied; ends the load.
    FavoriteIds finish(FavoriteIds loaded);

private:
    struct Change {
        int number;
        Kind kind;
        QString id;
    };
    bool _loading = false;
    int _next = 0;
    QList<Change> _changes;
};

// The favourite channel ids (FavoriteChannelIdsNotifier) or movie and series ids (FavoriteMediaIdsNotifier),
// in the order they were added. A change shows at once; a change the store refuses is taken back,
// and only that change.
class FavoriteChannelIdsNotifier final : public AsyncNotifier<FavoriteIds> {
public:
    QCoro::Task<FavoriteIds> build();
    QCoro::Task<void> toggle(QString channelId, std::optional<Channel> channel);
    QCoro::Task<void> clearAll();
    FavoriteChangesDuringLoad &changesDuringLoad() { return _duringLoad; }

private:
    FavoriteChangesDuringLoad _duringLoad;
};

class FavoriteMediaIdsNotifier final : public AsyncNotifier<FavoriteIds> {
public:
    QCoro::Task<FavoriteIds> build();
    QCoro::Task<void> toggle(QString mediaId, std::optional<MediaItem> item);
    QCoro::Task<void> clearAll();
    FavoriteChangesDuringLoad &changesDuringLoad() { return _duringLoad; }

private:
    FavoriteChangesDuringLoad _duringLoad;
};

class RecentChannelsNotifier final : public AsyncNotifier<QList<Channel>> {
public:
    static constexpr int kLimit = 12;
    QCoro::Task<QList<Channel>> build();
    QCoro::Task<void> record(Channel channel);
};

class RecentMediaItemsNotifier final : public AsyncNotifier<QList<MediaItem>> {
public:
    static constexpr int kLimit = 24;
    QCoro::Task<QList<MediaItem>> build();
    QCoro::Task<void> record(MediaItem item);
    QCoro::Task<void> clearType(MediaItemType type);
};

extern const AsyncNotifierProvider<FavoriteChannelIdsNotifier> favoriteChannelIdsProvider;
extern const AsyncNotifierProvider<FavoriteMediaIdsNotifier> favoriteMediaIdsProvider;
extern const FutureProvider<QList<Channel>> persistedFavoriteChannelsProvider;
extern const FutureProvider<QList<MediaItem>> persistedFavoriteMediaItemsProvider;
extern const Provider<QList<Channel>> favoriteChannelsProvider;
extern const Provider<QList<MediaItem>> favoriteMoviesProvider;
extern const Provider<QList<MediaItem>> favoriteSeriesProvider;
extern const AsyncNotifierProvider<RecentChannelsNotifier> recentChannelsProvider;
extern const AsyncNotifierProvider<RecentMediaItemsNotifier> recentMediaItemsProvider;

} // namespace kestro
