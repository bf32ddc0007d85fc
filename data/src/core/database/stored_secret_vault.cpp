#include "core/database/stored_secret_vault.h"

#include "core/security/secure_store_keys.h"
#include "ports/errors.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <map>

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
        if (!value.isEmpty() && !_known.contains(value)) {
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
    if (_key)
        co_return *_key;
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
    co_return *_key;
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
        if (!_refByValue.contains(value))
            missing.append(value);
    }
    // Without a secure store, a row that holds one of the missing secrets fails when it is written.
    if (missing.isEmpty() || !secrets)
        co_return;
    QCoro::Task<QByteArray> keying = referenceKey(secrets);
    const QByteArray key = co_await std::move(keying);
    for (const QString &value : std::as_const(missing)) {
        if (_refByValue.contains(value))
            continue;
        const QString ref = QString::fromLatin1(
            QMessageAuthenticationCode::hash(value.toUtf8(), key, QCryptographicHash::Sha256)
                .left(SecretReferenceCodec::refLength / 2)
                .toHex());
        co_await secrets->writeSecret(keys::storedSecret(ref), value);
        add(value, ref);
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
