/*
 * Turns each store operation into a request that runs against SqliteMetadataBackend on a worker
 * thread, and gives the caller a task that completes on the store's own thread. onWorker numbers
 * the request, files its reply in _pending under that number and passes it to send, which normally
 * queues it in _outbox. flush empties that queue strictly from the front, so a write still waiting
 * for its secret references holds back whatever was requested after it. The worker's messages come
 * back through handleMessage, which finds the reply by its number. Once _closed is set, onWorker
 * refuses new requests with "Database is closed".
 */
#include "core/database/local_metadata_store.h"

#include "core/concurrency/background_task.h"
#include "core/database/database_location.h"
#include "core/database/metadata_database_worker.h"
#include "core/database/sqlite_metadata_backend.h"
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

// A future that has already failed with a StateError, so that a refusal reaches the caller where
// it awaits the task and not as a throw out of the call itself.
template <typename T>
QFuture<T> failedFuture(const char *text)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(stateError(text));
    // Must precede the end of the local promise: a QPromise destroyed unfinished cancels its
    // future, and the error would be lost. The returned future keeps the shared state alive.
    promise.finish();
    return promise.future();
}

// Answers an empty batch without a request, so it does not wait for its turn behind earlier ones.
QCoro::Task<QHash<QString, PlaybackProgress>> noPlaybackProgress()
{
    co_return QHash<QString, PlaybackProgress>();
}

// The request that closes the connection; the worker stops after it.
MetadataRequest closingRequest(std::int64_t id)
{
    // The nullptr stands where sendToWorker puts the secret table, which closing does not need,
    // and true marks the last request. The callers file no reply for this id, so handleMessage
    // ignores the worker's answer to it.
    return {id, QStringLiteral("close"), [](SqliteMetadataBackend &db) { db.close(); }, nullptr, true};
}

// What the preparation on the pool thread found, carried back as one value: openIn starts the
// worker on the path and copies the other two into the store.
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
        // The out-parameters point into a local of the job, so the two threads share nothing while
        // it runs. The nullptr leaves out whether a legacy file was copied, which nobody here asks
        // for.
        prepared.path = prepareDatabaseLocation(folder, nullptr, &prepared.setAside, &prepared.readOnly);
        return prepared;
    });
}

} // namespace

// A request's completion on the store's thread: with the result its operation kept, or with an error.
class MetadataReply {
public:
    // Needed because _pending owns the replies through this base.
    virtual ~MetadataReply() = default;
    // The operation ran.
    virtual void complete() = 0;
    // A reply gets either this call or complete, and only one of them, as both finish the promise.
    virtual void fail(std::exception_ptr error) = 0;
};

namespace {

// Joins the promise the caller waits on with a slot for the operation's result. The operation
// holds the slot as well, through the shared pointer, so it can still write there if the store has
// already failed and dropped this reply.
template <typename T>
class TypedReply final : public MetadataReply {
public:
    TypedReply() { _promise.start(); }
    QFuture<T> future() { return _promise.future(); }
    // Where the operation leaves its result on the worker's thread; read here once the reply has come.
    std::shared_ptr<std::optional<T>> result() const { return _result; }

    void complete() override
    {
        // A slot left empty means no value was produced; finishing without one would leave the
        // awaiting caller a future with no result to take, so it becomes an error.
        if (*_result)
            _promise.addResult(std::move(**_result));
        else
            _promise.setException(stateError("Database operation failed"));
        _promise.finish();
    }
    void fail(std::exception_ptr error) override
    {
        _promise.setException(error);
        _promise.finish();
    }

private:
    QPromise<T> _promise;
    std::shared_ptr<std::optional<T>> _result = std::make_shared<std::optional<T>>();
};

// Without a value there is no slot to fill: finishing the promise is the whole answer, and
// onWorker passes a void operation on unwrapped.
template <>
class TypedReply<void> final : public MetadataReply {
public:
    TypedReply() { _promise.start(); }
    QFuture<void> future() { return _promise.future(); }
    void complete() override { _promise.finish(); }
    void fail(std::exception_ptr error) override
    {
        _promise.setException(error);
        _promise.finish();
    }

private:
    QPromise<void> _promise;
};

} // namespace

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::open(std::shared_ptr<CredentialStore> secrets)
{
    return openIn(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), std::move(secrets));
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> LocalMetadataStore::openIn(QString documents,
                                                                            std::shared_ptr<CredentialStore> secrets)
{
    // The location has to be settled before a worker exists, because moving a legacy database or
    // setting a bad file aside renames files that the worker would otherwise hold open.
    QCoro::Task<PreparedLocation> preparing = prepareLocation(std::move(documents));
    const PreparedLocation prepared = co_await std::move(preparing);
    QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening = openWorker(prepared.path, std::move(secrets));
    std::shared_ptr<LocalMetadataStore> store = co_await std::move(opening);
    // Filled in before the store is handed out, so a caller never sees the defaults in place of
    // what the preparation found.
    store->_setAside = prepared.setAside;
    store->_readOnly = prepared.readOnly;
    // What an earlier run left in the secure store goes while the program starts; what fails is tried
    // again at the next start or delete.
    detach(sweepInBackground(store), metadataStoreLog, "removing stored secrets no row refers to");
    co_return store;
}

// Opens without a credential store; sweepStoredSecrets then has nothing to do and returns at once.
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
    // Finished by the worker's Ready message, or failed by workerEnded when the worker stops
    // before it was ready. The future is taken before the worker starts.
    QFuture<void> started = store->_start.future();
    // A weak pointer, so that the worker does not keep the store alive. It is tested again when
    // the message is delivered, as the store may have gone while the message sat in the event
    // loop.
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
            _worker->enqueue(closingRequest(_nextId++));
        }
        // The worker's callback posts to this object, so the thread has to end before the object
        // does. This thread runs no event loop while it waits, so replies sent meanwhile are not
        // handled: their requests are failed below even if the worker carried them out.
        _worker->wait();
    }
    // Nobody can answer these any more.
    for (auto &[id, reply] : _pending)
        reply->fail(stateError("Database worker stopped"));
}

// Runs on the store's thread for every message of the worker, and so needs no lock for _pending,
// _lookupErrors or _started.
void LocalMetadataStore::handleMessage(MetadataWorkerMessage message)
{
    switch (message.kind) {
    case MetadataWorkerMessage::Kind::Ready:
        // Set first, so that a later Ended message does not finish _start a second time.
        _started = true;
        _start.finish();
        return;
    case MetadataWorkerMessage::Kind::Reply: {
        const auto found = _pending.find(message.id);
        // Closing requests sent by the destructor and finishNow have no reply on file, so an
        // unknown id is normal here.
        if (found == _pending.end())
            return;
        // Taken out of the table before it is answered: code that resumes on the answer may send
        // new requests and change _pending, which could invalidate the iterator.
        const std::unique_ptr<MetadataReply> reply = std::move(found->second);
        _pending.erase(found);
        std::exception_ptr lookupError;
        // Removed whatever the outcome, so no error stays behind for a request that succeeded
        // after all. If the lookup for request 7 failed, its error lies under 7, and a failed
        // reply 7 passes it on ahead of any storage problem or the general text.
        if (const auto failure = _lookupErrors.find(message.id); failure != _lookupErrors.end()) {
            lookupError = failure->second;
            _lookupErrors.erase(failure);
        }
        if (message.ok) {
            reply->complete();
        } else if (lookupError) {
            // The secure store's own error, as the request could not read a secret it needed.
            reply->fail(lookupError);
        } else if (message.problem) {
            reply->fail(std::make_exception_ptr(
                StorageError(QStringLiteral("Database operation failed"), *message.problem)));
        } else {
            reply->fail(stateError("Database operation failed"));
        }
        return;
    }
    case MetadataWorkerMessage::Kind::Ended:
        workerEnded(message.problem);
        return;
    case MetadataWorkerMessage::Kind::SecretLookup:
        // The id is that of the request that met the reference, not one of the lookup's own. The
        // returned task is let go: a QCoro task starts at once and runs on without an owner.
        answerSecretLookup(message.id, std::move(message.reference));
        return;
    }
}

// Handles the end of the worker, expected or not: it fails an opening that is still waiting,
// closes the store to new requests and fails every reply still on file.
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
    // The replies are moved out and _closed is set before any of them fails, so code that resumes
    // on the failure and calls the store again is refused, and cannot disturb the loop. Requests
    // left in _outbox now have no reply on file, and flush drops them when it gets to them.
    auto pending = std::move(_pending);
    _pending.clear();
    _closed = true;
    for (auto &[id, reply] : pending)
        reply->fail(stateError("Database worker stopped"));
}

// The way into the worker for the store's operations. The return type of the operation decides the
// type of the future, and the route decides whether the request waits its turn, waits for the
// vault too, or goes ahead.
template <typename Operation>
auto LocalMetadataStore::onWorker(QString label, Operation operation, Route route)
    -> QFuture<std::invoke_result_t<Operation &, SqliteMetadataBackend &>>
{
    using Result = std::invoke_result_t<Operation &, SqliteMetadataBackend &>;
    if (_closed)
        return failedFuture<Result>("Database is closed");
    auto reply = std::make_unique<TypedReply<Result>>();
    QFuture<Result> future = reply->future();
    std::function<void(SqliteMetadataBackend &)> run;
    if constexpr (std::is_void_v<Result>) {
        run = std::move(operation);
    } else {
        // Runs on the worker's thread. It owns a share of the result slot and nothing of the
        // store, and leaves the value there for TypedReply::complete to move into the promise.
        run = [result = reply->result(), operation = std::move(operation)](SqliteMetadataBackend &db) mutable {
            result->emplace(operation(db));
        };
    }
    const std::int64_t id = _nextId++;
    // The reply has to be on file before send, because flush drops a request whose id is not in
    // _pending.
    _pending.emplace(id, std::move(reply));
    send({id, std::move(label), std::move(run), route == Route::last}, route);
    return future;
}

// A direct request skips the queue and goes to the worker now. The others join the end of _outbox,
// ready at once unless the route is prepared. With request 5 prepared and request 6 in turn, 6 is
// ready but stays until 5 is, so a read sent after a write still sees what it wrote.
void LocalMetadataStore::send(MetadataRequestDraft request, Route route)
{
    if (route == Route::direct) {
        sendToWorker(std::move(request));
        return;
    }
    const std::int64_t id = request.id;
    _outbox.push_back({std::move(request), route != Route::prepared});
    flush();
    // Started after the request is queued, since prepare looks it up in _outbox by its id.
    if (route == Route::prepared)
        prepare(id);
}

void LocalMetadataStore::sendToWorker(MetadataRequestDraft request)
{
    // The secret table is fetched at the moment of sending, not when the operation was called, so
    // a request that waited for the vault travels with the table as it stands after its
    // preparation.
    _worker->enqueue({request.id, std::move(request.operation), std::move(request.run), secretTable(), request.last});
}

// Uses no member of the store, so the task may outlive it; the destructor fails the future, and
// the caller gets that error.
template <typename T>
QCoro::Task<T> LocalMetadataStore::awaitReply(QFuture<T> reply)
{
    if constexpr (std::is_void_v<T>)
        co_await reply;
    else
        co_return co_await reply;
}

// Null once close() has let go of the vault.
std::shared_ptr<const SecretTable> LocalMetadataStore::secretTable() const
{
    return _vault ? _vault->table() : nullptr;
}

// Lets the vault get ready for one queued write, then marks that write ready, or takes it out of
// the queue and fails its reply. Either way the queue moves on, so one failed preparation does not
// block the requests behind it.
QCoro::Task<> LocalMetadataStore::prepare(std::int64_t id)
{
    QPointer<LocalMetadataStore> self(this);
    // A share of its own, because close() may reset _vault, or the store may go, while this
    // coroutine is suspended.
    const std::shared_ptr<StoredSecretVault> vault = _vault;
    std::exception_ptr error;
    try {
        if (!vault)
            throw StateError(QStringLiteral("Database is closed"));
        // The stored playlists are read ahead of the waiting requests, or this one would wait for itself.
        std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles = [self]() {
            if (!self)
                throw StateError(QStringLiteral("Database is closed"));
            return awaitReply(self->onWorker(
                QStringLiteral("loadProfiles"), [](SqliteMetadataBackend &db) { return db.loadProfiles(); },
                Route::direct));
        };
        QCoro::Task<void> preparing = vault->prepareForWrite(_credentials, std::move(loadProfiles));
        co_await std::move(preparing);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Searched for only now, as the queue may have changed during the wait: entries in front may
    // have been sent, and finishNow may have emptied it, in which case there is nothing left to
    // do.
    auto outgoing = std::find_if(_outbox.begin(), _outbox.end(),
                                 [id](const Outgoing &o) { return o.request.id == id; });
    if (outgoing == _outbox.end())
        co_return;
    if (error) {
        _outbox.erase(outgoing);
        const auto found = _pending.find(id);
        if (found != _pending.end()) {
            const std::unique_ptr<MetadataReply> reply = std::move(found->second);
            _pending.erase(found);
            reply->fail(error);
        }
    } else {
        outgoing->ready = true;
    }
    // This entry may have been the one at the front that held back the rest.
    flush();
}

// Looks up a secret that the worker needs in the middle of a request, which it cannot do on its
// own thread, and passes it back. The store or its vault may be gone by the end of the wait, hence
// the weak pointer and the share of the vault.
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
    // The worker gets an answer after a failure too, as its request cannot go on without one. The
    // error is already in _lookupErrors at this point, so handleMessage finds it when the failed
    // reply comes in.
    if (self && self->_worker)
        self->_worker->answerSecretLookup(std::move(secret), failed);
}

// Sends what is ready from the front and stops at the first request that is not, which keeps the
// worker's order the order of the calls.
void LocalMetadataStore::flush()
{
    while (!_outbox.empty() && _outbox.front().ready) {
        MetadataRequestDraft request = std::move(_outbox.front().request);
        _outbox.pop_front();
        // A request whose reply was already failed, for instance because the worker ended, is
        // dropped: nobody waits for it any more.
        if (_pending.count(request.id))
            sendToWorker(std::move(request));
    }
}

// Tells the listener only after the worker has confirmed the change. A failed write throws at the
// co_await, so the caller gets the error and the listener hears nothing.
QCoro::Task<void> LocalMetadataStore::afterFavoritesChange(QFuture<void> reply)
{
    QPointer<LocalMetadataStore> self(this);
    co_await reply;
    if (self && self->onFavoritesChanged)
        self->onFavoritesChanged();
}

// Hands the vault two ways to read the database, the stored playlists and the references in use,
// and leaves the removal to it. Without a vault or a credential store, or once closed, it does
// nothing and reports no error.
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
        return awaitReply(
            self->onWorker(QStringLiteral("loadProfiles"), [](SqliteMetadataBackend &db) { return db.loadProfiles(); }));
    };
    // A scan that overtook a waiting write would miss the references that write is about to store.
    std::function<QCoro::Task<QSet<QString>>()> scanReferences = [self]() {
        if (!self)
            throw StateError(QStringLiteral("Database is closed"));
        return awaitReply(self->onWorker(QStringLiteral("referencedSecretRefs"),
                                         [](SqliteMetadataBackend &db) { return db.referencedSecretRefs(); }));
    };
    QCoro::Task<void> sweeping = vault->sweep(_credentials, std::move(loadProfiles), std::move(scanReferences));
    co_await std::move(sweeping);
}

void LocalMetadataStore::abortWorkerForTesting()
{
    if (_worker)
        _worker->abortForTesting();
}

// Closes after everything requested so far. Repeated calls are allowed: they all wait for the one
// future in _closing, and the closing request is sent just once.
QCoro::Task<void> LocalMetadataStore::close()
{
    dropChannelsInHand();
    if (!_closing) {
        if (_closed) {
            // The worker already stopped: closing completes at once.
            QPromise<void> done;
            done.start();
            done.finish();
            _closing = done.future();
        } else {
            // Called while requests are still accepted, so whatever the listener sends is queued
            // ahead of the close.
            if (onClose)
                onClose();
            _closing = onWorker(
                QStringLiteral("close"), [](SqliteMetadataBackend &db) { db.close(); }, Route::last);
            // Set only after onWorker, which would otherwise refuse the closing request itself.
            _closed = true;
        }
    }
    // A copy of its own, as the store and its _closing may be gone before the worker has closed.
    QFuture<void> closing = *_closing;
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

// For a caller that cannot go back to the event loop: blocks this thread for at most the given
// limit and does not tell whether the worker was done by then. Replies that arrive during the wait
// are not handled until the event loop runs again.
void LocalMetadataStore::finishNow(std::chrono::milliseconds limit)
{
    if (!_worker || _worker->isFinished())
        return;
    // This thread waits: nobody can look a secret up for the worker any more.
    _worker->refuseSecretLookups();
    // What is ready goes to the worker in order (the close among it, when close() was called); what
    // waits for its secret references stays unsent.
    for (Outgoing &outgoing : _outbox) {
        // Unlike flush, this passes over entries that are not ready. With 5 waiting for the vault,
        // 6 ready and 7 the close, 6 and 7 are sent and 5 is not.
        if (outgoing.ready && _pending.count(outgoing.request.id))
            sendToWorker(std::move(outgoing.request));
    }
    // A preparation still under way then finds no entry for its id and ends quietly; the reply
    // stays in _pending until the worker's end or the destructor fails it.
    _outbox.clear();
    // A close after everything; the worker stops at the first one it meets.
    _closed = true;
    _worker->enqueue(closingRequest(_nextId++));
    _worker->wait(QDeadlineTimer(limit));
}

// --- Operations -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> LocalMetadataStore::readAppSetting(QString key)
{
    // Like most operations here, a plain function that returns a task: the request is queued
    // before the call returns, so the order of the calls counts, not the order in which the tasks
    // are awaited.
    return awaitReply(onWorker(QStringLiteral("readAppSetting"),
                               [key = std::move(key)](SqliteMetadataBackend &db) { return db.readAppSetting(key); }));
}

QCoro::Task<void> LocalMetadataStore::writeAppSetting(QString key, QString value)
{
    // Only a value that holds an address can hold a playlist's secrets.
    const Route route = value.contains(QLatin1String("://")) ? Route::prepared : Route::inTurn;
    // A prepared write holds back all requests after it until the vault is done, so a value
    // without an address is spared that wait.
    return awaitReply(onWorker(
        QStringLiteral("writeAppSetting"),
        [key = std::move(key), value = std::move(value)](SqliteMetadataBackend &db) { db.writeAppSetting(key, value); },
        route));
}

QCoro::Task<void> LocalMetadataStore::deleteAppSetting(QString key)
{
    return awaitReply(onWorker(QStringLiteral("deleteAppSetting"),
                               [key = std::move(key)](SqliteMetadataBackend &db) { db.deleteAppSetting(key); }));
}

QCoro::Task<void> LocalMetadataStore::setOnboardingComplete()
{
    return awaitReply(onWorker(QStringLiteral("setOnboardingComplete"),
                               [](SqliteMetadataBackend &db) { db.setOnboardingComplete(true); }));
}

QCoro::Task<bool> LocalMetadataStore::isOnboardingComplete()
{
    return awaitReply(onWorker(QStringLiteral("isOnboardingComplete"),
                               [](SqliteMetadataBackend &db) { return db.isOnboardingComplete(); }));
}

QCoro::Task<QList<SourceProfile>> LocalMetadataStore::loadProfiles(QHash<QString, SourceProfileSecret> secretsByProfileId,
                                                                   bool withoutUnreadableAddresses)
{
    // Has to happen before the map is moved into the operation below, and before the request takes
    // its secret table from the vault. After close() there is no vault, and onWorker refuses the
    // request anyway.
    for (const SourceProfileSecret &secret : std::as_const(secretsByProfileId)) {
        if (_vault)
            _vault->learn(secret);
    }
    return awaitReply(onWorker(QStringLiteral("loadProfiles"),
                               [secrets = std::move(secretsByProfileId), withoutUnreadableAddresses](
                                   SqliteMetadataBackend &db) { return db.loadProfiles(secrets, withoutUnreadableAddresses); }));
}

QCoro::Task<void> LocalMetadataStore::saveProfile(SourceProfile profile)
{
    // The vault learns the new secrets before prepareForWrite runs for this request, and before
    // the profile is moved away.
    if (_vault)
        _vault->learn(profileSecretValues(profile));
    return awaitReply(onWorker(
        QStringLiteral("saveProfile"),
        [profile = std::move(profile)](SqliteMetadataBackend &db) { db.saveProfile(profile); }, Route::prepared));
}

QCoro::Task<void> LocalMetadataStore::deleteProfile(QString id)
{
    // A list kept from an earlier save could otherwise be handed out for a playlist whose rows are
    // gone.
    dropChannelsInHand();
    return awaitReply(
        onWorker(QStringLiteral("deleteProfile"), [id = std::move(id)](SqliteMetadataBackend &db) { db.deleteProfile(id); }));
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadCachedChannels(QString profileId)
{
    // A closed store takes the other path, where onWorker refuses the request, so a kept list does
    // not hide that the store is closed.
    if (_channelsInHand && !_closed && _channelsInHand->profileId == profileId) {
        // Handed out once: the store keeps no second copy of a catalogue. The reply still comes in
        // its turn, after those of the requests sent before.
        QList<Channel> channels = std::move(_channelsInHand->channels);
        _channelsInHand.reset();
        // The empty operation only holds a place in the queue. If it fails, the caller gets that
        // error and not the list.
        return handOutInTurn(onWorker(QStringLiteral("turn"), [](SqliteMetadataBackend &) {}), std::move(channels));
    }
    return awaitReply(onWorker(QStringLiteral("loadCachedChannels"), [profileId = std::move(profileId)](
                                                                          SqliteMetadataBackend &db) {
        return db.loadCachedChannels(profileId);
    }));
}

QCoro::Task<void> LocalMetadataStore::saveCachedChannels(QString profileId, QList<Channel> channels)
{
    // Dropped when the save is requested, not when it is done: a load called in between must not
    // get the old list, and goes to the database behind this save.
    dropChannelsInHand();
    QFuture<QList<Channel>> reply = onWorker(
        QStringLiteral("saveCachedChannels"),
        [profileId, channels = std::move(channels)](SqliteMetadataBackend &db) mutable {
            // The save has to come before the return below, which moves the list away.
            db.saveCachedChannels(profileId, channels);
            // Saved: the list as a read would give it back, for the store to hand out in place of that
            // read. Taken over, so that sorting copies nothing.
            return SqliteMetadataBackend::inStoredOrder(std::move(channels));
        },
        Route::prepared);
    // Passes _channelWrites as it stands now, for keepSavedChannels to compare once the save is
    // done.
    return keepSavedChannels(std::move(reply), std::move(profileId), _channelWrites);
}

QCoro::Task<QList<Channel>> LocalMetadataStore::handOutInTurn(QFuture<void> turn, QList<Channel> channels)
{
    co_await turn;
    co_return channels;
}

QCoro::Task<void> LocalMetadataStore::keepSavedChannels(QFuture<QList<Channel>> reply, QString profileId,
                                                        std::uint64_t write)
{
    QPointer<LocalMetadataStore> self(this);
    QList<Channel> stored = co_await reply;
    // Kept only if _channelWrites is still what it was at the request. A save sent with 4 that
    // finds 5 on its return lets its list go, as that may be outdated, and the next load reads the
    // database. A failed save has already thrown above and keeps nothing.
    if (self && !self->_closed && self->_channelWrites == write)
        self->_channelsInHand = ChannelsInHand{std::move(profileId), std::move(stored)};
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadCachedMedia(QString profileId, MediaItemType type)
{
    return awaitReply(onWorker(QStringLiteral("loadCachedMedia"),
                               [profileId = std::move(profileId), type](SqliteMetadataBackend &db) {
                                   return db.loadCachedMedia(profileId, type);
                               }));
}

QCoro::Task<void> LocalMetadataStore::saveCachedMedia(QString profileId, MediaItemType type, QList<MediaItem> items)
{
    // The list waits in the queue until the vault is ready, and a load requested after it waits
    // behind it, so that load reads the new rows.
    return awaitReply(onWorker(
        QStringLiteral("saveCachedMedia"),
        [profileId = std::move(profileId), type, items = std::move(items)](SqliteMetadataBackend &db) {
            db.saveCachedMedia(profileId, type, items);
        },
        Route::prepared));
}

QCoro::Task<CatalogCacheSnapshot> LocalMetadataStore::loadCatalogCacheSnapshot(QString profileId, QString section)
{
    return awaitReply(onWorker(QStringLiteral("loadCatalogCacheSnapshot"),
                               [profileId = std::move(profileId), section = std::move(section)](SqliteMetadataBackend &db) {
                                   return db.loadCatalogCacheSnapshot(profileId, section);
                               }));
}

QCoro::Task<QSet<QString>> LocalMetadataStore::loadFavoriteChannelIds()
{
    return awaitReply(onWorker(QStringLiteral("loadFavoriteChannelIds"),
                               [](SqliteMetadataBackend &db) { return db.loadFavoriteChannelIds(); }));
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadFavoriteChannels()
{
    return awaitReply(onWorker(QStringLiteral("loadFavoriteChannels"),
                               [](SqliteMetadataBackend &db) { return db.loadFavoriteChannels(); }));
}

QCoro::Task<void> LocalMetadataStore::setFavoriteChannel(QString channelId, bool favorite, std::optional<Channel> channel)
{
    // Worked out in a statement of its own because channel is moved into the operation below, and
    // the order in which call arguments are evaluated is not fixed.
    const Route route = favorite && channel.has_value() ? Route::prepared : Route::inTurn;
    return afterFavoritesChange(onWorker(
        QStringLiteral("setFavoriteChannel"),
        [channelId = std::move(channelId), favorite, channel = std::move(channel)](SqliteMetadataBackend &db) {
            db.setFavoriteChannel(channelId, favorite, channel);
        },
        route));
}

QCoro::Task<void> LocalMetadataStore::clearFavoriteChannels()
{
    // The listener is called after each successful clearing, even when there was nothing to clear.
    return afterFavoritesChange(onWorker(QStringLiteral("clearFavoriteChannels"),
                                         [](SqliteMetadataBackend &db) { db.clearFavoriteChannels(); }));
}

QCoro::Task<QSet<QString>> LocalMetadataStore::loadFavoriteMediaIds()
{
    return awaitReply(onWorker(QStringLiteral("loadFavoriteMediaIds"),
                               [](SqliteMetadataBackend &db) { return db.loadFavoriteMediaIds(); }));
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadFavoriteMediaItems()
{
    return awaitReply(onWorker(QStringLiteral("loadFavoriteMediaItems"),
                               [](SqliteMetadataBackend &db) { return db.loadFavoriteMediaItems(); }));
}

QCoro::Task<void> LocalMetadataStore::setFavoriteMediaItem(QString mediaId, bool favorite, std::optional<MediaItem> item)
{
    // Removing a favourite, or adding one by its id alone, brings no item whose secrets need
    // preparing, so it goes without the vault.
    const Route route = favorite && item.has_value() ? Route::prepared : Route::inTurn;
    return afterFavoritesChange(onWorker(
        QStringLiteral("setFavoriteMediaItem"),
        [mediaId = std::move(mediaId), favorite, item = std::move(item)](SqliteMetadataBackend &db) {
            db.setFavoriteMediaItem(mediaId, favorite, item);
        },
        route));
}

QCoro::Task<void> LocalMetadataStore::clearFavoriteMedia()
{
    return afterFavoritesChange(
        onWorker(QStringLiteral("clearFavoriteMedia"), [](SqliteMetadataBackend &db) { db.clearFavoriteMedia(); }));
}

QCoro::Task<QList<MediaItem>> LocalMetadataStore::loadRecentMediaItems()
{
    return awaitReply(onWorker(QStringLiteral("loadRecentMediaItems"),
                               [](SqliteMetadataBackend &db) { return db.loadRecentMediaItems(24); }));
}

QCoro::Task<void> LocalMetadataStore::saveRecentMediaItem(MediaItem item)
{
    // The request owns its item, so the caller may change its own copy while this one waits for
    // the vault.
    return awaitReply(onWorker(
        QStringLiteral("saveRecentMediaItem"),
        [item = std::move(item)](SqliteMetadataBackend &db) { db.saveRecentMediaItem(item); }, Route::prepared));
}

QCoro::Task<void> LocalMetadataStore::clearRecentMediaItems(std::optional<QString> mediaType)
{
    return awaitReply(onWorker(QStringLiteral("clearRecentMediaItems"),
                               [mediaType = std::move(mediaType)](SqliteMetadataBackend &db) {
                                   db.clearRecentMediaItems(mediaType);
                               }));
}

QCoro::Task<QList<Channel>> LocalMetadataStore::loadRecentChannels()
{
    return awaitReply(onWorker(QStringLiteral("loadRecentChannels"),
                               [](SqliteMetadataBackend &db) { return db.loadRecentChannels(12); }));
}

QCoro::Task<void> LocalMetadataStore::saveRecentChannel(Channel channel)
{
    return awaitReply(onWorker(
        QStringLiteral("saveRecentChannel"),
        [channel = std::move(channel)](SqliteMetadataBackend &db) { db.saveRecentChannel(channel); }, Route::prepared));
}

QCoro::Task<void> LocalMetadataStore::clearRecentChannels()
{
    return awaitReply(onWorker(QStringLiteral("clearRecentChannels"),
                               [](SqliteMetadataBackend &db) { db.clearRecentChannels(); }));
}

QCoro::Task<std::optional<PlaybackProgress>> LocalMetadataStore::loadPlaybackProgress(QString mediaId)
{
    return awaitReply(onWorker(QStringLiteral("loadPlaybackProgress"), [mediaId = std::move(mediaId)](
                                                                            SqliteMetadataBackend &db) {
        return db.loadPlaybackProgress(mediaId);
    }));
}

QCoro::Task<QHash<QString, PlaybackProgress>> LocalMetadataStore::loadPlaybackProgressBatch(QStringList mediaIds)
{
    // With no ids there is nothing to read. A closed store still goes through onWorker, so that an
    // empty batch is refused like a full one.
    if (mediaIds.isEmpty() && !_closed)
        return noPlaybackProgress();
    return awaitReply(onWorker(QStringLiteral("loadPlaybackProgressBatch"), [mediaIds = std::move(mediaIds)](
                                                                                 SqliteMetadataBackend &db) {
        return db.loadPlaybackProgressBatch(mediaIds);
    }));
}

QCoro::Task<std::optional<PlaybackProgress>> LocalMetadataStore::loadLatestEpisodeProgress(QString seriesId)
{
    return awaitReply(onWorker(QStringLiteral("loadLatestEpisodeProgress"), [seriesId = std::move(seriesId)](
                                                                                 SqliteMetadataBackend &db) {
        return db.loadLatestEpisodeProgress(seriesId);
    }));
}

QCoro::Task<void> LocalMetadataStore::savePlaybackProgress(PlaybackProgress progress)
{
    // Names no route, like the other progress operations, and so takes its turn in the queue: a
    // load requested after this save sees the new progress.
    return awaitReply(onWorker(QStringLiteral("savePlaybackProgress"), [progress = std::move(progress)](
                                                                            SqliteMetadataBackend &db) {
        db.savePlaybackProgress(progress);
    }));
}

QCoro::Task<void> LocalMetadataStore::clearPlaybackProgress(QString mediaId)
{
    return awaitReply(onWorker(QStringLiteral("clearPlaybackProgress"), [mediaId = std::move(mediaId)](
                                                                             SqliteMetadataBackend &db) {
        db.clearPlaybackProgress(mediaId);
    }));
}

} // namespace kestro
