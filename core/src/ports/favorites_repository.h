#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kestro {

// The user's favourite channels and titles.
class FavoritesRepository {
public:
    virtual ~FavoritesRepository() = default;
    virtual QCoro::Task<QSet<QString>> loadFavoriteChannelIds() = 0;
    virtual QCoro::Task<QSet<QString>> loadFavoriteMediaIds() = 0;
    virtual QCoro::Task<QList<Channel>> loadFavoriteChannels() = 0;
    virtual QCoro::Task<QList<MediaItem>> loadFavoriteMediaItems() = 0;
    // The channel (or item) is kept with the favourite so that it can be listed without its catalogue.
    virtual QCoro::Task<void> setFavoriteChannel(QString channelId, bool favorite, std::optional<Channel> channel) = 0;
    virtual QCoro::Task<void> setFavoriteMediaItem(QString mediaId, bool favorite, std::optional<MediaItem> item) = 0;
    virtual QCoro::Task<void> clearFavoriteChannels() = 0;
    virtual QCoro::Task<void> clearFavoriteMedia() = 0;
};

} // namespace kestro
