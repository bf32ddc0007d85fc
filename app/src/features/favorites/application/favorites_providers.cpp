/*
 * Keeps the favourite and recent channels and media as observable state and writes changes through
 * to storage. Favourite changes show at once and are saved afterwards; when the save fails, only
 * that change is undone and the error goes on to the caller. Changes made while the stored
 * favourites are still loading are also logged in FavoriteChangesDuringLoad, which replays them
 * over the loaded set. Recording a recent entry works the other way round: it is saved first and
 * shown after. The providers at the end merge the favourite ids with stored records and the
 * catalogues into lists of full records.
 */
#include "features/favorites/application/favorites_providers.h"

#include "features/channels/application/channel_providers.h"
#include "features/library/application/library_providers.h"
#include "ports/favorites_repository.h"
#include "ports/settings_repository.h"
#include "services/service_providers.h"
#include "services/state_tasks.h"
#include "services/ui_log.h"

#include <algorithm>

namespace kestro {

// ---- favourites

void FavoriteChangesDuringLoad::begin()
{
    // Must run before the load first suspends, because record ignores changes made while no load
    // is marked as running.
    _loading = true;
    _changes.clear();
}

int FavoriteChangesDuringLoad::record(Kind kind, const QString &id)
{
    if (!_loading)
        return 0;
    // The running number is not reset by begin, so a late drop from an earlier load cannot hit a
    // change recorded during a newer one.
    _changes.append({++_next, kind, id});
    return _next;
}

void FavoriteChangesDuringLoad::drop(int number)
{
    // Does nothing once finish has emptied the list; the caller then has only the published state
    // to correct.
    _changes.removeIf([number](const Change &change) { return change.number == number; });
}

// Replays the changes in the order they were made, which matters around a clear: add x then clear
// ends empty, clear then add x ends with x. With a and b loaded, removing a and adding c in the
// meantime gives b, c.
FavoriteIds FavoriteChangesDuringLoad::finish(FavoriteIds loaded)
{
    for (const Change &change : std::as_const(_changes)) {
        switch (change.kind) {
        case Kind::add:
            loaded = loaded.with(change.id);
            break;
        case Kind::remove:
            loaded = loaded.without(change.id);
            break;
        case Kind::clear:
            loaded = FavoriteIds();
            break;
        }
    }
    _changes.clear();
    _loading = false;
    return loaded;
}

namespace {

// The set after a change that the store refused: only that change is taken back.
FavoriteIds undoToggle(const FavoriteIds &current, const FavoriteIds &before, const QString &id, bool added)
{
    // Works on the current set, not on the one before the change, so other changes made during the
    // save survive.
    if (added)
        return current.without(id);
    // The id was added again while the removal was being saved; inserting it would make a
    // duplicate.
    if (current.contains(id))
        return current;
    // Back where it stood among the ids that are still there.
    QStringList ordered = current.ordered();
    // Counts the ids that stood before this one and are still present. Before: a, b, c, d; c is
    // removed, then a is removed and e added, leaving b, d, e. Of a and b only b remains, so c
    // goes in at 1: b, c, d, e.
    const qsizetype at = before.ordered().indexOf(id);
    qsizetype position = 0;
    for (qsizetype i = 0; i < at; ++i) {
        if (current.contains(before.ordered().at(i)))
            ++position;
    }
    ordered.insert(position, id);
    return FavoriteIds(std::move(ordered));
}

// The set after a clear that the store refused: the cleared ids come back, later additions stay.
FavoriteIds undoClear(const FavoriteIds &current, const FavoriteIds &cleared)
{
    // The cleared ids are the older ones, so they go first: a and b cleared, c added since, gives
    // a, b, c.
    QStringList ordered = cleared.ordered();
    ordered.append(current.ordered());
    return FavoriteIds(std::move(ordered));
}

// Shared by the channel and media notifiers. The id and the store function are taken by value
// because the coroutine needs them after the caller's first suspension; the notifier is only
// referred to, so it is not touched after the wait unless the ref is still mounted.
template <typename NotifierT, typename Store>
QCoro::Task<void> toggleFavorite(NotifierT &notifier, QString id, Store store)
{
    const Ref r = notifier.ref();
    const FavoriteIds before = notifier.state().valueOr({});
    // The direction is fixed here, once, and used for the shown set, the log, the save and the
    // undo, even if the state changes during the wait.
    const bool added = !before.contains(id);
    notifier.setState(AsyncValue<FavoriteIds>::data(added ? before.with(id) : before.without(id)));
    // A load still running would otherwise publish the stored set over this change.
    const int pending = notifier.changesDuringLoad().record(
        added ? FavoriteChangesDuringLoad::Kind::add : FavoriteChangesDuringLoad::Kind::remove, id);
    // The call to store is inside the try as well, so an error thrown before it returns a task is
    // undone like a failed save.
    try {
        QCoro::Task<void> saving = store(added);
        co_await std::move(saving);
    } catch (...) {
        if (r.mounted()) {
            // Both places may hold the refused change: a load still running would replay it from
            // the log, and the published state already shows it.
            notifier.changesDuringLoad().drop(pending);
            notifier.setState(AsyncValue<FavoriteIds>::data(
                undoToggle(notifier.state().valueOr({}), before, id, added)));
        }
        // Rethrown after the undo, so the caller learns that nothing was saved.
        throw;
    }
}

// Follows the same steps as toggleFavorite. If a first load is still running, cleared is empty;
// after a refused clear, dropping the logged entry lets that load bring the stored ids back.
template <typename NotifierT, typename Clear>
QCoro::Task<void> clearFavorites(NotifierT &notifier, Clear clear)
{
    const Ref r = notifier.ref();
    const FavoriteIds cleared = notifier.state().valueOr({});
    notifier.setState(AsyncValue<FavoriteIds>::data(FavoriteIds()));
    const int pending = notifier.changesDuringLoad().record(FavoriteChangesDuringLoad::Kind::clear);
    try {
        QCoro::Task<void> clearing = clear();
        co_await std::move(clearing);
    } catch (...) {
        if (r.mounted()) {
            notifier.changesDuringLoad().drop(pending);
            notifier.setState(AsyncValue<FavoriteIds>::data(undoClear(notifier.state().valueOr({}), cleared)));
        }
        throw;
    }
}

template <typename Record>
QStringList idsOf(const QList<Record> &records)
{
    QStringList ids;
    ids.reserve(records.size());
    for (const Record &record : records)
        ids.append(record.id);
    return ids;
}

} // namespace

// Watching the repository makes the notifier build again when that provider changes. The ids
// arrive as a QSet, which has no order, so the ids of the records are passed along in the order
// the store returned them.
QCoro::Task<FavoriteIds> FavoriteChannelIdsNotifier::build()
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().watch(favoritesRepositoryProvider);
    _duringLoad.begin();
    const QSet<QString> ids = co_await favorites->loadFavoriteChannelIds();
    const QList<Channel> records = co_await favorites->loadFavoriteChannels();
    co_return _duringLoad.finish(favoriteIdsInAddedOrder(ids, idsOf(records)));
}

QCoro::Task<void> FavoriteChannelIdsNotifier::toggle(QString channelId, std::optional<Channel> channel)
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().read(favoritesRepositoryProvider);
    // Holds the repository, id and record by value, because toggleFavorite keeps using it while
    // the save runs. The shared pointer keeps the repository alive that long.
    auto store = [favorites, channelId, channel](bool favorite) {
        return favorites->setFavoriteChannel(channelId, favorite, channel);
    };
    QCoro::Task<void> toggling = toggleFavorite(*this, channelId, store);
    // A refused save throws here, after the undo, so the log line below is reached only when the
    // save succeeded.
    co_await std::move(toggling);
    qCInfo(uiLog, "favorite channel %s: %s", qPrintable(channel ? channel->name : channelId),
           state().valueOr({}).contains(channelId) ? "on" : "off");
}

QCoro::Task<void> FavoriteChannelIdsNotifier::clearAll()
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().read(favoritesRepositoryProvider);
    QCoro::Task<void> clearing = clearFavorites(*this, [favorites] { return favorites->clearFavoriteChannels(); });
    co_await std::move(clearing);
}

// Mirrors the channel notifier, with its own log of changes, so loads of the two kinds do not
// affect each other.
QCoro::Task<FavoriteIds> FavoriteMediaIdsNotifier::build()
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().watch(favoritesRepositoryProvider);
    _duringLoad.begin();
    const QSet<QString> ids = co_await favorites->loadFavoriteMediaIds();
    const QList<MediaItem> records = co_await favorites->loadFavoriteMediaItems();
    co_return _duringLoad.finish(favoriteIdsInAddedOrder(ids, idsOf(records)));
}

QCoro::Task<void> FavoriteMediaIdsNotifier::toggle(QString mediaId, std::optional<MediaItem> item)
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().read(favoritesRepositoryProvider);
    auto store = [favorites, mediaId, item](bool favorite) {
        return favorites->setFavoriteMediaItem(mediaId, favorite, item);
    };
    QCoro::Task<void> toggling = toggleFavorite(*this, mediaId, store);
    co_await std::move(toggling);
    qCInfo(uiLog, "favorite media %s: %s", qPrintable(item ? item->title : mediaId),
           state().valueOr({}).contains(mediaId) ? "on" : "off");
}

QCoro::Task<void> FavoriteMediaIdsNotifier::clearAll()
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().read(favoritesRepositoryProvider);
    QCoro::Task<void> clearing = clearFavorites(*this, [favorites] { return favorites->clearFavoriteMedia(); });
    co_await std::move(clearing);
}

// ---- recents

namespace {

// Puts the record first and drops its older entry, so an id appears once. With a limit of 3, a, b,
// c becomes b, a, c after recording b, and d, a, b after recording d.
template <typename Record>
QList<Record> withRecent(const Record &record, const QList<Record> &previous, int limit)
{
    QList<Record> next{record};
    for (const Record &entry : previous) {
        if (next.size() >= limit)
            break;
        if (entry.id != record.id)
            next.append(entry);
    }
    return next;
}

} // namespace

QCoro::Task<QList<Channel>> RecentChannelsNotifier::build()
{
    PendingMetadataStore pending = ref().watch(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    QList<Channel> recent = co_await store->loadRecentChannels();
    // A stored list longer than the limit is cut to its first kLimit entries; a shorter one comes
    // back whole.
    co_return recent.mid(0, kLimit);
}

// The shown list changes only after the save, so a failed save leaves nothing to undo. The ref is
// copied before the first wait, because the notifier may be gone by the time the save ends.
QCoro::Task<void> RecentChannelsNotifier::record(Channel channel)
{
    const Ref r = ref();
    PendingMetadataStore pending = r.read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    co_await store->saveRecentChannel(channel);
    if (r.mounted())
        setState(AsyncValue<QList<Channel>>::data(withRecent(channel, state().valueOr({}), kLimit)));
}

QCoro::Task<QList<MediaItem>> RecentMediaItemsNotifier::build()
{
    PendingMetadataStore pending = ref().watch(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    QList<MediaItem> recent = co_await store->loadRecentMediaItems();
    co_return recent.mid(0, kLimit);
}

QCoro::Task<void> RecentMediaItemsNotifier::record(MediaItem item)
{
    const Ref r = ref();
    PendingMetadataStore pending = r.read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    co_await store->saveRecentMediaItem(item);
    if (r.mounted())
        setState(AsyncValue<QList<MediaItem>>::data(withRecent(item, state().valueOr({}), kLimit)));
}

QCoro::Task<void> RecentMediaItemsNotifier::clearType(MediaItemType type)
{
    // Takes the entries of one type out of the shown list before the repository is asked; the
    // others keep their order.
    QList<MediaItem> remaining = state().valueOr({});
    remaining.removeIf([type](const MediaItem &item) { return item.type == type; });
    setState(AsyncValue<QList<MediaItem>>::data(std::move(remaining)));
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    co_await settings->clearRecentMedia(type);
}

// ---- favourites and recents

const AsyncNotifierProvider<FavoriteChannelIdsNotifier> favoriteChannelIdsProvider;
const AsyncNotifierProvider<FavoriteMediaIdsNotifier> favoriteMediaIdsProvider;

// Watches only the repository, so a toggle does not by itself load the records again;
// favoriteChannelsProvider combines them with the current ids. The lambda captures nothing and
// takes its ref by value, so the coroutine does not depend on the lambda object after a
// suspension.
const FutureProvider<QList<Channel>> persistedFavoriteChannelsProvider([](Ref ref) -> QCoro::Task<QList<Channel>> {
    const std::shared_ptr<FavoritesRepository> favorites = ref.watch(favoritesRepositoryProvider);
    co_return co_await favorites->loadFavoriteChannels();
});

const FutureProvider<QList<MediaItem>> persistedFavoriteMediaItemsProvider(
    [](Ref ref) -> QCoro::Task<QList<MediaItem>> {
        const std::shared_ptr<FavoritesRepository> favorites = ref.watch(favoritesRepositoryProvider);
        co_return co_await favorites->loadFavoriteMediaItems();
    });

// Worked out again when one of its three sources changes. A source that has no value yet counts as
// empty, so the list can fill in steps as they arrive.
const Provider<QList<Channel>> favoriteChannelsProvider([](Ref ref) {
    const FavoriteIds ids = ref.watch(favoriteChannelIdsProvider).valueOr({});
    const QList<Channel> available = ref.watch(availableChannelsProvider).valueOr({});
    const QList<Channel> persisted = ref.watch(persistedFavoriteChannelsProvider).valueOr({});
    return mergeFavoriteChannels(ids, available, persisted);
});

namespace {

// The catalogue is referred to, not copied: it is a global of its own, and globals of different files
// are made in no fixed order.
Provider<QList<MediaItem>> favoriteMedia(MediaItemType type, const FutureProvider<QList<MediaItem>> &catalog)
{
    return Provider<QList<MediaItem>>([type, &catalog](Ref ref) {
        const FavoriteIds ids = ref.watch(favoriteMediaIdsProvider).valueOr({});
        const QList<MediaItem> persisted = ref.watch(persistedFavoriteMediaItemsProvider).valueOr({});
        const QList<MediaItem> items = ref.watch(catalog).valueOr({});
        return mergeFavoriteMedia(type, ids, persisted, items);
    });
}

} // namespace

// The second argument is kept by reference for as long as the provider lives, so it has to be a
// lasting global and never a temporary.
const Provider<QList<MediaItem>> favoriteMoviesProvider = favoriteMedia(MediaItemType::movie, movieCatalogProvider);
const Provider<QList<MediaItem>> favoriteSeriesProvider = favoriteMedia(MediaItemType::series, seriesCatalogProvider);

const AsyncNotifierProvider<RecentChannelsNotifier> recentChannelsProvider;
const AsyncNotifierProvider<RecentMediaItemsNotifier> recentMediaItemsProvider;

} // namespace kestro
