#pragma once

#include "core/database/catalog_cache_snapshot.h"
#include "core/database/database_location.h"
#include "core/database/playback_progress.h"
#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "features/sources/domain/source_profile.h"
#include "ports/clock.h"
#include "ports/credential_store.h"
#include "ports/errors.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestro {

class MetadataDatabaseWorker;
class MetadataReply;
class SqliteMetadataBackend;
class StoredSecretVault;
struct SecretTable;
struct MetadataWorkerMessage;

// A request waiting in the store's outbox: its id, what the log calls it, and the operation the worker
// runs against the backend.
struct MetadataRequestDraft {
    std::int64_t id = 0;
    QString operation;
    std::function<void(SqliteMetadataBackend &)> run;
    bool last = false; // closes the connection: the worker stops after it
};

// The interface thread's way into the metadata database. Every operation is a request to the worker
// thread "metadata-database", which alone holds the connection; replies complete on this thread in the
// order the requests were sent. Failures are StateErrors with fixed texts:
//   "Database is closed"                the store was closed (or its worker stopped) before the request
//   "Database operation failed"         the worker could not run the request
//   "Database worker could not start"   opening or migrating the database failed
//   "Database worker stopped"           the worker ended while the request was pending
//
// No credential of any playlist reaches the file: in every address and setting value this store writes,
// each whole component equal to a secret of a stored playlist is replaced by a reference to that secret,
// which the secure store keeps (see StoredSecretVault). Writes that may hold addresses first make sure
// the references exist; reads resolve the references they meet, so a row without any needs no secure
// store, and every address reads back exactly through any store on the file.
class LocalMetadataStore final : public QObject {
public:
    // Resolves the database in the user's documents folder (moving a legacy copy once) and opens it.
    static QCoro::Task<std::shared_ptr<LocalMetadataStore>> open(std::shared_ptr<CredentialStore> secrets);
    // The same under the given documents folder.
    static QCoro::Task<std::shared_ptr<LocalMetadataStore>> openIn(QString documents,
                                                                   std::shared_ptr<CredentialStore> secrets);
    // Opens the database at `path` in a new worker; completes when the worker is ready. `secrets` is
    // the secure store that keeps the playlist secrets behind stored references.
    static QCoro::Task<std::shared_ptr<LocalMetadataStore>> openWorker(QString path,
                                                                       std::shared_ptr<CredentialStore> secrets,
                                                                       const Clock &clock = SystemClock::instance());
    // Without a secure store: writes that would need a reference to a secret fail.
    static QCoro::Task<std::shared_ptr<LocalMetadataStore>> openWorker(QString path,
                                                                       const Clock &clock = SystemClock::instance());

    ~LocalMetadataStore() override;

    // Run after every successful favourites change, before the change's own result completes.
    std::function<void()> onFavoritesChanged;
    // Run once when closing starts.
    std::function<void()> onClose;

    // Gives a store opened without one its secure store.
    void setCredentialStore(std::shared_ptr<CredentialStore> secrets) { _credentials = std::move(secrets); }
    bool hasCredentialStore() const { return _credentials != nullptr; }

    bool isClosed() const { return _closed; }

    // The file that open() found unusable at the database's place and set aside before it started a new
    // database; handed out once, so that the user is told once.
    std::optional<SetAsideDatabase> takeSetAsideDatabase() { return std::exchange(_setAside, std::nullopt); }
    // The database's folder could not be written when the store opened: what is stored reads, saving
    // fails. True once, for the notice.
    bool takeReadOnlyNotice() { return std::exchange(_readOnly, false); }

    // Closes the store; every call returns the same completion. Requests after the first call fail
    // with "Database is closed".
    QCoro::Task<void> close();
    // For the end of the program, when no event loop will complete close(): closes the store if
    // nobody has, and waits here (at most `limit`) while the worker runs what it was given and closes
    // the connection, so that the process never ends in the middle of a write. Requests still waiting
    // for their secret references, and secret lookups, cannot be answered any more and fail.
    void finishNow(std::chrono::milliseconds limit);

    // Settings.
    QCoro::Task<std::optional<QString>> readAppSetting(QString key);
    QCoro::Task<void> writeAppSetting(QString key, QString value);
    QCoro::Task<void> deleteAppSetting(QString key);
    QCoro::Task<void> setOnboardingComplete();
    QCoro::Task<bool> isOnboardingComplete();

    // Playlist sources.
    // With `withoutUnreadableAddresses`, a playlist whose stored addresses refer to secrets that cannot be
    // read just now (no keyring) comes back without those addresses instead of failing the whole list.
    QCoro::Task<QList<SourceProfile>> loadProfiles(QHash<QString, SourceProfileSecret> secretsByProfileId = {},
                                                   bool withoutUnreadableAddresses = false);
    QCoro::Task<void> saveProfile(SourceProfile profile);
    QCoro::Task<void> deleteProfile(QString id);

    // Catalogue caches; the lists travel to and from the worker without being copied. The channels a
    // save has just stored are kept in hand, in the order and with the texts a read gives back, and
    // the next load of that playlist takes them instead of reading every row again; any other write
    // of channels or of a playlist in between drops them.
    QCoro::Task<QList<Channel>> loadCachedChannels(QString profileId);
    QCoro::Task<void> saveCachedChannels(QString profileId, QList<Channel> channels);
    QCoro::Task<QList<MediaItem>> loadCachedMedia(QString profileId, MediaItemType type);
    QCoro::Task<void> saveCachedMedia(QString profileId, MediaItemType type, QList<MediaItem> items);
    QCoro::Task<CatalogCacheSnapshot> loadCatalogCacheSnapshot(QString profileId, QString section);

    // Favourites.
    QCoro::Task<QSet<QString>> loadFavoriteChannelIds();
    QCoro::Task<QList<Channel>> loadFavoriteChannels();
    QCoro::Task<void> setFavoriteChannel(QString channelId, bool favorite, std::optional<Channel> channel);
    QCoro::Task<void> clearFavoriteChannels();
    QCoro::Task<QSet<QString>> loadFavoriteMediaIds();
    QCoro::Task<QList<MediaItem>> loadFavoriteMediaItems();
    QCoro::Task<void> setFavoriteMediaItem(QString mediaId, bool favorite, std::optional<MediaItem> item);
    QCoro::Task<void> clearFavoriteMedia();

    // Recents: the store always asks for the newest 24 titles and 12 channels.
    QCoro::Task<QList<MediaItem>> loadRecentMediaItems();
    QCoro::Task<void> saveRecentMediaItem(MediaItem item);
    QCoro::Task<void> clearRecentMediaItems(std::optional<QString> mediaType);
    QCoro::Task<QList<Channel>> loadRecentChannels();
    QCoro::Task<void> saveRecentChannel(Channel channel);
    QCoro::Task<void> clearRecentChannels();

    // Playback progress.
    QCoro::Task<std::optional<PlaybackProgress>> loadPlaybackProgress(QString mediaId);
    QCoro::Task<QHash<QString, PlaybackProgress>> loadPlaybackProgressBatch(QStringList mediaIds);
    QCoro::Task<std::optional<PlaybackProgress>> loadLatestEpisodeProgress(QString seriesId);
    QCoro::Task<void> savePlaybackProgress(PlaybackProgress progress);
    QCoro::Task<void> clearPlaybackProgress(QString mediaId);

    // Removes from the secure store the playlist secrets that no stored playlist holds and no stored
    // row refers to any more (after a playlist was deleted or its password changed, and at start for
    // what an interrupted run left). Without a secure store there is nothing to remove.
    QCoro::Task<void> sweepStoredSecrets();


    // Makes the worker end as if it had crashed; pending requests then fail.
    void abortWorkerForTesting();

private:
    LocalMetadataStore() = default;

    // How a request reaches the worker: in turn, after every request sent before it; in turn once the
    // secret references of what it writes exist (requests sent later still reach the worker after it);
    // straight away, ahead of requests waiting in the outbox; or in turn as the last one, after which
    // the worker stops.
    enum class Route { inTurn, prepared, direct, last };
    // Sends `operation` to be run on the worker's thread against the backend; the future completes on
    // this thread, in request order, with what the operation returns. `label` names it in the log.
    template <typename Operation>
    auto onWorker(QString label, Operation operation, Route route = Route::inTurn)
        -> QFuture<std::invoke_result_t<Operation &, SqliteMetadataBackend &>>;
    void send(MetadataRequestDraft request, Route route);
    void sendToWorker(MetadataRequestDraft request);
    QCoro::Task<> prepare(std::int64_t id);
    std::shared_ptr<const SecretTable> secretTable() const;
    QCoro::Task<> answerSecretLookup(std::int64_t requestId, QString ref);
    void flush();
    template <typename T>
    static QCoro::Task<T> awaitReply(QFuture<T> reply);
    QCoro::Task<void> afterFavoritesChange(QFuture<void> reply);
    void handleMessage(MetadataWorkerMessage message);
    void workerEnded(std::optional<StorageProblem> problem);

    std::unique_ptr<MetadataDatabaseWorker> _worker;
    struct Outgoing {
        MetadataRequestDraft request;
        bool ready = true;
    };
    std::map<std::int64_t, std::unique_ptr<MetadataReply>> _pending; // by request id
    std::map<std::int64_t, std::exception_ptr> _lookupErrors; // why a request could not read a secret
    std::deque<Outgoing> _outbox; // requests in id order, sent to the worker as soon as they are ready
    std::shared_ptr<CredentialStore> _credentials;
    std::shared_ptr<StoredSecretVault> _vault;
    std::int64_t _nextId = 0;
    bool _closed = false;
    bool _started = false;
    QPromise<void> _start;
    std::optional<QFuture<void>> _closing;
    std::optional<SetAsideDatabase> _setAside;
    bool _readOnly = false;
    struct ChannelsInHand {
        QString profileId;
        QList<Channel> channels;
    };
    std::optional<ChannelsInHand> _channelsInHand;
    // Counts the requests that may change stored channels: a save keeps its list in hand only when
    // no such request was made after it.
    std::uint64_t _channelWrites = 0;
    void dropChannelsInHand()
    {
        ++_channelWrites;
        _channelsInHand.reset();
    }
    QCoro::Task<void> keepSavedChannels(QFuture<QList<Channel>> reply, QString profileId, std::uint64_t write);
    static QCoro::Task<QList<Channel>> handOutInTurn(QFuture<void> turn, QList<Channel> channels);
};

} // namespace kestro
