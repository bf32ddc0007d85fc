#pragma once

#include "ports/errors.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>

namespace kestro {

class Clock;
class SqliteMetadataBackend;
struct SecretTable;

// One request to the metadata database: its id, what the log calls it, and the operation itself, run on
// the worker's thread against the backend. The operation holds its arguments (moved, never deep-copied,
// between the threads) and keeps its result where the sender reads it once the reply has come.
struct MetadataRequest {
    std::int64_t id = 0;
    QString operation;
    std::function<void(SqliteMetadataBackend &)> run;
    // The store's playlist secrets as the request was sent (none: those of the previous request).
    std::shared_ptr<const SecretTable> secrets;
    // The worker stops after this request (the one that closes the connection).
    bool last = false;
};

// What the worker tells its store; delivered on the store's thread, in the order sent.
struct MetadataWorkerMessage {
    // SecretLookup: request `id` waits for the secret behind `reference`; answer with answerSecretLookup.
    // A Reply that is `ok` means that the request's operation ran and kept its result.
    enum class Kind { Ready, Reply, Ended, SecretLookup };
    Kind kind = Kind::Reply;
    std::int64_t id = 0;
    bool ok = false;
    QString reference;
    // A failed Reply, or an Ended before Ready: what the failure says about the disk, when it says something.
    std::optional<StorageProblem> problem;
};

// The thread named "metadata-database" that alone owns the SQLite connection. It opens the database,
// then runs the requests strictly one at a time in arrival order and replies to each before taking
// the next; after the request marked `last` it stops.
class MetadataDatabaseWorker final : public QThread {
public:
    using Sink = std::function<void(MetadataWorkerMessage)>;

    // `sink` is called on the worker thread; it must hand the message to the store's thread.
    MetadataDatabaseWorker(QString path, const Clock &clock, Sink sink);
    ~MetadataDatabaseWorker() override;

    void enqueue(MetadataRequest request);
    // The answer to the pending SecretLookup: the secret, none when the secure store does not hold it,
    // or `failed` when it could not be asked.
    void answerSecretLookup(std::optional<QString> secret, bool failed);
    // From now on every lookup fails at once (the store is going away).
    void refuseSecretLookups();
    // Makes the worker end at once without answering what is queued, as a crashed worker would.
    void abortForTesting();

protected:
    void run() override;

private:
    bool takeNext(MetadataRequest &request);
    // Blocks the worker until the store answers; throws when the lookup failed or the worker ends.
    std::optional<QString> lookUpSecret(std::int64_t requestId, const QString &ref);

    QString _path;
    const Clock &_clock;
    Sink _sink;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<MetadataRequest> _queue;
    bool _aborted = false;
    struct LookupAnswer {
        std::optional<QString> secret;
        bool failed = false;
    };
    std::optional<LookupAnswer> _lookupAnswer;
    bool _lookupsRefused = false;
};

// The text of a failed request's error as the log may show it: every address redacted and every
// known secret of `secrets` (may be null) replaced.
QString redactedFailureText(std::exception_ptr error, const SecretTable *secrets);

} // namespace kestro
