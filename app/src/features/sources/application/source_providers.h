#pragma once

// The user's playlist sources and the one selected: the list and its saves and deletes, the
// selection, whether the first playlist was added, and the expiry dates of the accounts.

#include "ports/clock.h"
#include "features/sources/domain/source_profile.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace kestro {

class SerialTaskQueue;

class SelectedSourceProfileIdNotifier final : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() { return std::nullopt; }

    // The stored selection, once; a selection made meanwhile wins.
    QCoro::Task<void> load();
    // Another playlist: clears the channel, stops playback, reloads the catalogues, stores the id.
    QCoro::Task<void> select(std::optional<QString> id);
    // Where no earlier selection is displaced: sets and stores the id only.
    QCoro::Task<void> restore(QString id);

private:
    static QCoro::Task<void> readStored(SelectedSourceProfileIdNotifier *self, Ref ref);
    bool _loaded = false;
    std::optional<QFuture<void>> _pendingLoad;
};

// Downloads the selected playlist's Live TV catalogue in the stored live stream format, with the app-wide
// download state following it: downloading, then ready (or empty) with the count, or failed; a failure
// shows only there.
QCoro::Task<void> downloadLiveCatalog(QPointer<ProviderContainer> container);

// The user's playlist sources, newest first.
class SourceProfilesController final : public AsyncNotifier<QList<SourceProfile>> {
public:
    QCoro::Task<QList<SourceProfile>> build();
    QCoro::Task<void> refresh();
    // Saves (in the playlist sources queue), reloads and, with selectAfter, selects the profile and
    // downloads its live catalogue (a failed download shows only in the download state).
    QCoro::Task<void> save(SourceProfile profile, bool selectAfter);
    // Online first, then locally (in the queue); deselects it when it was selected.
    QCoro::Task<void> deleteProfile(QString id);
};

extern const FutureProvider<bool> onboardingCompletedProvider;
// Saves and deletes of playlist sources and the cloud account runs take turns here.
extern const Provider<std::shared_ptr<SerialTaskQueue>> playlistSourcesQueueProvider;
extern const AsyncNotifierProvider<SourceProfilesController> sourceProfilesControllerProvider;
extern const NotifierProvider<SelectedSourceProfileIdNotifier> selectedSourceProfileIdProvider;
extern const Provider<std::optional<SourceProfile>> selectedSourceProfileProvider;
extern const FutureProviderFamily<std::optional<Instant>, SourceProfile> playlistExpiryProvider;
extern const FutureProvider<std::optional<Instant>> selectedPlaylistExpiryProvider;
// The selected profile, watched: the catalogue providers are built again when it changes.
std::optional<SourceProfile> watchedProfile(const Ref &ref);

} // namespace kestro
