/*
 * Keeps the list of playlist profiles and the id of the selected one, and starts the catalogue
 * downloads that changes to them call for. Saves and deletes go to the repository through one
 * shared queue, after which the list is read again and the selection adjusted. The selected
 * profile is not stored but derived from the id and the list, so the id must be in the list before
 * anyone can see the profile. Much of the work resumes after a wait, when the provider or
 * container may be gone, hence the checks of mounted() and of guarded container pointers.
 */
#include "features/sources/application/source_providers.h"

#include "core/async/shared_task.h"
#include "errors/user_facing_error_message.h"
#include "features/channels/application/channel_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/library/application/library_providers.h"
#include "features/player/application/player_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/playlists/data/xtream_credentials.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/download_failure_sentence.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "l10n/app_localizations.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"
#include "services/serial_task_queue.h"
#include "services/service_providers.h"
#include "services/state_tasks.h"

namespace kestro {

// The profile the catalogue providers follow; a change of it rebuilds them.
std::optional<SourceProfile> watchedProfile(const Ref &ref)
{
    return ref.watch(selectedSourceProfileProvider);
}

// ---- SelectedSourceProfileIdNotifier

QCoro::Task<void> SelectedSourceProfileIdNotifier::load()
{
    // Reads the stored selection until one read succeeds, then does nothing. Callers that arrive
    // during a read wait for that same read instead of starting another.
    if (_loaded)
        co_return;
    if (!_pendingLoad) {
        QCoro::Task<void> reading = readStored(this, ref());
        QFuture<void> shared = shareTask(std::move(reading));
        // Only an unfinished read is kept for others to join; one that settled at once has nobody
        // waiting for it.
        if (!shared.isFinished())
            _pendingLoad = shared;
        else
            co_await shared; // settled at once: pass on its outcome
        if (shared.isFinished())
            co_return;
    }
    // A local copy, because another waiter may resume first and reset _pendingLoad.
    QFuture<void> pending = *_pendingLoad;
    const Ref r = ref();
    try {
        co_await pending;
    } catch (...) {
        // After a failure the pending read is forgotten and _loaded stays false, so the next call
        // reads again. The notifier's members are touched only while it is mounted.
        if (r.mounted())
            _pendingLoad.reset();
        throw;
    }
    if (r.mounted())
        _pendingLoad.reset();
}

// Takes the notifier as a plain pointer, which must not be used after the wait until ref.mounted()
// has confirmed that it is still there.
QCoro::Task<void> SelectedSourceProfileIdNotifier::readStored(SelectedSourceProfileIdNotifier *self, Ref ref)
{
    const std::shared_ptr<SettingsRepository> settings = ref.read(settingsRepositoryProvider);
    const std::optional<QString> stored = co_await settings->loadSelectedSourceProfileId();
    if (!ref.mounted())
        co_return;
    // A selection made while the read was running wins over the stored one, and an empty stored id
    // counts as none.
    if (stored && !stored->isEmpty() && !self->state())
        self->setState(stored);
    // Set even when nothing was stored, so that an empty result is not read again.
    self->_loaded = true;
}

QCoro::Task<void> SelectedSourceProfileIdNotifier::select(std::optional<QString> id)
{
    // Choosing the current playlist again does nothing: playback goes on and the catalogues are
    // kept.
    if (id == state())
        co_return;
    const Ref r = ref();
    // The new id is published before it is stored. If storing fails, the exception reaches the
    // caller while the new selection stays in effect.
    setState(id);
    ProviderContainer &container = r.container();
    // The selected channel came from the previous playlist, so it is cleared along with it.
    container.notifier(selectedChannelProvider)->set(std::nullopt);
    QPointer<ProviderContainer> guarded(&container);
    // The stop runs later, when the container may be gone or disposed. The check with exists()
    // avoids creating a playback controller just to stop it.
    later([guarded] {
        if (!guarded || guarded->isDisposed() || !guarded->exists(playbackControllerProvider))
            return;
        detach(guarded->read(playbackControllerProvider)->stop(), appStateLog, "playback stop");
    });
    // These hold content of the previous playlist and have to be built again for the new one.
    r.invalidate(availableChannelsProvider);
    r.invalidate(availableProgramsProvider);
    r.invalidate(movieCatalogProvider);
    r.invalidate(seriesCatalogProvider);
    for (HomeCatalogSection section : kHomeCatalogSections)
        r.invalidate(catalogCacheSnapshotProvider(section));
    const std::shared_ptr<SettingsRepository> settings = r.read(settingsRepositoryProvider);
    co_await settings->saveSelectedSourceProfileId(id);
}

// Sets and stores the id like select(), but leaves the channel, playback and catalogues alone.
// save() uses it when nothing was selected before, so there is no previous playlist to clear away.
QCoro::Task<void> SelectedSourceProfileIdNotifier::restore(QString id)
{
    if (std::optional<QString>(id) == state())
        co_return;
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    setState(id);
    co_await settings->saveSelectedSourceProfileId(id);
}

// ---- playlist sources

QCoro::Task<void> downloadCatalogSection(QPointer<ProviderContainer> container, HomeCatalogSection section);

namespace {

// Whether two versions of a playlist fetch the same catalogue: the same address or file and the same
// credentials. An Xtream account is the same account on the same server whichever address form
// (the form's playlist link or the panel's player API address) carries it.
bool sameConnection(const SourceProfile &before, const SourceProfile &after)
{
    // The parsed accounts are compared only when both versions have one. If just one does, the
    // plain fields below decide, so a differing address counts as a new connection.
    const std::optional<XtreamCredentials> was = tryExtractXtreamCredentials(before);
    const std::optional<XtreamCredentials> is = tryExtractXtreamCredentials(after);
    if (was && is) {
        return was->baseUri == is->baseUri && was->basePath == is->basePath && was->username == is->username
            && was->password == is->password && was->output == is->output;
    }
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
    // A failed download is recorded in the section's state and not thrown, so the other sections
    // still get their turn.
    co_await downloadCatalogSection(container, HomeCatalogSection::liveTv);
    for (const HomeCatalogSection section : {HomeCatalogSection::movies, HomeCatalogSection::series}) {
        if (!container)
            co_return;
        bool stored = false;
        try {
            // Read again for each section, because the selection may have changed during the
            // download before it.
            const std::optional<QString> id = container->read(selectedSourceProfileIdProvider);
            auto store = co_await awaitStore(container->read(pendingMetadataStoreProvider));
            if (id)
                stored = (co_await store->loadCatalogCacheSnapshot(*id, catalogSectionStoreKey(section))).lastSyncedAt.has_value();
        } catch (const std::exception &error) {
            // An unreadable status counts as no stored catalogue, so the section is not
            // downloaded.
            qCWarning(appStateLog) << "catalogue status could not be read:" << error.what();
        }
        if (!container)
            co_return;
        if (stored)
            co_await downloadCatalogSection(container, section);
        else if (container->notifier(catalogDownloadStateProvider)->stateFor(section).phase == CatalogDownloadPhase::failed)
            container->notifier(catalogDownloadStateProvider)->setIdle(section);
    }
    if (!container)
        co_return;
    // The sweep comes last because rows fetched with the old credentials can still refer to them
    // until the downloads above have replaced those rows. A failure is only logged, as the profile
    // itself is already saved.
    try {
        auto store = co_await awaitStore(container->read(pendingMetadataStoreProvider));
        co_await store->sweepStoredSecrets();
    } catch (const std::exception &error) {
        qCWarning(appStateLog) << "stored secrets could not be swept:" << error.what();
    }
}

} // namespace

// Watching the repository makes the list load again when that provider changes.
QCoro::Task<QList<SourceProfile>> SourceProfilesController::build()
{
    const std::shared_ptr<SourceProfilesRepository> profiles = ref().watch(sourceProfilesRepositoryProvider);
    co_return co_await profiles->loadProfiles();
}

// Puts the new list in place of the old one without a loading state in between. If the read
// throws, the old list stays and the caller gets the exception.
QCoro::Task<void> SourceProfilesController::refresh()
{
    const Ref r = ref();
    const std::shared_ptr<SourceProfilesRepository> profiles = r.read(sourceProfilesRepositoryProvider);
    QList<SourceProfile> list = co_await profiles->loadProfiles();
    if (r.mounted())
        setState(AsyncValue<QList<SourceProfile>>::data(std::move(list)));
}

// Stores the profile, reads the list again and then takes one of two paths. With selectAfter the
// profile becomes the selection and its live TV is downloaded; without it, downloads follow only
// if this is the selected playlist and its connection changed.
QCoro::Task<void> SourceProfilesController::save(SourceProfile profile, bool selectAfter)
{
    const Ref r = ref();
    const std::shared_ptr<SourceProfilesRepository> profiles = r.read(sourceProfilesRepositoryProvider);
    const std::shared_ptr<SerialTaskQueue> queue = r.read(playlistSourcesQueueProvider);
    // Must be looked up before the save, since refresh() replaces the list. It stays empty for a
    // profile that is not in the list.
    std::optional<SourceProfile> before;
    for (const SourceProfile &listed : state().valueOr({})) {
        if (listed.id == profile.id)
            before = listed;
    }
    // The task may have to wait its turn in the queue, so it owns copies of the repository pointer
    // and the profile.
    std::function<QCoro::Task<void>()> saving = [profiles, profile] { return profiles->saveProfile(profile); };
    QCoro::Task<void> queued = queue->run(std::move(saving));
    co_await std::move(queued);
    // The list has to contain the profile before the selection moves to it; otherwise the selected
    // profile would be none for a moment.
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
    // With nothing selected, restore() is enough; otherwise select() also clears what belongs to
    // the previous playlist.
    if (!selection->state())
        co_await selection->restore(profile.id);
    else
        co_await selection->select(profile.id);
    if (!container)
        co_return;
    co_await downloadLiveCatalog(container);
}

CatalogDownloadFailure downloadFailureSentence(ProviderContainer &container, std::exception_ptr error)
{
    const std::optional<QLocale> preferred = container.read(preferredLocaleProvider);
    // Without a preferred locale nothing is passed on, and resolveAppLanguage() settles the
    // language by itself.
    const AppLanguage language =
        resolveAppLanguage(preferred ? std::optional<QString>(preferred->name()) : std::nullopt);
    return {userFacingErrorMessage(AppLocalizations::forLanguage(language), error), error};
}

// Takes one section from downloading to ready or failed. Standard exceptions end here as the
// failed state, so callers can await several sections in a row without handling errors. If the
// container goes away meanwhile, no final state is set.
QCoro::Task<void> downloadCatalogSection(QPointer<ProviderContainer> container, HomeCatalogSection section)
{
    if (!container)
        co_return;
    // The shared pointer keeps the notifier object alive across the wait, but it is used
    // afterwards only if the container still exists.
    const std::shared_ptr<CatalogDownloadStateNotifier> downloads = container->notifier(catalogDownloadStateProvider);
    downloads->setDownloading(section, QString());
    try {
        const std::shared_ptr<CatalogSyncController> sync = container->read(catalogSyncControllerProvider);
        const CatalogDownloadResult result = co_await sync->downloadSection(section);
        if (!container)
            co_return;
        // The cached status is dropped before the section is reported ready, so whoever reacts to
        // that reads the new one.
        container->invalidate(catalogCacheSnapshotProvider(section));
        downloads->setReady(section, result.count);
    } catch (const std::exception &error) {
        qCWarning(appStateLog) << "catalogue download failed:" << error.what();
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
    // Deletes the cloud copy first: if that throws, the local profile stays in place and the
    // deletion can be tried again.
    std::function<QCoro::Task<void>()> deleting = [profiles, cloud, id]() -> QCoro::Task<void> {
        co_await cloud->deletePlaylist(id);
        co_await profiles->deleteProfile(id);
    };
    QCoro::Task<void> queued = queue->run(std::move(deleting));
    co_await std::move(queued);
    if (!r.mounted())
        co_return;
    const std::shared_ptr<SelectedSourceProfileIdNotifier> selection =
        r.container().notifier(selectedSourceProfileIdProvider);
    // Clearing the selection goes through select(), which also stops playback and drops the
    // catalogues of the deleted playlist.
    if (selection->state() == std::optional<QString>(id))
        co_await selection->select(std::nullopt);
    co_await refresh();
}

const FutureProvider<bool> onboardingCompletedProvider([](Ref ref) -> QCoro::Task<bool> {
    const std::shared_ptr<SourceProfilesRepository> profiles = ref.watch(sourceProfilesRepositoryProvider);
    co_return co_await profiles->isOnboardingComplete();
});

// One queue shared by save() and deleteProfile(), so that changes to the playlists take turns.
const Provider<std::shared_ptr<SerialTaskQueue>> playlistSourcesQueueProvider(
    [](Ref) { return std::make_shared<SerialTaskQueue>(); });

const AsyncNotifierProvider<SourceProfilesController> sourceProfilesControllerProvider;

const NotifierProvider<SelectedSourceProfileIdNotifier> selectedSourceProfileIdProvider;

// Joins the selected id with the profile list and follows both. The result is none while nothing
// is selected, while the list has no value yet, and when the id is not in the list.
const Provider<std::optional<SourceProfile>> selectedSourceProfileProvider([](Ref ref) -> std::optional<SourceProfile> {
    const std::optional<QString> id = ref.watch(selectedSourceProfileIdProvider);
    const AsyncValue<QList<SourceProfile>> profiles = ref.watch(sourceProfilesControllerProvider);
    if (!id || !profiles.hasValue())
        return std::nullopt;
    for (const SourceProfile &profile : *profiles.valueOrNull()) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
});

// Keyed by the profile and not just its id, since the request needs the profile's connection
// details. An entry is dropped when nobody uses it any longer.
const FutureProviderFamily<std::optional<Instant>, SourceProfile> playlistExpiryProvider =
    FutureProvider<std::optional<Instant>>::family<SourceProfile>(
        [](Ref ref, SourceProfile profile) -> QCoro::Task<std::optional<Instant>> {
            const std::shared_ptr<PlaylistCatalogRepository> catalog = ref.watch(playlistCatalogRepositoryProvider);
            co_return co_await catalog->loadExpiration(profile);
        })
        .autoDispose();

// Follows the selected profile and passes on its entry from the family above; with no selection it
// answers none without asking the catalogue.
const FutureProvider<std::optional<Instant>> selectedPlaylistExpiryProvider(
    [](Ref ref) -> QCoro::Task<std::optional<Instant>> {
        const std::optional<SourceProfile> profile = watchedProfile(ref);
        if (!profile)
            co_return std::nullopt;
        co_return co_await ref.watchFuture(playlistExpiryProvider(*profile));
    });

} // namespace kestro
