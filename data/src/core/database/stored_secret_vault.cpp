#include "core/database/stored_secret_vault.h"

#include "core/security/secure_store_keys.h"
#include "ports/errors.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <QPromise>

#include <exception>
#include <map>
#include <utility>

namespace kestro {

namespace keys = secure_store_keys;

StoredSecretVault::StoredSecretVault() = default;

std::shared_ptr<StoredSecretVault> StoredSecretVault::forDatabase(const QString &path)
{
    // Stores come and go on the interface thread only.
    static std::map<QString, std::weak_ptr<StoredSecretVault>> vaults;
    const QString key = QFileInfo(path).absoluteFilePath();
    for (auto it = vaults.begin(); it != vaults.end();) {
        if (it->second.expired())
            it = vaults.erase(it);
        else
            ++it;
    }
    if (auto existing = vaults[key].lock())
        return existing;
    std::shared_ptr<StoredSecretVault> vault(new StoredSecretVault());
    // The file's own scope: its references and its ledger are its own, so that data folders sharing
    // one keyring never remove each other's entries.
    vault->_scope = QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(SecretReferenceCodec::refLength / 2).toHex());
    vaults[key] = vault;
    return vault;
}

QStringList profileSecretValues(const SourceProfile &profile)
{
    QStringList values;
    for (const auto *field : {&profile.username, &profile.password, &profile.accessToken}) {
        if (*field && !(*field)->isEmpty())
            values.append(**field);
    }
    if (profile.playlistUrl) {
        const QUrlQuery query(QUrl(*profile.playlistUrl));
        for (const char *name : {"username", "password"}) {
            const QString value = query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
            if (!value.isEmpty())
                values.append(value);
        }
    }
    return values;
}

QCoro::Task<SourceProfileSecret> readSourceProfileSecret(std::shared_ptr<CredentialStore> secrets, QString profileId)
{
    SourceProfileSecret secret;
    secret.username = co_await secrets->readSecret(keys::sourceProfileSecret(profileId, keys::usernameName));
    secret.password = co_await secrets->readSecret(keys::sourceProfileSecret(profileId, keys::passwordName));
    secret.token = co_await secrets->readSecret(keys::sourceProfileSecret(profileId, keys::tokenName));
    co_return secret;
}

void StoredSecretVault::learn(const QStringList &values)
{
    for (const QString &value : values) {
        if (value.isEmpty())
            continue;
        // A playlist holds it (again): its reference is made when a row needs one.
        if (_retired.remove(value))
            _table.reset();
        if (!_known.contains(value)) {
            _known.insert(value);
            _table.reset();
        }
    }
}

void StoredSecretVault::learn(const SourceProfileSecret &secret)
{
    QStringList values;
    for (const auto *field : {&secret.username, &secret.password, &secret.token}) {
        if (*field)
            values.append(**field);
    }
    learn(values);
}

void StoredSecretVault::add(const QString &raw, const QString &ref)
{
    _known.insert(raw);
    _retired.remove(raw);
    if (!_refByValue.contains(raw))
        _refByValue.insert(raw, ref);
    _valueByRef.insert(ref, raw);
    _table.reset();
}

std::shared_ptr<const SecretTable> StoredSecretVault::table()
{
    if (!_table) {
        QList<SecretTable::Entry> entries;
        entries.reserve(_known.size());
        for (const QString &value : std::as_const(_known))
            entries.append({value, _refByValue.value(value)});
        _table = std::make_shared<const SecretTable>(entries, _valueByRef);
    }
    return _table;
}

QCoro::Task<QByteArray> StoredSecretVault::referenceKey(std::shared_ptr<CredentialStore> secrets)
{
    // A copy: QCoro moves from an lvalue given to co_return, which would leave an empty key behind.
    if (_key) {
        QByteArray known = *_key;
        co_return known;
    }
    const std::optional<QString> stored = co_await secrets->readSecret(keys::storedSecretKey);
    QByteArray key = stored ? QByteArray::fromHex(stored->toLatin1()) : QByteArray();
    if (key.size() < 32) {
        key.resize(32);
        QRandomGenerator::system()->generate(key.begin(), key.end());
        co_await secrets->writeSecret(keys::storedSecretKey, QString::fromLatin1(key.toHex()));
    }
    // A key another store made meanwhile wins in memory; references made with either stay readable,
    // as each names its secret in the secure store.
    if (!_key)
        _key = key;
    QByteArray chosen = *_key;
    co_return chosen;
}

QCoro::Task<void> StoredSecretVault::prepareForWrite(std::shared_ptr<CredentialStore> secrets,
                                                     std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles)
{
    if (!_profilesLoaded) {
        QCoro::Task<QList<SourceProfile>> loading = loadProfiles();
        const QList<SourceProfile> profiles = co_await std::move(loading);
        for (const SourceProfile &profile : profiles) {
            learn(profileSecretValues(profile));
            if (secrets) {
                QCoro::Task<SourceProfileSecret> reading = readSourceProfileSecret(secrets, profile.id);
                learn(co_await std::move(reading));
            }
        }
        _profilesLoaded = secrets != nullptr;
    }
    QStringList missing;
    for (const QString &value : std::as_const(_known)) {
        if (!_refByValue.contains(value) && !_retired.contains(value))
            missing.append(value);
    }
    // Without a secure store, a row that holds one of the missing secrets fails when it is written.
    if (missing.isEmpty() || !secrets)
        co_return;
    QCoro::Task<QByteArray> keying = referenceKey(secrets);
    const QByteArray key = co_await std::move(keying);
    // The ledger names an entry before the entry exists: an entry is never made unseen by the sweeps.
    QCoro::Task<bool> loading = loadLedger(secrets);
    co_await std::move(loading);
    bool listed = false;
    for (const QString &value : std::as_const(missing)) {
        const QString ref = referenceFor(value, key);
        if (!_ledger->contains(ref)) {
            _ledger->insert(ref);
            listed = true;
        }
    }
    if (listed) {
        QCoro::Task<void> saving = saveLedger(secrets);
        co_await std::move(saving);
    }
    for (const QString &value : std::as_const(missing)) {
        if (_refByValue.contains(value) || _retired.contains(value))
            continue;
        const QString ref = referenceFor(value, key);
        co_await secrets->writeSecret(keys::storedSecret(ref), value);
        add(value, ref);
    }
}

QString StoredSecretVault::referenceFor(const QString &value, const QByteArray &key) const
{
    // The scope goes in first: the same secret has a reference (and an entry) of its own per file.
    const QByteArray scoped = _scope.toLatin1() + '\0' + value.toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(scoped, key, QCryptographicHash::Sha256)
                                   .left(SecretReferenceCodec::refLength / 2)
                                   .toHex());
}

QCoro::Task<bool> StoredSecretVault::loadLedger(std::shared_ptr<CredentialStore> secrets)
{
    if (_ledger)
        co_return true;
    const std::optional<QString> stored = co_await secrets->readSecret(keys::storedSecretRefs(_scope));
    QSet<QString> refs;
    if (stored) {
        for (const QString &ref : stored->split(u',', Qt::SkipEmptyParts))
            refs.insert(ref);
    }
    // Another call may have loaded it meanwhile: what it holds in memory is the newer.
    if (!_ledger)
        _ledger = std::move(refs);
    co_return stored.has_value();
}

QCoro::Task<void> StoredSecretVault::saveLedger(std::shared_ptr<CredentialStore> secrets)
{
    QStringList refs(_ledger->cbegin(), _ledger->cend());
    refs.sort();
    const QString joined = refs.join(u',');
    if (refs.isEmpty())
        co_await secrets->deleteSecret(keys::storedSecretRefs(_scope));
    else
        co_await secrets->writeSecret(keys::storedSecretRefs(_scope), joined);
}

QCoro::Task<void> StoredSecretVault::sweep(std::shared_ptr<CredentialStore> secrets,
                                           std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles,
                                           std::function<QCoro::Task<QSet<QString>>()> scanReferences)
{
    if (!secrets)
        co_return;
    // One sweep after another: each waits for the one before it (which never fails its future).
    std::optional<QFuture<void>> previous = std::exchange(_lastSweep, std::nullopt);
    QPromise<void> done;
    done.start();
    _lastSweep = done.future();
    if (previous)
        co_await *previous;
    std::exception_ptr error;
    try {
        QCoro::Task<void> sweeping = sweepOnce(secrets, std::move(loadProfiles), std::move(scanReferences));
        co_await std::move(sweeping);
    } catch (...) {
        error = std::current_exception();
    }
    done.finish();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> StoredSecretVault::sweepOnce(std::shared_ptr<CredentialStore> secrets,
                                               std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles,
                                               std::function<QCoro::Task<QSet<QString>>()> scanReferences)
{
    // Every secret of every stored playlist stays: rows are written with it from now on.
    QCoro::Task<QList<SourceProfile>> loading = loadProfiles();
    const QList<SourceProfile> profiles = co_await std::move(loading);
    QStringList live;
    for (const SourceProfile &profile : profiles) {
        live += profileSecretValues(profile);
        QCoro::Task<SourceProfileSecret> reading = readSourceProfileSecret(secrets, profile.id);
        const SourceProfileSecret secret = co_await std::move(reading);
        for (const auto *field : {&secret.username, &secret.password, &secret.token}) {
            if (*field && !(*field)->isEmpty())
                live.append(**field);
        }
    }
    learn(live);
    // Without the key no reference was ever made, so there is no entry to remove.
    const std::optional<QString> storedKey = co_await secrets->readSecret(keys::storedSecretKey);
    if (!storedKey)
        co_return;
    QCoro::Task<QByteArray> keying = referenceKey(secrets);
    const QByteArray key = co_await std::move(keying);
    QCoro::Task<bool> ledgerLoading = loadLedger(secrets);
    const bool ledgerKept = co_await std::move(ledgerLoading);

    QSet<QString> kept;
    for (const QString &value : std::as_const(live)) {
        kept.insert(referenceFor(value, key));
        if (const auto ref = _refByValue.constFind(value); ref != _refByValue.cend())
            kept.insert(*ref);
    }
    QSet<QString> candidates = *_ledger;
    candidates.subtract(kept);
    if (candidates.isEmpty() && ledgerKept)
        co_return;

    // The values of the candidates get no reference while the rows are read and the entries removed:
    // no row written from now on can refer to an entry that goes.
    QHash<QString, QString> retiring; // reference → value
    for (const QString &ref : std::as_const(candidates)) {
        const auto value = _valueByRef.constFind(ref);
        if (value == _valueByRef.cend())
            continue;
        retiring.insert(ref, *value);
        _retired.insert(*value);
        if (_refByValue.value(*value) == ref)
            _refByValue.remove(*value);
        _table.reset();
    }
    const auto keepReference = [this](const QString &ref, const QString &value) {
        if (_retired.remove(value) && !_refByValue.contains(value))
            _refByValue.insert(value, ref);
        _table.reset();
    };
    try {
        QCoro::Task<QSet<QString>> scanning = scanReferences();
        const QSet<QString> referenced = co_await std::move(scanning);
        // Entries made before the ledger was kept: those that rows refer to or that playlists hold
        // are listed now.
        bool changed = false;
        QSet<QString> listed = referenced;
        if (!ledgerKept)
            listed.unite(kept);
        for (const QString &ref : std::as_const(listed)) {
            if (!_ledger->contains(ref)) {
                _ledger->insert(ref);
                changed = true;
            }
        }
        for (const QString &ref : std::as_const(candidates)) {
            const auto value = retiring.constFind(ref);
            if (referenced.contains(ref)) {
                if (value != retiring.cend())
                    keepReference(ref, *value);
                continue;
            }
            // A playlist took the value up again: its entry stays.
            if (value != retiring.cend() && !_retired.contains(*value))
                continue;
            const QString entry = keys::storedSecret(ref);
            co_await secrets->deleteSecret(entry);
            if (value != retiring.cend() && !_retired.contains(*value))
                continue; // taken up while the entry went: it is written anew before any row needs it
            _valueByRef.remove(ref);
            _ledger->remove(ref);
            changed = true;
        }
        if (changed) {
            QCoro::Task<void> saving = saveLedger(secrets);
            co_await std::move(saving);
        }
    } catch (...) {
        // Entries still listed keep their values' references.
        for (auto it = retiring.cbegin(); it != retiring.cend(); ++it) {
            if (_ledger->contains(it.key()))
                keepReference(it.key(), it.value());
        }
        throw;
    }
}

QCoro::Task<std::optional<QString>> StoredSecretVault::resolve(std::shared_ptr<CredentialStore> secrets, QString ref)
{
    if (const auto known = _valueByRef.constFind(ref); known != _valueByRef.cend())
        co_return *known;
    if (!secrets)
        co_return std::nullopt;
    const std::optional<QString> value = co_await secrets->readSecret(keys::storedSecret(ref));
    if (value && !value->isEmpty())
        add(*value, ref);
    co_return value;
}

} // namespace kestro
