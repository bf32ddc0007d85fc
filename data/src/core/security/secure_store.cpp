/*
 * Passes each secret operation straight to the shared key-value store and returns its task, adding
 * no caching, retry or error handling of its own.
 */
#include "core/security/secure_store.h"

namespace kestro {

SecureStore::SecureStore(std::shared_ptr<SecureKeyValueStore> store) : _store(std::move(store)) {}

QCoro::Task<std::optional<QString>> SecureStore::readSecret(QString key)
{
    return _store->read(std::move(key));
}

QCoro::Task<void> SecureStore::writeSecret(QString key, QString value)
{
    return _store->write(std::move(key), std::move(value));
}

QCoro::Task<void> SecureStore::deleteSecret(QString key)
{
    return _store->remove(std::move(key));
}

} // namespace kestro
