/*
 * Channels and media items live in two separate lists of id and optional value, both changed
 * through one shared helper. The id loaders return each id in a list, while the item loaders
 * return only the entries that carry a value. One failure field serves both lists and is checked
 * before any work, so a failed call leaves them as they were.
 */
#pragma once

#include "ports/favorites_repository.h"
#include "testing/fakes/fake_failure.h"

#include <utility>

namespace kestro::testing {

// Favourites in memory, in the order they were added.
class FakeFavoritesRepository final : public FavoritesRepository {
public:
    // The value may be missing: an id can be a favourite with no channel known for it.
    QList<std::pair<QString, std::optional<Channel>>> channels;
    QList<std::pair<QString, std::optional<MediaItem>>> mediaItems;
    FakeFailure failure;

    QCoro::Task<QSet<QString>> loadFavoriteChannelIds() override
    {
        failure.raiseIfSet();
        QSet<QString> ids;
        for (const auto &entry : std::as_const(channels))
            ids.insert(entry.first);
        // A local set, so moving it out costs the stored list nothing.
        co_return ids;
    }
    QCoro::Task<QSet<QString>> loadFavoriteMediaIds() override
    {
        failure.raiseIfSet();
        QSet<QString> ids;
        for (const auto &entry : std::as_const(mediaItems))
            ids.insert(entry.first);
        co_return ids;
    }
    QCoro::Task<QList<Channel>> loadFavoriteChannels() override
    {
        failure.raiseIfSet();
        QList<Channel> list;
        for (const auto &entry : std::as_const(channels)) {
            // Entries without a value are skipped, so this list can be shorter than the set of
            // ids: with "a" holding a channel and "b" holding none, the ids are a and b but only
            // a's channel is returned.
            if (entry.second)
                list.append(*entry.second);
        }
        co_return list;
    }
    QCoro::Task<QList<MediaItem>> loadFavoriteMediaItems() override
    {
        failure.raiseIfSet();
        QList<MediaItem> list;
        for (const auto &entry : std::as_const(mediaItems)) {
            if (entry.second)
                list.append(*entry.second);
        }
        co_return list;
    }
    QCoro::Task<void> setFavoriteChannel(QString channelId, bool favorite, std::optional<Channel> channel) override
    {
        failure.raiseIfSet();
        set(channels, channelId, favorite, std::move(channel));
        co_return;
    }
    QCoro::Task<void> setFavoriteMediaItem(QString mediaId, bool favorite, std::optional<MediaItem> item) override
    {
        failure.raiseIfSet();
        set(mediaItems, mediaId, favorite, std::move(item));
        co_return;
    }
    QCoro::Task<void> clearFavoriteChannels() override
    {
        failure.raiseIfSet();
        channels.clear();
        co_return;
    }
    QCoro::Task<void> clearFavoriteMedia() override
    {
        failure.raiseIfSet();
        mediaItems.clear();
        co_return;
    }

private:
    // Works on either list. With `favorite` false the value is ignored and an unknown id changes
    // nothing.
    template <typename T>
    static void set(QList<std::pair<QString, std::optional<T>>> &entries, const QString &id, bool favorite,
                    std::optional<T> value)
    {
        // Removing first keeps an id from appearing twice and moves a repeated favourite to the
        // end: adding a, b and then a again leaves b, a, with the newer value for a.
        entries.removeIf([&](const auto &entry) { return entry.first == id; });
        if (favorite)
            entries.append({id, std::move(value)});
    }
};

} // namespace kestro::testing
