#pragma once

#include "features/playlists/application/catalog_download_state.h"
#include "features/playlists/application/catalog_rules.h"
#include "engine/completion_latch.h"
#include "features/account/domain/app_update.h"
#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "features/settings/domain/subtitle_settings.h"
#include "features/sources/domain/source_profile.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace kestro {

class CloudAccountSync;

// The tab the shell shows: 0 home, 1 playlists, 2 live TV, 3 movies, 4 series, 5 favourites, 6 settings.
class ShellTabNotifier final : public Notifier<int> {
public:
    int build() { return 0; }
    // Leaving live TV, movies or series lets the page's playback go (in a later task).
    void select(int index);
};

// The interface scale, 0.7..1.2, stored as "ui.display_scale".
class DisplayScaleNotifier final : public Notifier<double> {
public:
    static constexpr double kMinimum = 0.7;
    static constexpr double kMaximum = 1.2;

    double build();
    QCoro::Task<void> setScale(double scale);
    // The stored scale has been read (and applied, unless a scale was set before it came).
    CompletionLatch &storedRead() { return _storedRead; }

    static double clampScale(double scale);
    // The stored text: none reads as 1, a text that is no number as 1.
    static double parseStored(const std::optional<QString> &text);
    // Decimal text, a whole number with ".0" ("1.0", "0.85").
    static QString storedText(double scale);

private:
    static QCoro::Task<void> loadStored(DisplayScaleNotifier *self, Ref ref, int generation);
    int _generation = 0; // bumped by every build and every setScale: a load only lands on its own build
    CompletionLatch _storedRead;
};

// The interface language; none follows the system.
class PreferredLocaleNotifier final : public Notifier<std::optional<QLocale>> {
public:
    std::optional<QLocale> build();
    void setLocale(std::optional<QLocale> locale);
    // The stored language has been read (and applied, unless one was chosen before it came).
    CompletionLatch &storedRead() { return _storedRead; }

private:
    static QCoro::Task<void> loadStored(PreferredLocaleNotifier *self, Ref ref, int generation);
    bool _loadScheduled = false;
    int _generation = 0;
    CompletionLatch _storedRead;
};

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

// The live channel opened last; screens set it directly.
class SelectedChannelNotifier final : public Notifier<std::optional<Channel>> {
public:
    std::optional<Channel> build() { return std::nullopt; }
    void set(std::optional<Channel> channel) { setState(std::move(channel)); }
};

class ParentalUnlockNotifier final : public Notifier<bool> {
public:
    bool build() { return false; }
    void unlock() { setState(true); }
};

class CatalogDownloadStateNotifier final : public Notifier<CatalogDownloadStates> {
public:
    CatalogDownloadStates build() { return {}; }
    CatalogDownloadUiState stateFor(HomeCatalogSection section) const;
    void setDownloading(HomeCatalogSection section, QString message);
    void setReady(HomeCatalogSection section, int count);
    void setFailed(HomeCatalogSection section, QString message);
    // Back to idle, as before any download (a failure that no longer applies).
    void setIdle(HomeCatalogSection section);

private:
    void logPhase(HomeCatalogSection section) const;
};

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

// "default", "ts" or "m3u8".
class LiveStreamFormatNotifier final : public AsyncNotifier<QString> {
public:
    QCoro::Task<QString> build();
    QCoro::Task<void> setFormat(QString format);
};

class SubtitleSettingsNotifier final : public AsyncNotifier<SubtitleSettings> {
public:
    QCoro::Task<SubtitleSettings> build();
    QCoro::Task<void> save(SubtitleSettings settings);
    // Shows another size without storing it.
    void previewSize(double size);
};

// Downloads one catalogue section of the selected playlist into the store.
class CatalogSyncController {
public:
    explicit CatalogSyncController(ProviderContainer &container) : _container(&container) {}
    QCoro::Task<CatalogDownloadResult> downloadSection(HomeCatalogSection section);

private:
    QPointer<ProviderContainer> _container;
};

// The full reload of the home screen; loading while it runs.
class HomeRefreshController final : public AsyncNotifier<void> {
public:
    QCoro::Task<void> build() { co_return; }
    // Ignored while a refresh runs; a failure sets the error state and reaches the caller.
    QCoro::Task<void> refresh();
};

// How a run of the cloud account sync ended: its failure, or none when it went through.
struct CloudAccountSyncOutcome {
    std::exception_ptr failure;
};

// The cloud account sync of this window; its value is the update record of the last run.
class CloudAccountSyncNotifier final : public AsyncNotifier<std::optional<AppUpdate>> {
public:
    CloudAccountSyncNotifier();
    ~CloudAccountSyncNotifier() override;

    QCoro::Task<std::optional<AppUpdate>> build();
    // Runs the sync again (or joins the run in flight) and completes when that run has finished;
    // the outcome goes to the provider's state, never to the caller.
    QCoro::Task<void> refresh();
    // The same run for a user who asked for it: also gives the run's failure (none when it went
    // through), the unreachable or refusing service included, which refresh keeps quiet.
    QCoro::Task<CloudAccountSyncOutcome> reload();

    // Whether a run is in flight, and its end-of-run signal (CloudAccountSync::runFinished).
    CloudAccountSync *sync() const { return _sync.get(); }
    bool isRunning() const;

private:
    // `skipped` receives a service failure that the run passes over (none is kept when it is null).
    QCoro::Task<std::optional<AppUpdate>> runKeepingUpdate(std::optional<AppUpdate> previous,
                                                           std::exception_ptr *skipped);
    std::unique_ptr<CloudAccountSync> _sync;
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

} // namespace kestro
