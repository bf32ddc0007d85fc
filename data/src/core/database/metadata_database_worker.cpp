#include "core/database/metadata_database_worker.h"

#include "core/database/secret_reference_codec.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_metadata_backend.h"
#include "core/network/log_redaction.h"
#include "ports/errors.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <optional>
#include <utility>

namespace kestro {

Q_LOGGING_CATEGORY(lcDatabase, "kestro.database", QtInfoMsg)

namespace {

template <typename T>
const T &argument(std::vector<std::any> &arguments, std::size_t index)
{
    if (index >= arguments.size())
        throw StateError(QStringLiteral("Missing database argument"));
    return std::any_cast<const T &>(arguments[index]);
}

// Optional arguments may come as the value, as std::optional of it, or as nothing.
template <typename T>
std::optional<T> optionalArgument(std::vector<std::any> &arguments, std::size_t index)
{
    if (index >= arguments.size() || !arguments[index].has_value())
        return std::nullopt;
    if (const auto *value = std::any_cast<T>(&arguments[index]))
        return *value;
    return std::any_cast<const std::optional<T> &>(arguments[index]);
}

} // namespace

std::any dispatchMetadataRequest(SqliteMetadataBackend &backend, const QString &operation,
                                 std::vector<std::any> &arguments)
{
    auto &a = arguments;
    const QString &op = operation;
    if (op == u"close") {
        backend.close();
        return {};
    }
    if (op == u"isOnboardingComplete")
        return backend.isOnboardingComplete();
    if (op == u"setOnboardingComplete") {
        backend.setOnboardingComplete(argument<bool>(a, 0));
        return {};
    }
    if (op == u"readAppSetting")
        return backend.readAppSetting(argument<QString>(a, 0));
    if (op == u"writeAppSetting") {
        backend.writeAppSetting(argument<QString>(a, 0), argument<QString>(a, 1));
        return {};
    }
    if (op == u"deleteAppSetting") {
        backend.deleteAppSetting(argument<QString>(a, 0));
        return {};
    }
    if (op == u"loadProfiles")
        return backend.loadProfiles(
            optionalArgument<QHash<QString, SourceProfileSecret>>(a, 0).value_or(QHash<QString, SourceProfileSecret>()),
            optionalArgument<bool>(a, 1).value_or(false));
    if (op == u"saveProfile") {
        backend.saveProfile(argument<SourceProfile>(a, 0));
        return {};
    }
    if (op == u"deleteProfile") {
        backend.deleteProfile(argument<QString>(a, 0));
        return {};
    }
    if (op == u"turn") // answers nothing: a reply in order after the requests before it
        return {};
    if (op == u"loadCachedChannels")
        return backend.loadCachedChannels(argument<QString>(a, 0));
    if (op == u"saveCachedChannels") {
        argument<QList<Channel>>(a, 1); // checked; then taken over, so that sorting copies nothing
        QList<Channel> channels = std::move(*std::any_cast<QList<Channel>>(&a[1]));
        backend.saveCachedChannels(argument<QString>(a, 0), channels);
        // Saved: the list as a read would give it back, for the store to hand out in place of that read.
        return SqliteMetadataBackend::inStoredOrder(std::move(channels));
    }
    if (op == u"loadCachedMedia")
        return backend.loadCachedMedia(argument<QString>(a, 0), argument<MediaItemType>(a, 1));
    if (op == u"saveCachedMedia") {
        backend.saveCachedMedia(argument<QString>(a, 0), argument<MediaItemType>(a, 1), argument<QList<MediaItem>>(a, 2));
        return {};
    }
    if (op == u"loadCatalogCacheSnapshot")
        return backend.loadCatalogCacheSnapshot(argument<QString>(a, 0), argument<QString>(a, 1));
    if (op == u"loadFavoriteChannelIds")
        return backend.loadFavoriteChannelIds();
    if (op == u"loadFavoriteChannels")
        return backend.loadFavoriteChannels();
    if (op == u"setFavoriteChannel") {
        backend.setFavoriteChannel(argument<QString>(a, 0), argument<bool>(a, 1), optionalArgument<Channel>(a, 2));
        return {};
    }
    if (op == u"clearFavoriteChannels") {
        backend.clearFavoriteChannels();
        return {};
    }
    if (op == u"loadFavoriteMediaIds")
        return backend.loadFavoriteMediaIds();
    if (op == u"loadFavoriteMediaItems")
        return backend.loadFavoriteMediaItems();
    if (op == u"setFavoriteMediaItem") {
        backend.setFavoriteMediaItem(argument<QString>(a, 0), argument<bool>(a, 1), optionalArgument<MediaItem>(a, 2));
        return {};
    }
    if (op == u"clearFavoriteMedia") {
        backend.clearFavoriteMedia();
        return {};
    }
    if (op == u"loadRecentMediaItems")
        return backend.loadRecentMediaItems(argument<int>(a, 0));
    if (op == u"saveRecentMediaItem") {
        backend.saveRecentMediaItem(argument<MediaItem>(a, 0));
        return {};
    }
    if (op == u"clearRecentMediaItems") {
        backend.clearRecentMediaItems(optionalArgument<QString>(a, 0));
        return {};
    }
    if (op == u"loadPlaybackProgress")
        return backend.loadPlaybackProgress(argument<QString>(a, 0));
    if (op == u"loadPlaybackProgressBatch")
        return backend.loadPlaybackProgressBatch(argument<QStringList>(a, 0));
    if (op == u"loadSavedPlaybackProgress")
        return backend.loadSavedPlaybackProgress();
    if (op == u"loadLatestEpisodeProgressBatch")
        return backend.loadLatestEpisodeProgressBatch(argument<QStringList>(a, 0));
    if (op == u"loadLatestEpisodeProgress")
        return backend.loadLatestEpisodeProgress(argument<QString>(a, 0));
    if (op == u"savePlaybackProgress") {
        backend.savePlaybackProgress(argument<PlaybackProgress>(a, 0));
        return {};
    }
    if (op == u"clearPlaybackProgress") {
        backend.clearPlaybackProgress(argument<QString>(a, 0));
        return {};
    }
    if (op == u"loadRecentChannels")
        return backend.loadRecentChannels(argument<int>(a, 0));
    if (op == u"saveRecentChannel") {
        backend.saveRecentChannel(argument<Channel>(a, 0));
        return {};
    }
    if (op == u"clearRecentChannels") {
        backend.clearRecentChannels();
        return {};
    }
    if (op == u"referencedSecretRefs")
        return backend.referencedSecretRefs();
    throw StateError(QStringLiteral("Unknown database operation"));
}

QString redactedFailureText(std::exception_ptr error, const SecretTable *secrets)
{
    QString text = redactedErrorText(error);
    if (text.isEmpty())
        text = QStringLiteral("unknown failure");
    if (secrets) {
        // Longest first, so that a secret holding a shorter one goes whole.
        QStringList known = secrets->tokenByComponent.keys();
        std::sort(known.begin(), known.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &secret : std::as_const(known))
            text.replace(secret, QStringLiteral("<secret>"));
    }
    return text;
}

MetadataDatabaseWorker::MetadataDatabaseWorker(QString path, const Clock &clock, Sink sink)
    : _path(std::move(path)), _clock(clock), _sink(std::move(sink))
{
    setObjectName(QStringLiteral("metadata-database"));
}

MetadataDatabaseWorker::~MetadataDatabaseWorker()
{
    abortForTesting();
    wait();
}

void MetadataDatabaseWorker::enqueue(MetadataRequest request)
{
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(request));
    }
    _wake.notify_one();
}

void MetadataDatabaseWorker::answerSecretLookup(std::optional<QString> secret, bool failed)
{
    {
        std::lock_guard lock(_mutex);
        _lookupAnswer = LookupAnswer{std::move(secret), failed};
    }
    _wake.notify_all();
}

void MetadataDatabaseWorker::refuseSecretLookups()
{
    {
        std::lock_guard lock(_mutex);
        _lookupsRefused = true;
    }
    _wake.notify_all();
}

std::optional<QString> MetadataDatabaseWorker::lookUpSecret(std::int64_t requestId, const QString &ref)
{
    {
        std::lock_guard lock(_mutex);
        if (_lookupsRefused)
            throw StateError(QStringLiteral("A stored secret could not be read"));
        _lookupAnswer.reset();
    }
    _sink({MetadataWorkerMessage::Kind::SecretLookup, requestId, true, ref, std::nullopt});
    std::unique_lock lock(_mutex);
    _wake.wait(lock, [this] { return _aborted || _lookupsRefused || _lookupAnswer.has_value(); });
    if (_aborted || !_lookupAnswer || _lookupAnswer->failed)
        throw StateError(QStringLiteral("A stored secret could not be read"));
    std::optional<QString> secret = std::move(_lookupAnswer->secret);
    _lookupAnswer.reset();
    return secret;
}

void MetadataDatabaseWorker::abortForTesting()
{
    {
        std::lock_guard lock(_mutex);
        _aborted = true;
    }
    _wake.notify_all();
}

bool MetadataDatabaseWorker::takeNext(MetadataRequest &request)
{
    std::unique_lock lock(_mutex);
    _wake.wait(lock, [this] { return _aborted || !_queue.empty(); });
    if (_aborted)
        return false;
    request = std::move(_queue.front());
    _queue.pop_front();
    return true;
}

void MetadataDatabaseWorker::run()
{
    std::optional<SqliteMetadataBackend> backend;
    try {
        backend.emplace(SqliteMetadataBackend::openPath(_path, _clock));
    } catch (...) {
        qCWarning(lcDatabase).noquote() << "the metadata database could not be opened:"
                                        << redactedFailureText(std::current_exception(), nullptr);
        _sink({MetadataWorkerMessage::Kind::Ended, 0, false, {}, storageProblemOf(std::current_exception())});
        return;
    }
    std::int64_t running = 0; // the request being run: a lookup belongs to it
    backend->secrets().setResolver([this, &running](const QString &ref) { return lookUpSecret(running, ref); });
    _sink({MetadataWorkerMessage::Kind::Ready, 0, true, {}, std::nullopt});

    MetadataRequest request;
    std::shared_ptr<const SecretTable> secrets; // the table the backend holds now
    while (takeNext(request)) {
        MetadataWorkerMessage reply{MetadataWorkerMessage::Kind::Reply, request.id, false, {}, std::nullopt};
        try {
            running = request.id;
            if (request.secrets)
                secrets = request.secrets;
            backend->secrets().setTable(std::move(request.secrets));
            reply.result = dispatchMetadataRequest(*backend, request.operation, request.arguments);
            reply.ok = true;
        } catch (...) {
            // The store answers every failure with one fixed text and what it says about the disk; the
            // cause goes to the log, without an address or a secret in it.
            qCWarning(lcDatabase).noquote() << "database operation" << request.operation << "failed:"
                                            << redactedFailureText(std::current_exception(), secrets.get());
            reply.problem = storageProblemOf(std::current_exception());
        }
        // Release the request's arguments (a whole catalogue, maybe) before replying.
        request.arguments.clear();
        _sink(std::move(reply));
        if (request.operation == u"close")
            break;
    }
    _sink({MetadataWorkerMessage::Kind::Ended, 0, false, {}, std::nullopt});
}

} // namespace kestro
