#include "core/database/local_metadata_store.h"

#include "core/concurrency/background_task.h"
#include "core/database/database_location.h"
#include "core/database/metadata_database_worker.h"
#include "ports/errors.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace kestro {

namespace {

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

} // namespace

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::open()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = co_await windowsDatabasePath(documents);
    co_return co_await openWorker(path);
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::openWorker(QString path, const Clock &clock)
{
    std::shared_ptr<LocalMetadataStore> store(new LocalMetadataStore());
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
        if (!_closed) {
            _closed = true;
            _worker->enqueue({_nextId++, QStringLiteral("close"), {}});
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
        if (message.ok)
            promise.addResult(std::move(message.result));
        else
            promise.setException(stateError("Database operation failed"));
        promise.finish();
        return;
    }
    case MetadataWorkerMessage::Kind::Ended:
        workerEnded();
        return;
    }
}

void LocalMetadataStore::workerEnded()
{
    if (!_started) {
        _started = true;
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

QFuture<std::any> LocalMetadataStore::enqueue(QString operation, std::vector<std::any> arguments, bool ready)
{
    if (_closed)
        return failedFuture("Database is closed");
    const std::int64_t id = _nextId++;
    QPromise<std::any> promise;
    promise.start();
    QFuture<std::any> future = promise.future();
    _pending.emplace(id, std::move(promise));
    _outbox.push_back({{id, std::move(operation), std::move(arguments)}, ready});
    flush();
    return future;
}

QFuture<std::any> LocalMetadataStore::_callWithSecrets(QString operation, std::vector<std::any> arguments,
                                                       QString profileId)
{
    if (_closed || !_secretSource)
        return _call(std::move(operation), std::move(arguments));
    QFuture<std::any> future = enqueue(std::move(operation), std::move(arguments), false);
    fillSecrets(_outbox.back().request.id, std::move(profileId));
    return future;
}

QCoro::Task<> LocalMetadataStore::fillSecrets(std::int64_t id, QString profileId)
{
    QPointer<LocalMetadataStore> self(this);
    SourceProfileSecret secret;
    std::exception_ptr error;
    try {
        secret = co_await _secretSource(profileId);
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
        outgoing->request.arguments.emplace_back(std::move(secret));
        outgoing->ready = true;
    }
    flush();
}

void LocalMetadataStore::flush()
{
    while (!_outbox.empty() && _outbox.front().ready) {
        MetadataRequestDraft request = std::move(_outbox.front().request);
        _outbox.pop_front();
        if (_pending.count(request.id))
            _worker->enqueue({request.id, std::move(request.operation), std::move(request.arguments)});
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

QCoro::Task<void> LocalMetadataStore::favoritesCall(QString operation, std::vector<std::any> arguments)
{
    QPointer<LocalMetadataStore> self(this);
    co_await typedCall<void>(std::move(operation), std::move(arguments));
    if (self && self->onFavoritesChanged)
        self->onFavoritesChanged();
}

QCoro::Task<std::any> LocalMetadataStore::request(QString operation, std::vector<std::any> arguments)
{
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
    try {
        co_await closing;
    } catch (const StateError &) {
        // Closing ends the store whether or not the worker could close the connection cleanly.
    }
}

// --- Operations -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> LocalMetadataStore::readAppSetting(QString key)
{
    return typedCall<std::optional<QString>>(QStringLiteral("readAppSetting"), {std::move(key)});
}

QCoro::Task<void> LocalMetadataStore::writeAppSetting(QString key, QString value)
{
    return typedCall<void>(QStringLiteral("writeAppSetting"), {std::move(key), std::move(value)});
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

QCoro::Task<QList<SourceProfile>> LocalMetadataStore::loadProfiles(QHash<QString, SourceProfileSecret> secretsByProfileId)
{
    return typedCall<QList<SourceProfile>>(QStringLiteral("loadProfiles"), {std::move(secretsByProfileId)});
}

QCoro::Task<void> LocalMetadataStore::saveProfile(SourceProfile profile)
{
    return typedCall<void>(QStringLiteral("saveProfile"), {std::move(profile)});
}

QCoro::Task<void> LocalMetadataStore::deleteProfile(QString id)
{
    return typedCall<void>(QStringLiteral("deleteProfile"), {std::move(id)});
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadCachedChannels(QString profileId)
{
    return typedResult<QList<Channel>>(
        _callWithSecrets(QStringLiteral("loadCachedChannels"), {profileId}, profileId));
}

QCoro::Task<void> LocalMetadataStore::saveCachedChannels(QString profileId, QList<Channel> channels)
{
    return typedResult<void>(
        _callWithSecrets(QStringLiteral("saveCachedChannels"), {profileId, std::move(channels)}, profileId));
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadCachedMedia(QString profileId, MediaItemType type)
{
    return typedResult<QList<MediaItem>>(
        _callWithSecrets(QStringLiteral("loadCachedMedia"), {profileId, type}, profileId));
}

QCoro::Task<void> LocalMetadataStore::saveCachedMedia(QString profileId, MediaItemType type, QList<MediaItem> items)
{
    return typedResult<void>(
        _callWithSecrets(QStringLiteral("saveCachedMedia"), {profileId, type, std::move(items)}, profileId));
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
    return favoritesCall(QStringLiteral("setFavoriteChannel"), {std::move(channelId), favorite, std::move(channel)});
}

QCoro::Task<void> LocalMetadataStore::clearFavoriteChannels()
{
    return favoritesCall(QStringLiteral("clearFavoriteChannels"), {});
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
    return favoritesCall(QStringLiteral("setFavoriteMediaItem"), {std::move(mediaId), favorite, std::move(item)});
}

QCoro::Task<void> LocalMetadataStore::clearFavoriteMedia()
{
    return favoritesCall(QStringLiteral("clearFavoriteMedia"), {});
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadRecentMediaItems()
{
    return typedCall<QList<MediaItem>>(QStringLiteral("loadRecentMediaItems"), {24});
}

QCoro::Task<void> LocalMetadataStore::saveRecentMediaItem(MediaItem item)
{
    return typedCall<void>(QStringLiteral("saveRecentMediaItem"), {std::move(item)});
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
    return typedCall<void>(QStringLiteral("saveRecentChannel"), {std::move(channel)});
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
