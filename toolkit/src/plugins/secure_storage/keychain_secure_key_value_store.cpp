#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLibrary>
#include <QPromise>
#include <functional>
#include <qt6keychain/keychain.h>
#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace kestro {

namespace {

template <typename Job>
Job *newJob(const QString &service, const QString &key)
{
    auto *job = new Job(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts a job and completes when it has finished; the caller owns the job and deletes it later.
QFuture<void> started(QKeychain::Job *job)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *) { promise->finish(); },
                     Qt::SingleShotConnection);
    job->start();
    return promise->future();
}

struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <typename Job>
using JobPtr = std::unique_ptr<Job, JobDeleter>;

SecureStoreError failure(const char *operation, const QKeychain::Job &job)
{
    return SecureStoreError(QStringLiteral("The secure store could not %1 an entry: %2")
                                .arg(QLatin1String(operation), job.errorString()));
}

// A locked Secret Service keyring answers a lookup as if the entry were absent once its unlock prompt
// is dismissed (or cannot be shown). Whether the keyring holds the entry locked is asked separately,
// with the attributes the keychain library files its entries under; no answer counts as not locked.
// The Credential Manager has no lock of its own.
QFuture<bool> heldLocked(const QString &service, const QString &key)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
#ifdef Q_OS_WIN
    Q_UNUSED(service);
    Q_UNUSED(key);
    promise->addResult(false);
    promise->finish();
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        promise->addResult(false);
        promise->finish();
        return promise->future();
    }
    using Attributes = QMap<QString, QString>;
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
    // Only a keyring already serving is asked: the question never starts one.
    search.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(search, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [promise](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *call;
        promise->addResult(reply.isValid() && !reply.argumentAt<1>().isEmpty());
        promise->finish();
        call->deleteLater();
    });
#endif
    return promise->future();
}

// The Secret Service library keeps one connection to the keyring for the whole process, with the
// session its secrets travel in. When the keyring daemon ends and starts again (the user locks and
// unlocks it, logs out of it, restarts it), that session is gone and every later call fails until
// the connection is dropped. Dropping it makes the next call connect anew; nothing is kept elsewhere.
// Where the keychain library does not go through that library, there is nothing to drop.
bool forgetKeyringConnection()
{
#ifdef Q_OS_LINUX
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect) {
        disconnect();
        return true;
    }
#endif
    return false;
}

// A job that failed for another reason than an absent entry is tried once more on a new connection.
template <typename Job>
QCoro::Task<JobPtr<Job>> run(const QString &service, const QString &key, std::function<void(Job &)> prepare = {})
{
    JobPtr<Job> job(newJob<Job>(service, key));
    if (prepare)
        prepare(*job);
    co_await started(job.get());
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound || !forgetKeyringConnection())
        co_return job;
    JobPtr<Job> again(newJob<Job>(service, key));
    if (prepare)
        prepare(*again);
    co_await started(again.get());
    co_return again;
}

} // namespace

KeychainSecureKeyValueStore::KeychainSecureKeyValueStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureKeyValueStore::read(QString key)
{
    JobPtr<QKeychain::ReadPasswordJob> job = co_await run<QKeychain::ReadPasswordJob>(_service, key);
    if (job->error() == QKeychain::EntryNotFound) {
        if (co_await heldLocked(_service, key))
            throw SecureStoreError(QStringLiteral("The secure store could not read an entry: the keyring is locked"));
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError)
        throw failure("read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureKeyValueStore::write(QString key, QString value)
{
    JobPtr<QKeychain::WritePasswordJob> job = co_await run<QKeychain::WritePasswordJob>(
        _service, key, [&value](QKeychain::WritePasswordJob &writing) { writing.setTextData(value); });
    if (job->error() != QKeychain::NoError)
        throw failure("write", *job);
}

QCoro::Task<void> KeychainSecureKeyValueStore::remove(QString key)
{
    JobPtr<QKeychain::DeletePasswordJob> job = co_await run<QKeychain::DeletePasswordJob>(_service, key);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("remove", *job);
}

} // namespace kestro
