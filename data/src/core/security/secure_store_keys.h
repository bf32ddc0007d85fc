#pragma once

#include <QString>

namespace kestro::secure_store_keys {

// Every key under which the application keeps a secret in the platform's secure store.
inline const QString apiToken = QStringLiteral("kestro.api.token");
inline const QString deviceKey = QStringLiteral("kestro.device.key");
inline const QString syncGeneration = QStringLiteral("kestro.sync.generation");
inline const QString deviceIdentityId = QStringLiteral("device.identity.id");
inline const QString deviceIdentityMac = QStringLiteral("device.identity.mac");
inline const QString deviceIdentityBinding = QStringLiteral("device.identity.binding.v1");

// "source_profile:" + profile id + ":" + "username", "password" or "token".
inline QString sourceProfileSecret(const QString &profileId, const QString &name)
{
    return QStringLiteral("source_profile:") + profileId + QLatin1Char(':') + name;
}
// Playlist secrets that stored addresses refer to: "stored_secret:" + reference, and the key from
// which the references are derived.
inline QString storedSecret(const QString &ref)
{
    return QStringLiteral("stored_secret:") + ref;
}
inline const QString storedSecretKey = QStringLiteral("kestro.stored_secret.key");
// The references of every "stored_secret:" entry the stores on one database file may have made,
// comma-separated, so that entries that no stored row refers to any more can be found and removed:
// "kestro.stored_secret.refs:" + the scope of that file (two data folders may share one keyring).
inline QString storedSecretRefs(const QString &scope)
{
    return QStringLiteral("kestro.stored_secret.refs:") + scope;
}

inline const QString usernameName = QStringLiteral("username");
inline const QString passwordName = QStringLiteral("password");
inline const QString tokenName = QStringLiteral("token");

} // namespace kestro::secure_store_keys
