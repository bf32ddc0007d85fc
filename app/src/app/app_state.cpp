/*
 * Keeps the state the screens share: tab, display size, language, selected playlist, favourites,
 * recents, downloads and cloud sync. Most notifiers publish a change first and then write it to a
 * repository or the metadata store; favourites also take a refused change back. A playlist's save
 * or selection leads on to catalogue downloads, which store their result and invalidate the
 * providers that show it. Work runs as coroutines on the interface thread, so a notifier or
 * container can be gone after any co_await: code checks mounted() or a QPointer before it touches
 * them again.
 */
#include "app/app_state.h"

#include "features/sources/application/download_failure_sentence.h"
#include "services/ui_log.h"

#include "features/account/application/device_access_identity.h"
#include "app/providers.h"
#include "core/async/shared_task.h"
#include "errors/user_facing_error_message.h"
#include "core/network/http_error.h"
#include "features/account/application/cloud_account_sync.h"
#include "features/settings/data/settings_keys.h"
#include "core/device/device_identity_service.h"
#include "ports/favorites_repository.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"
#include "features/playlists/data/xtream_credentials.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestro {

Q_LOGGING_CATEGORY(appStateLog, "kestro.app.state")

namespace {

// Runs `work` as a task of its own on the interface thread, after the current one.
void later(std::function<void()> work)
{
    // The application object is the timer's context, so the work runs in that object's thread and
    // is dropped if the application is destroyed first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

// Starts a task nobody awaits; its failure is logged.
void detach(QCoro::Task<void> task, const char *what)
{
    // The task and the label are passed as arguments, not captured: a coroutine copies its
    // parameters into its own frame, while captures would die with this temporary lambda at the
    // first suspension. The task returned is dropped on purpose; QCoro lets the coroutine run on
    // to its end.
    [](QCoro::Task<void> running, const char *label) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception &error) {
            qCWarning(appStateLog) << label << "failed:" << error.what();
        }
    }(std::move(task), what);
}

ProviderContainer &containerOf(const Ref &ref)
{
    return ref.container();
}

} // namespace

// ---- ShellTabNotifier

void ShellTabNotifier::select(int index)
{
    // Publishes the new tab at once and, when a tab from 2 to 4 is left, releases the player in a
    // later turn. That holds for a move within the range too: from 3 to 4 also leaves the page,
    // from 0 to 3 does not. Selecting the tab already shown does nothing.
    const int left = state();
    if (index == left)
        return;
    setState(index);
    if (left < 2 || left > 4)
        return;
    // The deferred work holds the container weakly, since the window may close before it runs. The
    // exists() test keeps a tab change from creating a playback controller only to tell it to
    // leave.
    QPointer<ProviderContainer> container(&containerOf(ref()));
    later([container] {
        if (!container || container->isDisposed() || !container->exists(playbackControllerProvider))
            return;
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        // Leaving the tab while nothing plays only changes the tab.
        if (!controller->state() || !controller->state()->source)
            return;
        controller->leavePage();
        container->notifier(selectedChannelProvider)->set(std::nullopt);
    });
}

// ---- DisplayScaleNotifier

double DisplayScaleNotifier::clampScale(double scale)
{
    // std::clamp gives no usable result for NaN, so NaN and the infinities are turned into the
    // normal size before the range is applied.
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, kMinimum, kMaximum);
}

double DisplayScaleNotifier::parseStored(const std::optional<QString> &text)
{
    // A missing setting reads as "1", and text that is no number also gives 1.0. Text such as
    // "nan" does parse, and is caught by clampScale afterwards. The result is thus always a finite
    // scale within the limits.
    bool ok = false;
    const double value = text.value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    return clampScale(ok ? value : 1.0);
}

QString DisplayScaleNotifier::storedText(double scale)
{
    // Writes the shortest text that reads back as the same double, and marks whole numbers as
    // decimals: 1.25 stays "1.25", while 1 becomes "1.0". Text with an exponent is left alone,
    // because a ".0" after it would make it unreadable as a number.
    QString text = QString::number(scale, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

double DisplayScaleNotifier::build()
{
    // Answers with the normal size at once and reads the stored one in a later turn, as build() is
    // synchronous and cannot wait for the store. The generation number taken here lets loadStored
    // tell whether a rebuild or setScale came in between.
    const int generation = ++_generation;
    const Ref buildRef = ref();
    // `this` is a bare pointer here; it is used only after buildRef confirms that the notifier is
    // still mounted.
    later([this, buildRef, generation] {
        if (buildRef.mounted())
            detach(loadStored(this, buildRef, generation), "display scale load");
    });
    return 1.0;
}

QCoro::Task<void> DisplayScaleNotifier::loadStored(DisplayScaleNotifier *self, Ref ref, int generation)
{
    // The provider is read before the first suspension, while the ref is known to be mounted.
    // `self` is passed in and must not be touched after a co_await until mounted() has been
    // checked again.
    PendingMetadataStore pending = ref.read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    const std::optional<QString> text = co_await store->readAppSetting(settings_keys::displayScale);
    // Disposed, rebuilt or set by the user meanwhile: the stored value is stale.
    if (!ref.mounted())
        co_return;
    // Suppose the load started with generation 1 and the user sets a size while the store is
    // opening: setScale makes it 2, so the stored value is discarded. The read still counts as
    // finished, since whoever waits for it needs the settled size, not the stored one.
    if (self->_generation == generation)
        self->setState(parseStored(text));
    self->_storedRead.finish();
}

QCoro::Task<void> DisplayScaleNotifier::setScale(double scale)
{
    // The clamped value is both shown and stored, so an out-of-range request never reaches the
    // store.
    const double clamped = clampScale(scale);
    // Raised before the state changes, so that a load still in flight finds itself outdated and
    // does not put the old size back.
    ++_generation;
    setState(clamped);
    PendingMetadataStore pending = ref().read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    co_await store->writeAppSetting(settings_keys::displayScale, storedText(clamped));
}

// ---- PreferredLocaleNotifier

std::optional<QLocale> PreferredLocaleNotifier::build()
{
    // The flag makes the stored language load once in the notifier's life, however often build()
    // runs. English stands in until loadStored has an answer.
    if (!_loadScheduled) {
        _loadScheduled = true;
        const int generation = _generation;
        const Ref buildRef = ref();
        later([this, buildRef, generation] {
            if (buildRef.mounted())
                detach(loadStored(this, buildRef, generation), "language load");
        });
    }
    return QLocale(QLocale::English);
}

QCoro::Task<void> PreferredLocaleNotifier::loadStored(PreferredLocaleNotifier *self, Ref ref, int generation)
{
    const std::shared_ptr<SettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const std::optional<QLocale> stored = co_await settings->loadPreferredLocale();
    if (!ref.mounted())
        co_return; // disposed
    // Marked read once this settles, whichever way.
    const auto read = qScopeGuard([self] { self->_storedRead.finish(); });
    if (self->_generation != generation)
        co_return; // rebuilt, or a language was chosen meanwhile
    // No stored choice is published as an empty value, which replaces the English shown meanwhile.
    // It differs from an unsupported language, for which the state stays as it is.
    if (!stored) {
        self->setState(std::nullopt);
        co_return;
    }
    static const QList<QLocale::Language> supported = {QLocale::English, QLocale::French, QLocale::Spanish,
                                                        QLocale::Arabic};
    // Only the language is kept: a stored Canadian French becomes plain French with Qt's default
    // territory. A stored German is not in the list, so English stays.
    if (supported.contains(stored->language()))
        self->setState(QLocale(stored->language()));
}

void PreferredLocaleNotifier::setLocale(std::optional<QLocale> locale)
{
    // Outdates a load in flight, as in setScale. The save is detached, so the caller gets no
    // failure from it; an error is logged and the language chosen stays in effect for this run.
    ++_generation;
    setState(locale);
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    detach(settings->savePreferredLocale(locale), "language save");
}

// ---- SelectedSourceProfileIdNotifier

QCoro::Task<void> SelectedSourceProfileIdNotifier::load()
{
    // Reads the stored selection once and lets callers that arrive meanwhile wait for the same
    // read. A success sets _loaded and later calls return at once; a failure reaches every waiter
    // and leaves _loaded unset, so the next call reads again.
    if (_loaded)
        co_return;
    if (!_pendingLoad) {
        QCoro::Task<void> reading = readStored(this, ref());
        // QCoro starts a task as soon as it is called, so the read may be over already here. Only
        // an unfinished one is kept in _pendingLoad; a finished one is awaited just to rethrow its
        // error, and nothing is left behind that would block a retry.
        QFuture<void> shared = shareTask(std::move(reading));
        if (!shared.isFinished())
            _pendingLoad = shared;
        else
            co_await shared; // settled at once: pass on its outcome
        if (shared.isFinished())
            co_return;
    }
    // Waits on a copy of the future, because the first waiter to resume resets _pendingLoad while
    // others may still be about to use it.
    QFuture<void> pending = *_pendingLoad;
    const Ref r = ref();
    try {
        co_await pending;
    } catch (...) {
        // Clearing the kept read is what allows a later retry; without it each later call would
        // get this same failure again. The member is touched only while the notifier is mounted.
        if (r.mounted())
            _pendingLoad.reset();
        throw;
    }
    if (r.mounted())
        _pendingLoad.reset();
}

QCoro::Task<void> SelectedSourceProfileIdNotifier::readStored(SelectedSourceProfileIdNotifier *self, Ref ref)
{
    const std::shared_ptr<SettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const std::optional<QString> stored = co_await settings->loadSelectedSourceProfileId();
    if (!ref.mounted())
        co_return;
    // A selection made while the setting was being read wins over the stored one. An empty stored
    // id counts as no selection.
    if (stored && !stored->isEmpty() && !self->state())
        self->setState(stored);
    // Set even when nothing was stored, so that an absent selection is not read again. A failed
    // read throws before this line.
    self->_loaded = true;
}

QCoro::Task<void> SelectedSourceProfileIdNotifier::select(std::optional<QString> id)
{
    // Switches playlists in full: publishes the id, clears the channel, stops playback, drops the
    // catalogues of the previous playlist and then stores the choice. For the id already selected
    // it does nothing, not even a save, which is why the cloud sync's clearSelection writes an
    // empty selection itself.
    if (id == state())
        co_return;
    const Ref r = ref();
    // Published before the invalidations below, so that a provider that reads the selection while
    // it rebuilds finds the new id and not the old one.
    setState(id);
    ProviderContainer &container = r.container();
    container.notifier(selectedChannelProvider)->set(std::nullopt);
    QPointer<ProviderContainer> guarded(&container);
    // Playback stops in a later turn, with its failure only logged, so the switch neither waits
    // for the player nor fails with it. A controller that was never created is not created for
    // this.
    later([guarded] {
        if (!guarded || guarded->isDisposed() || !guarded->exists(playbackControllerProvider))
            return;
        detach(guarded->read(playbackControllerProvider)->stop(), "playback stop");
    });
    r.invalidate(availableChannelsProvider);
    r.invalidate(availableProgramsProvider);
    r.invalidate(movieCatalogProvider);
    r.invalidate(seriesCatalogProvider);
    for (HomeCatalogSection section : kHomeCatalogSections)
        r.invalidate(catalogCacheSnapshotProvider(section));
    const std::shared_ptr<SettingsRepository> settings = r.read(settingsRepositoryProvider);
    // Stored last: if the write fails, the caller gets the error, but the new playlist is already
    // selected for this run.
    co_await settings->saveSelectedSourceProfileId(id);
}

QCoro::Task<void> SelectedSourceProfileIdNotifier::restore(QString id)
{
    // Sets and stores the selection without the resets of select(): playback goes on and no
    // catalogue is invalidated. It suits a state with no earlier playlist whose data would have to
    // be cleared, as in SourceProfilesController::save.
    if (std::optional<QString>(id) == state())
        co_return;
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    setState(id);
    co_await settings->saveSelectedSourceProfileId(id);
}

// ---- CatalogDownloadStateNotifier

CatalogDownloadUiState CatalogDownloadStateNotifier::stateFor(HomeCatalogSection section) const
{
    return catalog_download::stateFor(state(), section);
}

void CatalogDownloadStateNotifier::setDownloading(HomeCatalogSection section, QString message)
{
    setState(catalog_download::withDownloading(state(), section, std::move(message)));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setReady(HomeCatalogSection section, int count)
{
    setState(catalog_download::withReady(state(), section, count));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setFailed(HomeCatalogSection section, QString message)
{
    setState(catalog_download::withFailed(state(), section, std::move(message)));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setIdle(HomeCatalogSection section)
{
    // Works on a copy and publishes only if the section had an entry, so clearing a section that
    // is already idle neither changes the state nor writes a log line.
    CatalogDownloadStates next = state();
    if (!next.remove(section))
        return;
    setState(std::move(next));
    logPhase(section);
}

void CatalogDownloadStateNotifier::logPhase(HomeCatalogSection section) const
{
    // Reads the published state back, so it must be called after setState. The phase's text is cut
    // after its first dot, and a message, when there is one, follows after a dash.
    const CatalogDownloadUiState now = stateFor(section);
    const QString phase = toString(now.phase).section(QLatin1Char('.'), 1); // "ready"
    qCInfo(uiLog, "catalog download %s: %s%s%s", qPrintable(catalogSectionStoreKey(section)), qPrintable(phase),
           now.message ? " - " : "", now.message ? qPrintable(*now.message) : "");
}

// ---- favourites

void FavoriteChangesDuringLoad::begin()
{
    // Must run before the load's first suspension: a change made earlier than this call is not
    // recorded, and the loaded set would overwrite it. Changes noted during a previous load are
    // forgotten.
    _loading = true;
    _changes.clear();
}

int FavoriteChangesDuringLoad::record(Kind kind, const QString &id)
{
    // Outside a load nothing needs replaying and 0 is returned, meaning that no change was noted.
    // The counter is not reset between loads, so a number from an earlier load cannot match a
    // change of a later one.
    if (!_loading)
        return 0;
    _changes.append({++_next, kind, id});
    return _next;
}

void FavoriteChangesDuringLoad::drop(int number)
{
    // Takes back a change the store refused, so that finish() does not replay it. A number that is
    // no longer listed, because the load has finished meanwhile, removes nothing.
    _changes.removeIf([number](const Change &change) { return change.number == number; });
}

FavoriteIds FavoriteChangesDuringLoad::finish(FavoriteIds loaded)
{
    // Replays the changes over the stored set in the order they were made, as the order decides
    // the result. With a and b loaded, then add c, clear, add d, the set ends as d alone. A change
    // the store had already taken in before it was read is applied again.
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
    // Works on the current set, not on the one before the toggle, so that other changes made while
    // the save ran survive the undo.
    if (added)
        return current.without(id);
    if (current.contains(id))
        return current;
    // Back where it stood among the ids that are still there.
    QStringList ordered = current.ordered();
    // Counts the earlier neighbours still present to find the place. Say b was removed from a, b,
    // c: with a and c left, a counts, so b goes in at position 1 and the order is a, b, c again.
    // Had a been removed too, b would go in at 0, giving b, c.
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
    QStringList ordered = cleared.ordered();
    ordered.append(current.ordered());
    return FavoriteIds(std::move(ordered));
}

// Shared by both favourite lists: shows the change at once, notes it for a load in progress, then
// saves it through `store`, which gets the new on or off value and returns a task. A refused save
// is undone and its error passed on. The notifier is held by reference, so after the co_await it
// is used only once `r` says it is mounted.
template <typename NotifierT, typename Store>
QCoro::Task<void> toggleFavorite(NotifierT &notifier, QString id, Store store)
{
    const Ref r = notifier.ref();
    const FavoriteIds before = notifier.state().valueOr({});
    const bool added = !before.contains(id);
    notifier.setState(AsyncValue<FavoriteIds>::data(added ? before.with(id) : before.without(id)));
    // A load still running would otherwise publish the stored set over this change.
    const int pending = notifier.changesDuringLoad().record(
        added ? FavoriteChangesDuringLoad::Kind::add : FavoriteChangesDuringLoad::Kind::remove, id);
    try {
        QCoro::Task<void> saving = store(added);
        co_await std::move(saving);
    } catch (...) {
        if (r.mounted()) {
            // Both steps are needed. Dropping the record keeps a load still running from replaying
            // the refused change, and the undo corrects the set shown now.
            notifier.changesDuringLoad().drop(pending);
            notifier.setState(AsyncValue<FavoriteIds>::data(
                undoToggle(notifier.state().valueOr({}), before, id, added)));
        }
        throw;
    }
}

// The counterpart of toggleFavorite for emptying a list: same order of show, note, save and undo.
// The ids cleared are kept in the frame until the store has agreed, since they are what the undo
// brings back.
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

QCoro::Task<FavoriteIds> FavoriteChannelIdsNotifier::build()
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().watch(favoritesRepositoryProvider);
    // Starts the recording before either read suspends, so that a heart tapped during the load is
    // kept. finish() replays those taps over what was read, and its result becomes the state.
    _duringLoad.begin();
    const QSet<QString> ids = co_await favorites->loadFavoriteChannelIds();
    const QList<Channel> records = co_await favorites->loadFavoriteChannels();
    // The ids and the channel records come from two reads. The set says which ids are favourites,
    // and the list of records passes on their order, which a QSet cannot hold.
    co_return _duringLoad.finish(favoriteIdsInAddedOrder(ids, idsOf(records)));
}

QCoro::Task<void> FavoriteChannelIdsNotifier::toggle(QString channelId, std::optional<Channel> channel)
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().read(favoritesRepositoryProvider);
    // The closure owns copies of the repository pointer, id and record, so it does not depend on
    // the notifier while the save runs. The record goes along with the id, so the store can be
    // given the channel's details as well.
    auto store = [favorites, channelId, channel](bool favorite) {
        return favorites->setFavoriteChannel(channelId, favorite, channel);
    };
    QCoro::Task<void> toggling = toggleFavorite(*this, channelId, store);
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

QCoro::Task<FavoriteIds> FavoriteMediaIdsNotifier::build()
{
    const std::shared_ptr<FavoritesRepository> favorites = ref().watch(favoritesRepositoryProvider);
    // Same pattern as for the channels: recording starts before the first read and finish() merges
    // what changed meanwhile.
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

// Puts the record first, drops its older entry and cuts the list at `limit`. With a limit of 3,
// recording b over a, b, c, d gives b, a, c: b's old entry is skipped without taking a place, and
// the loop ends before d. The new record is kept whatever the limit.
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
    // Cuts the stored list to the same limit that record() keeps, so the list has the same
    // greatest length after a restart as during a run.
    co_return recent.mid(0, kLimit);
}

QCoro::Task<void> RecentChannelsNotifier::record(Channel channel)
{
    // The ref is copied before the first co_await, because afterwards it is the only way to know
    // whether the notifier's state may still be used.
    const Ref r = ref();
    PendingMetadataStore pending = r.read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    // Stored before it is shown, the other way round from favourites: a failed write leaves the
    // list as it was, and there is nothing to undo.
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
    QList<MediaItem> remaining = state().valueOr({});
    // Removes one type from the shown list and asks the repository to clear the same type, so
    // clearing recent movies leaves recent series in place.
    remaining.removeIf([type](const MediaItem &item) { return item.type == type; });
    setState(AsyncValue<QList<MediaItem>>::data(std::move(remaining)));
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    co_await settings->clearRecentMedia(type);
}

// ---- live stream format and subtitles

QCoro::Task<QString> LiveStreamFormatNotifier::build()
{
    const std::shared_ptr<SettingsRepository> settings = ref().watch(settingsRepositoryProvider);
    co_return co_await settings->loadLiveStreamFormat();
}

QCoro::Task<void> LiveStreamFormatNotifier::setFormat(QString format)
{
    // Published before the save, so a live TV download started right after reads the new format
    // without waiting for the write.
    setState(AsyncValue<QString>::data(format));
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    co_await settings->saveLiveStreamFormat(format);
}

QCoro::Task<SubtitleSettings> SubtitleSettingsNotifier::build()
{
    const std::shared_ptr<SettingsRepository> settings = ref().watch(settingsRepositoryProvider);
    // The five settings are read one after the other and published together, so no half-filled set
    // is ever shown. If one read fails, the whole load fails.
    SubtitleSettings loaded;
    loaded.enabled = co_await settings->loadSubtitlesEnabled();
    loaded.size = co_await settings->loadSubtitleSize();
    loaded.textColor = co_await settings->loadSubtitleTextColor();
    loaded.backgroundColor = co_await settings->loadSubtitleBackgroundColor();
    loaded.bold = co_await settings->loadSubtitleBold();
    co_return loaded;
}

QCoro::Task<void> SubtitleSettingsNotifier::save(SubtitleSettings settings)
{
    // The new look applies at once; the five values are then written one by one, each waiting for
    // the one before.
    setState(AsyncValue<SubtitleSettings>::data(settings));
    const std::shared_ptr<SettingsRepository> repository = ref().read(settingsRepositoryProvider);
    co_await repository->saveSubtitlesEnabled(settings.enabled);
    co_await repository->saveSubtitleSize(settings.size);
    co_await repository->saveSubtitleTextColor(settings.textColor);
    co_await repository->saveSubtitleBackgroundColor(settings.backgroundColor);
    co_await repository->saveSubtitleBold(settings.bold);
}

void SubtitleSettingsNotifier::previewSize(double size)
{
    const AsyncValue<SubtitleSettings> current = state();
    // Changes only the state and stores nothing, so it can be called for each step of a size
    // change; save() makes the size last. Before the settings have loaded there is nothing to
    // alter, and the call does nothing.
    if (const SubtitleSettings *value = current.valueOrNull())
        setState(AsyncValue<SubtitleSettings>::data(value->withSize(size)));
}

// ---- catalogue downloads and the home refresh

QCoro::Task<CatalogDownloadResult> CatalogSyncController::downloadSection(HomeCatalogSection section)
{
    // A copy of the weak pointer lives in the coroutine's frame, so the checks after each co_await
    // do not depend on this controller still existing.
    QPointer<ProviderContainer> container = _container;
    if (!container)
        throw ProviderDisposedError();
    // The playlist is taken once, and its catalogue is loaded and stored under its own id even if
    // the user selects another one during the download. With no playlist selected the result is a
    // count of 0 and not an error.
    const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
    if (!profile)
        co_return CatalogDownloadResult{0};
    const std::shared_ptr<PlaylistCatalogRepository> catalog = container->read(playlistCatalogRepositoryProvider);
    PendingMetadataStore pending = container->read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    int count = 0;
    switch (section) {
    case HomeCatalogSection::series:
    case HomeCatalogSection::movies: {
        const MediaItemType type = section == HomeCatalogSection::series ? MediaItemType::series : MediaItemType::movie;
        QList<MediaItem> items;
        if (type == MediaItemType::series)
            items = co_await catalog->loadSeries(*profile);
        else
            items = co_await catalog->loadMovies(*profile);
        // Counted before the list is moved into the store call, after which its size could no
        // longer be relied on.
        count = int(items.size());
        co_await store->saveCachedMedia(profile->id, type, std::move(items));
        // Comes after the save, so that a provider rebuilt from the store finds the new list. The
        // stored catalogue stays valid even if the window has closed by now.
        if (container)
            container->invalidate(type == MediaItemType::series ? seriesCatalogProvider : movieCatalogProvider);
        break;
    }
    case HomeCatalogSection::liveTv: {
        // The format as known now; the setting's first load is not waited for.
        const AsyncValue<QString> known = container->read(liveStreamFormatProvider);
        const QString format = known.valueOr(QStringLiteral("default"));
        QList<Channel> channels = co_await catalog->loadChannels(*profile, format);
        count = int(channels.size());
        co_await store->saveCachedChannels(profile->id, std::move(channels));
        if (container)
            container->invalidate(availableChannelsProvider);
        break;
    }
    }
    co_return CatalogDownloadResult{count};
}

QCoro::Task<void> HomeRefreshController::refresh()
{
    // A second request while one runs is ignored rather than queued. The steps run in order, and
    // the first failure in a download, the guide or the programmes ends the refresh, is published
    // as the error state and is thrown on to the caller.
    if (state().isLoading())
        co_return;
    const Ref r = ref();
    QPointer<ProviderContainer> container(&r.container());
    setState(AsyncValue<void>::loading());
    try {
        const std::shared_ptr<CloudAccountSyncNotifier> cloud = container->notifier(cloudAccountSyncProvider);
        // The account goes first, because it can change the playlists and the selection that the
        // downloads below read. Its refresh() swallows the sync's failures, so being offline there
        // does not end the home refresh at this point.
        co_await cloud->refresh();
        for (HomeCatalogSection section : kHomeCatalogSections) {
            if (!container)
                throw ProviderDisposedError();
            // Read anew for each section, after the check that the container has survived the
            // previous download.
            const std::shared_ptr<CatalogSyncController> sync = container->read(catalogSyncControllerProvider);
            co_await sync->downloadSection(section);
        }
        if (!container)
            throw ProviderDisposedError();
        // The selection is read again, not kept from the start, since the sync or the user may
        // have changed it. The guide is refreshed before the programmes are invalidated, so that
        // they reload from the new guide.
        if (const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider)) {
            QCoro::Task<void> guide = refreshPlaylistGuide(*container, *profile, false);
            co_await std::move(guide);
        }
        if (!container)
            throw ProviderDisposedError();
        container->invalidate(availableProgramsProvider);
        // Waiting for the reload keeps the loading state until the programmes are there, and turns
        // their failure into the refresh's own.
        co_await container->future(availableProgramsProvider);
        if (!container)
            throw ProviderDisposedError();
        container->invalidate(playlistExpiryProvider);
        container->invalidate(selectedPlaylistExpiryProvider);
        container->invalidate(catalogCacheSnapshotProvider);
    } catch (...) {
        if (r.mounted())
            setState(AsyncValue<void>::error(std::current_exception()));
        throw;
    }
    if (r.mounted())
        setState(AsyncValue<void>::data());
}

// ---- cloud account sync

CloudAccountSyncNotifier::CloudAccountSyncNotifier() = default;
// Defined here, where CloudAccountSync is a complete type: the unique_ptr that owns it needs the
// full type to delete it.
CloudAccountSyncNotifier::~CloudAccountSyncNotifier() = default;

bool CloudAccountSyncNotifier::isRunning() const
{
    // Before the first build there is no sync object yet, which counts as not running.
    return _sync && _sync->isRunning();
}

QCoro::Task<std::optional<AppUpdate>> CloudAccountSyncNotifier::build()
{
    const Ref r = ref();
    // The update found by the previous build is taken before this one replaces the state. It is
    // the answer if the service cannot be reached, so an update notice does not vanish because the
    // network is down.
    const AsyncValue<std::optional<AppUpdate>> before = state();
    const std::optional<AppUpdate> previous = before.valueOr(std::nullopt);
    QPointer<ProviderContainer> container(&r.container());
    // The services below can be called long after this build, so they look the container up at
    // each use. A closed one ends the sync with ProviderDisposedError instead of a use of a
    // destroyed object.
    auto reach = [container]() -> ProviderContainer & {
        if (!container || container->isDisposed())
            throw ProviderDisposedError();
        return *container;
    };

    CloudAccountSyncServices services;
    services.loadIdentity = [reach]() -> QCoro::Task<DeviceIdentity> {
        const std::shared_ptr<DeviceIdentityService> identity = reach().read(deviceIdentityServiceProvider);
        co_return co_await identity->load();
    };
    services.account = r.read(deviceAccountRepositoryProvider);
    services.profiles = r.read(sourceProfilesRepositoryProvider);
    services.settings = r.read(settingsRepositoryProvider);
    services.store = r.read(pendingMetadataStoreProvider);
    services.sourcesQueue = r.read(playlistSourcesQueueProvider);
    services.clearSelection = [reach]() -> QCoro::Task<void> {
        ProviderContainer &c = reach();
        const std::shared_ptr<SelectedSourceProfileIdNotifier> selection = c.notifier(selectedSourceProfileIdProvider);
        const std::shared_ptr<SettingsRepository> settings = c.read(settingsRepositoryProvider);
        // select() returns at once when nothing is selected in memory, and would leave a stored id
        // in the settings. That case writes the empty selection directly; otherwise select() does
        // so along with its resets.
        if (selection->state()) {
            co_await selection->select(std::nullopt);
        } else {
            co_await settings->saveSelectedSourceProfileId(std::nullopt);
        }
    };
    services.restoreSelection = [reach](QString id) -> QCoro::Task<void> {
        const std::shared_ptr<SelectedSourceProfileIdNotifier> selection =
            reach().notifier(selectedSourceProfileIdProvider);
        co_await selection->restore(id);
    };
    services.publishProfiles = [reach]() -> QCoro::Task<void> {
        // The new playlists are waited for before the onboarding answer is dropped, so that when
        // this is asked again the list is already current. reach() is called each time because the
        // container may close during the wait.
        reach().invalidate(sourceProfilesControllerProvider);
        co_await reach().future(sourceProfilesControllerProvider);
        reach().invalidate(onboardingCompletedProvider);
    };
    services.initialLiveDownload = [reach](SourceProfile profile) -> QCoro::Task<void> {
        co_await reach().future(initialLiveCatalogProvider(profile));
    };
    services.showHome = [reach] { reach().notifier(shellTabProvider)->select(0); };

    // A rebuild replaces the triggers of the previous build.
    const std::shared_ptr<const AppEnvironment> environment = r.read(appEnvironmentProvider);
    _sync = std::make_unique<CloudAccountSync>(std::move(services), *environment->timers, environment->cloudSyncPeriod);
    // A trigger can fire at any time, so `this` is used only while the notifier is mounted. Its
    // run goes through refresh(), which publishes the outcome itself.
    _sync->startTriggers([this, r] {
        if (r.mounted())
            detach(refresh(), "cloud account sync");
    });
    CloudAccountSync *sync = _sync.get();
    r.onDispose([sync] { sync->stopTriggers(); });
    // The first run belongs to the build, so the provider stays loading until it ends. With no
    // place given for the skipped error, an HTTP failure here simply yields the previous update.
    co_return co_await runKeepingUpdate(previous, nullptr);
}

// Runs the sync and sorts its failures: an HttpError gives back `previous` and, if asked, is noted
// in `*skipped`, while any other exception is thrown on. `skipped` must stay valid until the task
// ends; reload() points it at a local of its own frame.
QCoro::Task<std::optional<AppUpdate>> CloudAccountSyncNotifier::runKeepingUpdate(std::optional<AppUpdate> previous,
                                                                                std::exception_ptr *skipped)
{
    const Ref r = ref();
    // Whatever the outcome, the device key may have changed: the identity shown is read again.
    auto identityMayHaveChanged = [r] {
        if (r.mounted())
            r.container().invalidate(deviceAccessIdentityProvider);
    };
    std::optional<AppUpdate> update = previous;
    try {
        QCoro::Task<std::optional<AppUpdate>> run = _sync->run();
        update = co_await std::move(run);
    } catch (const HttpError &error) {
        // No network or the service refused: keep what is shown, the next trigger tries again.
        qCInfo(appStateLog) << "cloud account sync skipped:" << error.message();
        if (skipped)
            *skipped = std::current_exception();
    } catch (...) {
        identityMayHaveChanged();
        throw;
    }
    identityMayHaveChanged();
    co_return update;
}

QCoro::Task<void> CloudAccountSyncNotifier::refresh()
{
    // For callers that need only the end of the sync: the outcome, failure included, is dropped,
    // so a failed run does not throw here.
    QCoro::Task<CloudAccountSyncOutcome> running = reload();
    co_await std::move(running);
}

QCoro::Task<CloudAccountSyncOutcome> CloudAccountSyncNotifier::reload()
{
    const Ref r = ref();
    const std::optional<AppUpdate> previous = state().valueOr(std::nullopt);
    // Filled on both ways to fail. A skipped run leaves its HttpError here but still publishes the
    // earlier update as data; any other exception also turns the state into an error. A caller can
    // therefore report a failure that the state does not show.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<AppUpdate>> run = runKeepingUpdate(previous, &failure);
        std::optional<AppUpdate> update = co_await std::move(run);
        if (r.mounted())
            setState(AsyncValue<std::optional<AppUpdate>>::data(std::move(update)));
    } catch (...) {
        failure = std::current_exception();
        if (r.mounted())
            setState(state().withError(failure));
    }
    co_return CloudAccountSyncOutcome{failure};
}

// ---- playlist sources

QCoro::Task<void> downloadCatalogSection(QPointer<ProviderContainer> container, HomeCatalogSection section);

namespace {

// Whether two versions of a playlist fetch the same catalogue: the same address or file and the same
// credentials. An Xtream account is the same account on the same server whichever address form
// (the form's playlist link or the panel's player API address) carries it.
bool sameConnection(const SourceProfile &before, const SourceProfile &after)
{
    const std::optional<XtreamCredentials> was = tryExtractXtreamCredentials(before);
    const std::optional<XtreamCredentials> is = tryExtractXtreamCredentials(after);
    if (was && is) {
        // The output is part of the comparison, so an account that only asks for another stream
        // output counts as a changed connection.
        return was->baseUri == is->baseUri && was->basePath == is->basePath && was->username == is->username
            && was->password == is->password && was->output == is->output;
    }
    // Used as soon as one of the two is not an Xtream account. Name, guide and headers are left
    // out, so editing them alone does not count as a change.
    return before.playlistUrl == after.playlistUrl && before.localFilePath == after.localFilePath
        && before.username == after.username && before.password == after.password;
}

// The selected playlist now reaches its provider another way (a new password, say): what is stored
// was fetched the old way and its addresses carry the old credentials. Live TV is downloaded again, as
// after a new playlist's save, and so is each other section that holds a catalogue; a failure the old
// connection left on a section without one is cleared. The old secrets then leave the keyring unless
// some other row still refers to them.
QCoro::Task<void> downloadAfterConnectionChange(QPointer<ProviderContainer> container)
{
    // downloadCatalogSection reports a std::exception in the download state and does not throw it,
    // so a failed live TV download does not keep films and series from being tried.
    co_await downloadCatalogSection(container, HomeCatalogSection::liveTv);
    for (const HomeCatalogSection section : {HomeCatalogSection::movies, HomeCatalogSection::series}) {
        if (!container)
            co_return;
        // Stays false when there is no selection or the status cannot be read, and the section is
        // then not downloaded. A section counts as stored once it has a time of its last sync, so
        // one synced with no entries is downloaded too.
        bool stored = false;
        try {
            const std::optional<QString> id = container->read(selectedSourceProfileIdProvider);
            auto store = co_await awaitStore(container->read(pendingMetadataStoreProvider));
            if (id)
                stored = (co_await store->loadCatalogCacheSnapshot(*id, catalogSectionStoreKey(section))).lastSyncedAt.has_value();
        } catch (const std::exception &error) {
            qCWarning(appStateLog) << "catalogue status could not be read:" << error.what();
        }
        if (!container)
            co_return;
        // For example, with films synced before and series failed without ever being stored, films
        // are downloaded again, while series only lose the old error and wait until they are asked
        // for.
        if (stored)
            co_await downloadCatalogSection(container, section);
        else if (container->notifier(catalogDownloadStateProvider)->stateFor(section).phase == CatalogDownloadPhase::failed)
            container->notifier(catalogDownloadStateProvider)->setIdle(section);
    }
    if (!container)
        co_return;
    try {
        auto store = co_await awaitStore(container->read(pendingMetadataStoreProvider));
        // Comes last, after the downloads have had their chance to replace the rows that refer to
        // the old secrets. A failed sweep is only logged, since the saved playlist is already in
        // use.
        co_await store->sweepStoredSecrets();
    } catch (const std::exception &error) {
        qCWarning(appStateLog) << "stored secrets could not be swept:" << error.what();
    }
}

} // namespace


QCoro::Task<QList<SourceProfile>> SourceProfilesController::build()
{
    const std::shared_ptr<SourceProfilesRepository> profiles = ref().watch(sourceProfilesRepositoryProvider);
    co_return co_await profiles->loadProfiles();
}

QCoro::Task<void> SourceProfilesController::refresh()
{
    const Ref r = ref();
    const std::shared_ptr<SourceProfilesRepository> profiles = r.read(sourceProfilesRepositoryProvider);
    // Reads the list without passing through a loading state: the old list stays visible until the
    // new one is there, and also if the read fails.
    QList<SourceProfile> list = co_await profiles->loadProfiles();
    if (r.mounted())
        setState(AsyncValue<QList<SourceProfile>>::data(std::move(list)));
}

QCoro::Task<void> SourceProfilesController::save(SourceProfile profile, bool selectAfter)
{
    const Ref r = ref();
    const std::shared_ptr<SourceProfilesRepository> profiles = r.read(sourceProfilesRepositoryProvider);
    const std::shared_ptr<SerialTaskQueue> queue = r.read(playlistSourcesQueueProvider);
    // The earlier version must be taken now, because the refresh below replaces the list it comes
    // from. It stays empty for a new playlist, which then has no old connection to compare.
    std::optional<SourceProfile> before;
    for (const SourceProfile &listed : state().valueOr({})) {
        if (listed.id == profile.id)
            before = listed;
    }
    std::function<QCoro::Task<void>()> saving = [profiles, profile] { return profiles->saveProfile(profile); };
    // The write goes through the same queue as deleteProfile and the cloud sync, so that changes
    // to the playlists take turns. Only the write is queued; the refresh and the downloads run
    // after it has left the queue.
    QCoro::Task<void> queued = queue->run(std::move(saving));
    co_await std::move(queued);
    co_await refresh();
    if (!r.mounted())
        co_return;
    QPointer<ProviderContainer> container(&r.container());
    if (!selectAfter) {
        // An edit of the name, the guide or the headers changes neither the selection nor the downloads.
        if (before && !sameConnection(*before, profile)
            && container->read(selectedSourceProfileIdProvider) == std::optional<QString>(profile.id))
            co_await downloadAfterConnectionChange(container);
        co_return;
    }
    const std::shared_ptr<SelectedSourceProfileIdNotifier> selection = container->notifier(selectedSourceProfileIdProvider);
    // With nothing selected there is no playback or catalogue to clear, so restore() is enough;
    // otherwise select() makes the full switch. For the playlist already selected, select() does
    // nothing, yet its live TV is still downloaded below.
    if (!selection->state())
        co_await selection->restore(profile.id);
    else
        co_await selection->select(profile.id);
    if (!container)
        co_return;
    co_await downloadLiveCatalog(container);
}

QString downloadFailureSentence(ProviderContainer &container, std::exception_ptr error)
{
    // Uses the language chosen in the app, so the sentence matches the rest of the interface.
    // Without a choice, resolveAppLanguage gets an empty value and picks the language.
    const std::optional<QLocale> preferred = container.read(preferredLocaleProvider);
    const AppLanguage language =
        resolveAppLanguage(preferred ? std::optional<QString>(preferred->name()) : std::nullopt);
    return userFacingErrorMessage(AppLocalizations::forLanguage(language), std::move(error));
}

QCoro::Task<void> downloadCatalogSection(QPointer<ProviderContainer> container, HomeCatalogSection section)
{
    if (!container)
        co_return;
    // Runs one download and mirrors it in the download state: downloading, then ready with the
    // count, or failed with a sentence for the user. A std::exception ends here, so callers look
    // at the state and not for a throw.
    const std::shared_ptr<CatalogDownloadStateNotifier> downloads = container->notifier(catalogDownloadStateProvider);
    downloads->setDownloading(section, QString());
    try {
        const std::shared_ptr<CatalogSyncController> sync = container->read(catalogSyncControllerProvider);
        const CatalogDownloadResult result = co_await sync->downloadSection(section);
        if (!container)
            co_return;
        // The stored status is invalidated before the section is marked ready, so that whoever
        // reacts to the ready state does not read the old time of sync.
        container->invalidate(catalogCacheSnapshotProvider(section));
        downloads->setReady(section, result.count);
    } catch (const std::exception &error) {
        qCWarning(appStateLog) << "catalogue download failed:" << error.what();
        // The error sentence needs the container for its language, so after the window has closed
        // the failure is only logged.
        if (container)
            downloads->setFailed(section, downloadFailureSentence(*container, std::current_exception()));
    }
}

QCoro::Task<void> downloadLiveCatalog(QPointer<ProviderContainer> container)
{
    co_await downloadCatalogSection(std::move(container), HomeCatalogSection::liveTv);
}


QCoro::Task<void> SourceProfilesController::deleteProfile(QString id)
{
    const Ref r = ref();
    const std::shared_ptr<SourceProfilesRepository> profiles = r.read(sourceProfilesRepositoryProvider);
    const std::shared_ptr<PlaylistCloudRepository> cloud = r.read(playlistCloudRepositoryProvider);
    const std::shared_ptr<SerialTaskQueue> queue = r.read(playlistSourcesQueueProvider);
    std::function<QCoro::Task<void>()> deleting = [profiles, cloud, id]() -> QCoro::Task<void> {
        // The cloud copy goes first: if that fails, the exception skips the local delete and the
        // playlist stays listed, ready for another try. Both steps form one queued task, so no
        // other queued change comes between them.
        co_await cloud->deletePlaylist(id);
        co_await profiles->deleteProfile(id);
    };
    QCoro::Task<void> queued = queue->run(std::move(deleting));
    co_await std::move(queued);
    if (!r.mounted())
        co_return;
    const std::shared_ptr<SelectedSourceProfileIdNotifier> selection =
        r.container().notifier(selectedSourceProfileIdProvider);
    // Deleting the selected playlist clears the selection through select(), which also stops
    // playback and drops its catalogues. This happens before the list is refreshed, so the
    // selection no longer names the deleted playlist when the shorter list appears.
    if (selection->state() == std::optional<QString>(id))
        co_await selection->select(std::nullopt);
    co_await refresh();
}

} // namespace kestro
