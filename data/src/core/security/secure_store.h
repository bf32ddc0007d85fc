#pragma once

#include "ports/credential_store.h"
#include "ports/secure_key_value_store.h"

#include <memory>

namespace kestro {

// Secrets by key in the platform's secure store (the keyring). Every failure of the keyring reaches the
// caller as an error (SecureStoreError); nothing is ever kept anywhere else instead.
class SecureStore final : public CredentialStore {
public:
    explicit SecureStore(std::shared_ptr<SecureKeyValueStore> store);

    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<void> writeSecret(QString key, QString value) override;
    QCoro::Task<void> deleteSecret(QString key) override;

private:
    std::shared_ptr<SecureKeyValueStore> _store;
};

} // namespace kestro
