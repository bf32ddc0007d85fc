#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kestro {

// Secrets by key (tokens, device key, playlist credentials), kept in the platform's secure store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<std::optional<QString>> readSecret(QString key) = 0;
    virtual QCoro::Task<void> writeSecret(QString key, QString value) = 0;
    virtual QCoro::Task<void> deleteSecret(QString key) = 0;
};

} // namespace kestro
