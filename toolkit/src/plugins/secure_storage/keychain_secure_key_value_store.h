#pragma once

#include "ports/secure_key_value_store.h"

#include <QString>

namespace kestro {

// The secure store over the system keyring (Secret Service on Linux, Credential Manager on Windows).
// Secrets never fall back to a plain file: a missing or locked keyring is a SecureStoreError.
class KeychainSecureKeyValueStore : public SecureKeyValueStore {
public:
    static constexpr const char *serviceName = "kestro.secure_storage";

    // `service` groups the entries of this program in the keyring.
    explicit KeychainSecureKeyValueStore(QString service = QStringLiteral("KestroPlayer"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

} // namespace kestro
