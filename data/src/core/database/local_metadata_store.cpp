#include "core/database/local_metadata_store.h"

#include "core/concurrency/background_task.h"
#include "core/database/database_location.h"
#include "core/database/metadata_database_worker.h"
#include "core/database/stored_secret_vault.h"
#include "ports/errors.h"
#include "core/async/detach.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(metadataStoreLog, "kestro.store.metadata")

// Sweeps, holding the store until it is done.
QCoro::Task<> sweepInBackground(std::shared_ptr<LocalMetadataStore> store)
{
    QCoro::Task<void> sweeping = store->sweepStoredSecrets();
    co_await std::move(sweeping);
}

std::exception_ptr stateError(const char *text)
{
    return std::make_exception_ptr(StateError(QString::fromLatin1(text)));
}

QFuture<std::any> failedFuture(const char *text)
{
    QPromise<std::any> promise;
    promise.start();
    promise.setException(stateError(text));
    promise.finish();
    return promise.future();
}

struct PreparedLocation {
    QString path;
    std::optional<SetAsideDatabase> setAside;
    bool readOnly = false;
};

// Not a coroutine itself: GCC 12 destroys a coroutine parameter that a lambda in its body captured.
QCoro::Task<PreparedLocation> prepareLocation(QString documents)
{
    return runInBackground([folder = std::move(documents)] {
        PreparedLocation prepared;
        prepared.path = prepareDatabaseLocation(folder, nullptr, &prepared.setAside, &prepared.readOnly);
        return prepared;
    });
}

} // namespace

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::open(std::shared_ptr<CredentialStore> secrets)
{
    return openIn(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), std::move(secrets));
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::openIn(QString documents,
                                                                            std::shared_ptr<CredentialStore> secrets)
{
    QCoro::Task<PreparedLocation> preparing = prepareLocation(std::move(documents));
    const PreparedLocation prepared = co_await std::move(preparing);
    QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening = openWorker(prepared.path, std::move(secrets));
    std::shared_ptr<LocalMetadataStore> store = co_await std::move(opening);
    store->_setAside = prepared.setAside;
    store->_readOnly = prepared.readOnly;
    // What an earlier run left in the secure store goes while the program starts; what fails is tried
    // again at the next start or delete.
    detach(sweepInBackground(store), metadataStoreLog, "removing stored secrets no row refers to");
    co_return store;
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::openWorker(QString path, const Clock &clock)
{
    return openWorker(std::move(path), nullptr, clock);
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::openWorker(QString path,
                                                                               std::shared_ptr<CredentialStore> secrets,
                                                                               const Clock &clock)
{
    std::shared_ptr<LocalMetadataStore> store(new LocalMetadataStore());
    store->_credentials = std::move(secrets);
    store->_vault = StoredSecretVault::forDatabase(path);
    store->_start.start();
    QFuture<void> started = store->_start.future();
    QPointer<LocalMetadataStore> receiver(store.get());
    // The worker hands every message to this thread through the event loop, in the order sent.
    store->_worker = std::make_unique<MetadataDatabaseWorker>(path, clock, [receiver](MetadataWorkerMessage message) {
        QMetaObject::invokeMethod(
            receiver.data(),
            [receiver, message = std::move(message)]() mutable {
                if (receiver)
                    receiver->handleMessage(std::move(message));
            },
            Qt::QueuedConnection);
    });
    store->_worker->start();
    co_await started; // throws "Database worker could not start"
    co_return store;
}

LocalMetadataStore::~LocalMetadataStore()
{
    if (_worker) {
        // Nobody will answer a secret lookup any more.
        _worker->refuseSecretLookups();
        if (!_closed) {
            _closed = true;
            _worker->enqueue({_nextId++, QStringLiteral("close"), {}, nullptr});
        }
        _worker->wait();
    }
    // Nobody can answer these any more.
    for (auto &[id, promise] : _pending) {
        promise.setException(stateError("Database worker stopped"));
        promise.finish();
    }
}

void LocalMetadataStore::handleMessage(MetadataWorkerMessage message)
{
    switch (message.kind) {
    case MetadataWorkerMessage::Kind::Ready:
        _started = true;
        _start.finish();
        return;
    case MetadataWorkerMessage::Kind::Reply: {
        const auto found = _pending.find(message.id);
        if (found == _pending.end())
            return;
        QPromise<std::any> promise = std::move(found->second);
        _pending.erase(found);
        const auto lookupError = _lookupErrors.find(message.id);
        if (message.ok) {
            promise.addResult(std::move(message.result));
        } else if (lookupError != _lookupErrors.end()) {
            // The secure store's own error, as the request could not read a secret it needed.
            promise.setException(lookupError->second);
        } else if (message.problem) {
            promise.setException(std::make_exception_ptr(
                StorageError(QStringLiteral("Database operation failed"), *message.problem)));
        } else {
            promise.setException(stateError("Database operation failed"));
        }
        if (lookupError != _lookupErrors.end())
            _lookupErrors.erase(lookupError);
        promise.finish();
        return;
    }
    case MetadataWorkerMessage::Kind::Ended:
        workerEnded(message.problem);
        return;
    case MetadataWorkerMessage::Kind::SecretLookup:
        answerSecretLookup(message.id, std::any_cast<QString>(message.result));
        return;
    }
}

void LocalMetadataStore::workerEnded(std::optional<StorageProblem> problem)
{
    if (!_started) {
        _started = true;
        if (problem)
            _start.setException(std::make_exception_ptr(
                StorageError(QStringLiteral("Database worker could not start"), *problem)));
        else
            _start.setException(stateError("Database worker could not start"));
        _start.finish();
    }
    auto pending = std::move(_pending);
    _pending.clear();
    _closed = true;
    for (auto &[id, promise] : pending) {
        promise.setException(stateError("Database worker stopped"));
        promise.finish();
    }
}

QFuture<std::any> LocalMetadataStore::_call(QString operation, std::vector<std::any> arguments)
{
    return enqueue(std::move(operation), std::move(arguments), true);
}

QFuture<std::any> LocalMetadataStore::expectReply(std::int64_t id)
{
    QPromise<std::any> promise;
    promise.start();
    QFuture<std::any> future = promise.future();
    _pending.emplace(id, std::move(promise));
    return future;
}

QFuture<std::any> LocalMetadataStore::enqueue(QString operation, std::vector<std::any> arguments, bool ready)
{
    if (_closed)
        return failedFuture("Database is closed");
    const std::int64_t id = _nextId++;
    QFuture<std::any> future = expectReply(id);
    _outbox.push_back({{id, std::move(operation), std::move(arguments)}, ready});
    flush();
    return future;
}

QFuture<std::any> LocalMetadataStore::_callPrepared(QString operation, std::vector<std::any> arguments)
{
    if (_closed)
        return _call(std::move(operation), std::move(arguments));
    QFuture<std::any> future = enqueue(std::move(operation), std::move(arguments), false);
    prepare(_outbox.back().request.id);
    return future;
}

std::shared_ptr<const SecretTable> LocalMetadataStore::secretTable() const
{
    return _vault ? _vault->table() : nullptr;
}

QCoro::Task<> LocalMetadataStore::prepare(std::int64_t id)
{
    QPointer<LocalMetadataStore> self(this);
    const std::shared_ptr<StoredSecretVault> vault = _vault;
    std::exception_ptr error;
    try {
        if (!vault)
            throw StateError(QStringLiteral("Database is closed"));
        // The stored playlists are read ahead of the waiting requests, or this one would wait for itself.
        std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles = [self]() {
            if (!self)
                throw StateError(QStringLiteral("Database is closed"));
            return typedResult<QList<SourceProfile>>(self->_direct(QStringLiteral("loadProfiles"), {}));
        };
        QCoro::Task<void> preparing = vault->prepareForWrite(_credentials, std::move(loadProfiles));
        co_await std::move(preparing);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    auto outgoing = std::find_if(_outbox.begin(), _outbox.end(),
                                 [id](const Outgoing &o) { return o.request.id == id; });
    if (outgoing == _outbox.end())
        co_return;
    if (error) {
        _outbox.erase(outgoing);
        const auto found = _pending.find(id);
        if (found != _pending.end()) {
            QPromise<std::any> promise = std::move(found->second);
            _pending.erase(found);
            promise.setException(error);
            promise.finish();
        }
    } else {
        outgoing->ready = true;
    }
    flush();
}

QFuture<std::any> LocalMetadataStore::_direct(QString operation, std::vector<std::any> arguments)
{
    if (_closed)
        return failedFuture("Database is closed");
    const std::int64_t id = _nextId++;
    QFuture<std::any> future = expectReply(id);
    _worker->enqueue({id, std::move(operation), std::move(arguments), secretTable()});
    return future;
}

QCoro::Task<> LocalMetadataStore::answerSecretLookup(std::int64_t requestId, QString ref)
{
    QPointer<LocalMetadataStore> self(this);
    const std::shared_ptr<StoredSecretVault> vault = _vault;
    std::optional<QString> secret;
    bool failed = false;
    try {
        if (!vault)
            throw StateError(QStringLiteral("Database is closed"));
        QCoro::Task<std::optional<QString>> resolving = vault->resolve(_credentials, ref);
        secret = co_await std::move(resolving);
    } catch (...) {
        failed = true; // the request that met the reference fails with this error
        if (self)
            self->_lookupErrors[requestId] = std::current_exception();
    }
    if (self && self->_worker)
        self->_worker->answerSecretLookup(std::move(secret), failed);
}

void LocalMetadataStore::flush()
{
    while (!_outbox.empty() && _outbox.front().ready) {
        MetadataRequestDraft request = std::move(_outbox.front().request);
        _outbox.pop_front();
        if (_pending.count(request.id))
            _worker->enqueue({request.id, std::move(request.operation), std::move(request.arguments), secretTable()});
    }
}

template <typename T>
QCoro::Task<T> LocalMetadataStore::typedCall(QString operation, std::vector<std::any> arguments)
{
    return typedResult<T>(_call(std::move(operation), std::move(arguments)));
}

template <typename T>
QCoro::Task<T> LocalMetadataStore::typedResult(QFuture<std::any> reply)
{
    std::any result = co_await reply;
    if constexpr (!std::is_void_v<T>) {
        T *value = std::any_cast<T>(&result);
        if (!value)
            throw StateError(QString::fromLatin1("Database operation failed"));
        co_return std::move(*value);
    }
}

QCoro::Task<void> LocalMetadataStore::favoritesCall(QString operation, std::vector<std::any> arguments, bool prepared)
{
    QPointer<LocalMetadataStore> self(this);
    QFuture<std::any> reply = prepared ? _callPrepared(std::move(operation), std::move(arguments))
                                       : _call(std::move(operation), std::move(arguments));
    co_await typedResult<void>(std::move(reply));
    if (self && self->onFavoritesChanged)
        self->onFavoritesChanged();
}

QCoro::Task<void> LocalMetadataStore::sweepStoredSecrets()
{
    const std::shared_ptr<StoredSecretVault> vault = _vault;
    if (!vault || !_credentials || _closed)
        co_return;
    QPointer<LocalMetadataStore> self(this);
    // Both read in the order of the requests: after every write sent before the sweep.
    std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles = [self]() {
        if (!self)
            throw StateError(QStringLiteral("Database is closed"));
        return typedResult<QList<SourceProfile>>(self->_call(QStringLiteral("loadProfiles"), {}));
    };
    std::function<QCoro::Task<QSet<QString>>()> scanReferences = [self]() {
        if (!self)
            throw StateError(QStringLiteral("Database is closed"));
        return typedResult<QSet<QString>>(self->_call(QStringLiteral("referencedSecretRefs"), {}));
    };
    QCoro::Task<void> sweeping = vault->sweep(_credentials, std::move(loadProfiles), std::move(scanReferences));
    co_await std::move(sweeping);
}

QCoro::Task<std::any> LocalMetadataStore::request(QString operation, std::vector<std::any> arguments)
{
    dropChannelsInHand(); // whatever the operation writes
    QFuture<std::any> reply = _call(std::move(operation), std::move(arguments));
    co_return co_await reply;
}

void LocalMetadataStore::abortWorkerForTesting()
{
    if (_worker)
        _worker->abortForTesting();
}

QCoro::Task<void> LocalMetadataStore::close()
{
    dropChannelsInHand();
    if (!_closing) {
        if (_closed) {
            // The worker already stopped: closing completes at once.
            QPromise<std::any> done;
            done.start();
            done.addResult(std::any());
            done.finish();
            _closing = done.future();
        } else {
            if (onClose)
                onClose();
            _closing = _call(QString::fromLatin1("close"), {});
            _closed = true;
        }
    }
    QFuture<std::any> closing = *_closing;
    QPointer<LocalMetadataStore> self(this);
    try {
        co_await closing;
    } catch (const StateError &) {
        // Closing ends the store whether or not the worker could close the connection cleanly.
    }
    // What the store knew of the playlist secrets goes with it: a store opened later learns afresh.
    if (self)
        self->_vault.reset();
}

void LocalMetadataStore::finishNow(std::chrono::milliseconds limit)
{
    if (!_worker || _worker->isFinished())
        return;
    // This thread waits: nobody can look a secret up for the worker any more.
    _worker->refuseSecretLookups();
    // What is ready goes to the worker in order (the close among it, when close() was called); what
    // waits for its secret references stays unsent.
    for (Outgoing &outgoing : _outbox) {
        if (outgoing.ready && _pending.count(outgoing.request.id))
            _worker->enqueue({outgoing.request.id, std::move(outgoing.request.operation),
                              std::move(outgoing.request.arguments), secretTable()});
    }
    _outbox.clear();
    // A close after everything; the worker stops at the first one it meets.
    _closed = true;
    _worker->enqueue({_nextId++, QStringLiteral("close"), {}, nullptr});
    _worker->wait(QDeadlineTimer(limit));
}

// --- Operations -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> LocalMetadataStore::readAppSetting(QString key)
{
    return typedCall<std::optional<QString>>(QStringLiteral("readAppSetting"), {std::move(key)});
}

QCoro::Task<void> LocalMetadataStore::writeAppSetting(QString key, QString value)
{
    // Only a value that holds an address can hold a playlist's secrets.
    if (!value.contains(QLatin1String("://")))
        return typedCall<void>(QStringLiteral("writeAppSetting"), {std::move(key), std::move(value)});
    return typedResult<void>(_callPrepared(QStringLiteral("writeAppSetting"), {std::move(key), std::move(value)}));
}

QCoro::Task<void> LocalMetadataStore::deleteAppSetting(QString key)
{
    return typedCall<void>(QStringLiteral("deleteAppSetting"), {std::move(key)});
}

QCoro::Task<void> LocalMetadataStore::setOnboardingComplete()
{
    return typedCall<void>(QStringLiteral("setOnboardingComplete"), {true});
}

QCoro::Task<bool> LocalMetadataStore::isOnboardingComplete()
{
    return typedCall<bool>(QStringLiteral("isOnboardingComplete"), {});
}

QCoro::Task<QList<SourceProfile>> LocalMetadataStore::loadProfiles(QHash<QString, SourceProfileSecret> secretsByProfileId,
                                                                   bool withoutUnreadableAddresses)
{
    for (const SourceProfileSecret &secret : std::as_const(secretsByProfileId)) {
        if (_vault)
            _vault->learn(secret);
    }
    return typedCall<QList<SourceProfile>>(QStringLiteral("loadProfiles"),
                                           {std::move(secretsByProfileId), withoutUnreadableAddresses});
}

QCoro::Task<void> LocalMetadataStore::saveProfile(SourceProfile profile)
{
    if (_vault)
        _vault->learn(profileSecretValues(profile));
    return typedResult<void>(_callPrepared(QStringLiteral("saveProfile"), {std::move(profile)}));
}

QCoro::Task<void> LocalMetadataStore::deleteProfile(QString id)
{
    dropChannelsInHand();
    return typedCall<void>(QStringLiteral("deleteProfile"), {std::move(id)});
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadCachedChannels(QString profileId)
{
    if (_channelsInHand && !_closed && _channelsInHand->profileId == profileId) {
        // Handed out once: the store keeps no second copy of a catalogue. The reply still comes in
        // its turn, after those of the requests sent before.
        QList<Channel> channels = std::move(_channelsInHand->channels);
        _channelsInHand.reset();
        return handOutInTurn(_call(QStringLiteral("turn"), {}), std::move(channels));
    }
    return typedResult<QList<Channel>>(
        _call(QStringLiteral("loadCachedChannels"), {std::move(profileId)}));
}

QCoro::Task<void> LocalMetadataStore::saveCachedChannels(QString profileId, QList<Channel> channels)
{
    dropChannelsInHand();
    QFuture<std::any> reply =
        _callPrepared(QStringLiteral("saveCachedChannels"), {profileId, std::move(channels)});
    return keepSavedChannels(std::move(reply), std::move(profileId), _channelWrites);
}

QCoro::Task<QList<Channel>> LocalMetadataStore::handOutInTurn(QFuture<std::any> turn, QList<Channel> channels)
{
    co_await typedResult<void>(std::move(turn));
    co_return channels;
}

QCoro::Task<void> LocalMetadataStore::keepSavedChannels(QFuture<std::any> reply, QString profileId,
                                                        std::uint64_t write)
{
    QPointer<LocalMetadataStore> self(this);
    QList<Channel> stored = co_await typedResult<QList<Channel>>(std::move(reply));
    if (self && !self->_closed && self->_channelWrites == write)
        self->_channelsInHand = ChannelsInHand{std::move(profileId), std::move(stored)};
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadCachedMedia(QString profileId, MediaItemType type)
{
    return typedResult<QList<MediaItem>>(
        _call(QStringLiteral("loadCachedMedia"), {std::move(profileId), type}));
}

QCoro::Task<void> LocalMetadataStore::saveCachedMedia(QString profileId, MediaItemType type, QList<MediaItem> items)
{
    return typedResult<void>(
        _callPrepared(QStringLiteral("saveCachedMedia"), {std::move(profileId), type, std::move(items)}));
}

QCoro::Task<CatalogCacheSnapshot> LocalMetadataStore::loadCatalogCacheSnapshot(QString profileId, QString section)
{
    return typedCall<CatalogCacheSnapshot>(QStringLiteral("loadCatalogCacheSnapshot"),
                                           {std::move(profileId), std::move(section)});
}

QCoro::Task<QSet<QString>> LocalMetadataStore::loadFavoriteChannelIds()
{
    return typedCall<QSet<QString>>(QStringLiteral("loadFavoriteChannelIds"), {});
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadFavoriteChannels()
{
    return typedCall<QList<Channel>>(QStringLiteral("loadFavoriteChannels"), {});
}

QCoro::Task<void> LocalMetadataStore::setFavoriteChannel(QString channelId, bool favorite, std::optional<Channel> channel)
{
    const bool prepared = favorite && channel.has_value();
    return favoritesCall(QStringLiteral("setFavoriteChannel"), {std::move(channelId), favorite, std::move(channel)},
                         prepared);
}

QCoro::Task<void> LocalMetadataStore::clearFavoriteChannels()
{
    return favoritesCall(QStringLiteral("clearFavoriteChannels"), {}, false);
}

QCoro::Task<QSet<QString>> LocalMetadataStore::loadFavoriteMediaIds()
{
    return typedCall<QSet<QString>>(QStringLiteral("loadFavoriteMediaIds"), {});
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadFavoriteMediaItems()
{
    return typedCall<QList<MediaItem>>(QStringLiteral("loadFavoriteMediaItems"), {});
}

QCoro::Task<void> LocalMetadataStore::setFavoriteMediaItem(QString mediaId, bool favorite, std::optional<MediaItem> item)
{
    const bool prepared = favorite && item.has_value();
    return favoritesCall(QStringLiteral("setFavoriteMediaItem"), {std::move(mediaId), favorite, std::move(item)},
                         prepared);
}

QCoro::Task<void> LocalMetadataStore::clearFavoriteMedia()
{
    return favoritesCall(QStringLiteral("clearFavoriteMedia"), {}, false);
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadRecentMediaItems()
{
    return typedCall<QList<MediaItem>>(QStringLiteral("loadRecentMediaItems"), {24});
}

QCoro::Task<void> LocalMetadataStore::saveRecentMediaItem(MediaItem item)
{
    return typedResult<void>(_callPrepared(QStringLiteral("saveRecentMediaItem"), {std::move(item)}));
}

QCoro::Task<void> LocalMetadataStore::clearRecentMediaItems(std::optional<QString> mediaType)
{
    return typedCall<void>(QStringLiteral("clearRecentMediaItems"), {std::move(mediaType)});
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadRecentChannels()
{
    return typedCall<QList<Channel>>(QStringLiteral("loadRecentChannels"), {12});
}

QCoro::Task<void> LocalMetadataStore::saveRecentChannel(Channel channel)
{
    return typedResult<void>(_callPrepared(QStringLiteral("saveRecentChannel"), {std::move(channel)}));
}

QCoro::Task<void> LocalMetadataStore::clearRecentChannels()
{
    return typedCall<void>(QStringLiteral("clearRecentChannels"), {});
}

QCoro::Task<std::optional<PlaybackProgress>> LocalMetadataStore::loadPlaybackProgress(QString mediaId)
{
    return typedCall<std::optional<PlaybackProgress>>(QStringLiteral("loadPlaybackProgress"), {std::move(mediaId)});
}

QCoro::Task<QHash<QString, PlaybackProgress>> LocalMetadataStore::loadPlaybackProgressBatch(QStringList mediaIds)
{
    if (mediaIds.isEmpty() && !_closed)
        co_return QHash<QString, PlaybackProgress>();
    // No braced argument list inside a coroutine: GCC 12 miscompiles initializer lists there.
    std::vector<std::any> arguments;
    arguments.emplace_back(std::move(mediaIds));
    co_return co_await typedCall<QHash<QString, PlaybackProgress>>(QString::fromLatin1("loadPlaybackProgressBatch"),
                                                                   std::move(arguments));
}

QCoro::Task<std::optional<PlaybackProgress>> LocalMetadataStore::loadLatestEpisodeProgress(QString seriesId)
{
    return typedCall<std::optional<PlaybackProgress>>(QStringLiteral("loadLatestEpisodeProgress"),
                                                      {std::move(seriesId)});
}

QCoro::Task<void> LocalMetadataStore::savePlaybackProgress(PlaybackProgress progress)
{
    return typedCall<void>(QStringLiteral("savePlaybackProgress"), {std::move(progress)});
}

QCoro::Task<void> LocalMetadataStore::clearPlaybackProgress(QString mediaId)
{
    return typedCall<void>(QStringLiteral("clearPlaybackProgress"), {std::move(mediaId)});
}

} // namespace kestro
