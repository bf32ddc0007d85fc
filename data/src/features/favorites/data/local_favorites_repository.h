#pragma once

#include "core/database/pending_metadata_store.h"
#include "ports/favorites_repository.h"

namespace kestro {

// Favourite channels and titles in the metadata database, newest first. The changing operations run the
// store's onFavoritesChanged, through which the favourites sync hears of every local change.
class LocalFavoritesRepository final : public FavoritesRepository {
public:
    explicit LocalFavoritesRepository(PendingMetadataStore store);

    QCoro::Task<QSet<QString>> loadFavoriteChannelIds() override;
    QCoro::Task<QSet<QString>> loadFavoriteMediaIds() override;
    QCoro::Task<QList<Channel>> loadFavoriteChannels() override;
    QCoro::Task<QList<MediaItem>> loadFavoriteMediaItems() override;
    QCoro::Task<void> setFavoriteChannel(QString channelId, bool favorite, std::optional<Channel> channel) override;
    QCoro::Task<void> setFavoriteMediaItem(QString mediaId, bool favorite, std::optional<MediaItem> item) override;
    QCoro::Task<void> clearFavoriteChannels() override;
    QCoro::Task<void> clearFavoriteMedia() override;

private:
    PendingMetadataStore _store;
};

} // namespace kestro
