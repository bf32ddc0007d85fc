/*
 * Runs metadata database requests on one thread and reports what happens through a sink callback.
 * Other threads put requests in a queue; the run loop opens the backend, announces Ready, then
 * takes one request at a time and sends a Reply for it. While an operation runs it may need a
 * stored secret: the thread then sends a SecretLookup and sleeps until an answer, a refusal or an
 * abort arrives. One mutex guards the queue, the flags and the answer, and one condition variable
 * serves both waits.
 */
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

QString redactedFailureText(std::exception_ptr error, const SecretTable *secrets)
{
    QString text = redactedErrorText(error);
    if (text.isEmpty())
        text = QStringLiteral("unknown failure");
    if (secrets) {
        // Longest first, so that a secret holding a shorter one goes whole.
        QStringList known = secrets->tokenByComponent.keys();
        // With secrets "abcd" and "ab", replacing "ab" first would turn "abcd" into "<secret>cd"
        // and leave its tail in the log.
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

// The thread uses this object's members, so it must have ended before they are destroyed. Requests
// still queued are dropped; one already running is waited for.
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
        // Stays set for the life of the worker. It also ends a lookup that is already waiting, but
        // an answer stored before the waiter wakes is still used.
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
        // Cleared before the question goes out, since a leftover answer would end the wait at once
        // with the wrong secret. An answer that comes before the wait starts is not lost, because
        // the wait checks its condition first.
        _lookupAnswer.reset();
    }
    // Called without the lock, because a sink that answered directly would otherwise block on the
    // same mutex.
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

// Blocks until there is work. An abort wins over a queue that still holds requests.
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
    // Local to this function, so the backend is created, used and destroyed on the worker thread.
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
            // Copied before the move below empties the pointer. A request without a table leaves
            // the earlier one here, so its failure text is still redacted.
            if (request.secrets)
                secrets = request.secrets;
            backend->secrets().setTable(std::move(request.secrets));
            request.run(*backend);
            reply.ok = true;
        } catch (...) {
            // The store answers every failure with one fixed text and what it says about the disk; the
            // cause goes to the log, without an address or a secret in it.
            qCWarning(lcDatabase).noquote() << "database operation" << request.operation << "failed:"
                                            << redactedFailureText(std::current_exception(), secrets.get());
            reply.problem = storageProblemOf(std::current_exception());
        }
        // Release the request's arguments (a whole catalogue, maybe) before replying.
        request.run = nullptr;
        _sink(std::move(reply));
        // Checked after a failure too, so the worker stops even when the last operation threw.
        if (request.last)
            break;
    }
    _sink({MetadataWorkerMessage::Kind::Ended, 0, false, {}, std::nullopt});
}

} // namespace kestro
