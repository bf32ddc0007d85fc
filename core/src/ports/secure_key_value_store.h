#pragma once

#include "ports/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kestro {

// A failure of the secure store itself (no keyring, locked keyring, access refused).
class SecureStoreError : public KestroError {
public:
    using KestroError::KestroError;
};

// The platform's secure key-value store (the system keyring). Every operation may fail with a
// SecureStoreError (no keyring, locked keyring); nothing ever falls back to keeping a secret in the clear.
class SecureKeyValueStore {
public:
    virtual ~SecureKeyValueStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0; // removing an absent key is not an error
};

} // namespace kestro
