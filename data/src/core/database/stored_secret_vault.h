#pragma once

#include "core/database/secret_reference_codec.h"
#include "features/sources/domain/source_profile.h"
#include "ports/credential_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// What the stores on one database file know of the playlist secrets: every secret value of every
// playlist they have met, and for each a reference under which the secure store keeps it. Shared by
// every store of the process on that file (the main window's and the floating window's), so that a
// secret learnt by one is kept out of the rows the other writes. Used on the interface thread only.
//
// References are an HMAC-SHA-256 of the secret under a random key kept in the secure store: the same
// secret gets the same reference in every session, and the file alone tells nothing about it.
class StoredSecretVault {
public:
    static std::shared_ptr<StoredSecretVault> forDatabase(const QString &path);

    // Secret values (empty ones are ignored) that rows must not hold from now on.
    void learn(const QStringList &values);
    void learn(const SourceProfileSecret &secret);

    // The current table; rows written with it hold no secret the vault has a reference for.
    std::shared_ptr<const SecretTable> table();

    // Makes sure every secret of every playlist in the database is known and has its reference in the
    // secure store. `loadProfiles` lists the stored playlists (without their secrets). Throws when the
    // secure store fails. Without a secure store, secrets stay without reference (see SecretTable).
    QCoro::Task<void> prepareForWrite(std::shared_ptr<CredentialStore> secrets,
                                      std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles);

    // The secret behind a reference: from memory, else from the secure store (none without one).
    QCoro::Task<std::optional<QString>> resolve(std::shared_ptr<CredentialStore> secrets, QString ref);

    // Removes from the secure store every stored secret that neither a stored playlist holds nor a
    // stored row refers to. `loadProfiles` lists the stored playlists; `scanReferences` gives the
    // references that the rows hold, read after every write sent before it. Sweeps run one after
    // another. Meanwhile a row that would hold a secret being removed cannot be written (as without a
    // secure store); a secret that a playlist takes up again is kept.
    QCoro::Task<void> sweep(std::shared_ptr<CredentialStore> secrets,
                            std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles,
                            std::function<QCoro::Task<QSet<QString>>()> scanReferences);

private:
    StoredSecretVault();
    void add(const QString &raw, const QString &ref);
    QCoro::Task<QByteArray> referenceKey(std::shared_ptr<CredentialStore> secrets);
    QString referenceFor(const QString &value, const QByteArray &key) const;
    // The references of the entries made, read from the secure store once; false when it has none
    // (entries made before it was kept may exist).
    QCoro::Task<bool> loadLedger(std::shared_ptr<CredentialStore> secrets);
    QCoro::Task<void> saveLedger(std::shared_ptr<CredentialStore> secrets);
    QCoro::Task<void> sweepOnce(std::shared_ptr<CredentialStore> secrets,
                                std::function<QCoro::Task<QList<SourceProfile>>()> loadProfiles,
                                std::function<QCoro::Task<QSet<QString>>()> scanReferences);

    QSet<QString> _known;
    // Known values whose entry a sweep removes or removed: no reference is made for them again unless
    // a playlist holds them again.
    QSet<QString> _retired;
    std::optional<QSet<QString>> _ledger;
    std::optional<QFuture<void>> _lastSweep;
    QHash<QString, QString> _refByValue;
    QHash<QString, QString> _valueByRef;
    std::optional<QByteArray> _key;
    bool _profilesLoaded = false;
    QString _scope; // of the database file, in its references and its ledger's key
    std::shared_ptr<const SecretTable> _table;
};

// The secrets a playlist carries: its user name, password and access token, and the `username` and
// `password` values of its playlist address (an Xtream Codes link).
QStringList profileSecretValues(const SourceProfile &profile);

// Reads one playlist's three secrets ("source_profile:<id>:username|password|token").
QCoro::Task<SourceProfileSecret> readSourceProfileSecret(std::shared_ptr<CredentialStore> secrets, QString profileId);

} // namespace kestro
