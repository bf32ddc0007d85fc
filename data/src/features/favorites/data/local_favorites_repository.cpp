/*
 * Passes every favourites operation on to the metadata store, which may not be available yet when
 * a call arrives. Each method first awaits the pending store and then the store's operation of the
 * same name, so its task completes only after that operation has. Nothing is cached or converted
 * here, and an exception from either wait reaches the caller through the returned task.
 */
#include "features/favorites/data/local_favorites_repository.h"

namespace kestro {

LocalFavoritesRepository::LocalFavoritesRepository(PendingMetadataStore store) : _store(std::move(store)) {}

QCoro::Task<QSet<QString>> LocalFavoritesRepository::loadFavoriteChannelIds()
{
    auto store = co_await awaitStore(_store);
    co_return co_await store->loadFavoriteChannelIds();
}

QCoro::Task<QSet<QString>> LocalFavoritesRepository::loadFavoriteMediaIds()
{
    auto store = co_await awaitStore(_store);
    co_return co_await store->loadFavoriteMediaIds();
}

QCoro::Task<QList<Channel>> LocalFavoritesRepository::loadFavoriteChannels()
{
    auto store = co_await awaitStore(_store);
    co_return co_await store->loadFavoriteChannels();
}

QCoro::Task<QList<MediaItem>> LocalFavoritesRepository::loadFavoriteMediaItems()
{
    auto store = co_await awaitStore(_store);
    co_return co_await store->loadFavoriteMediaItems();
}

// The arguments are taken by value because the coroutine may suspend before it uses them; they
// then live in its frame and can be moved on to the store.
QCoro::Task<void> LocalFavoritesRepository::setFavoriteChannel(QString channelId, bool favorite,
                                                               std::optional<Channel> channel)
{
    auto store = co_await awaitStore(_store);
    co_await store->setFavoriteChannel(std::move(channelId), favorite, std::move(channel));
}

QCoro::Task<void> LocalFavoritesRepository::setFavoriteMediaItem(QString mediaId, bool favorite,
                                                                 std::optional<MediaItem> item)
{
    auto store = co_await awaitStore(_store);
    co_await store->setFavoriteMediaItem(std::move(mediaId), favorite, std::move(item));
}

QCoro::Task<void> LocalFavoritesRepository::clearFavoriteChannels()
{
    auto store = co_await awaitStore(_store);
    co_await store->clearFavoriteChannels();
}

QCoro::Task<void> LocalFavoritesRepository::clearFavoriteMedia()
{
    auto store = co_await awaitStore(_store);
    co_await store->clearFavoriteMedia();
}

} // namespace kestro
