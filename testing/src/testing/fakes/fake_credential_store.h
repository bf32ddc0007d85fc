/*
 * Each operation first raises the scripted failure, if one is set, and only then touches the map,
 * so a failed call changes nothing. The exception reaches the caller when it awaits the task.
 */
#pragma once

#include "ports/credential_store.h"
#include "testing/fakes/fake_failure.h"

#include <utility>

#include <QHash>

namespace kestro::testing {

// Secrets in a plain map; for tests that need no real keyring.
class FakeCredentialStore final : public CredentialStore {
public:
    QHash<QString, QString> secrets;
    FakeFailure failure;
    int readCount = 0;

    QCoro::Task<std::optional<QString>> readSecret(QString key) override
    {
        failure.raiseIfSet();
        // Stands after the failure check, so reads that fail are not counted.
        ++readCount;
        // A lookup by iterator tells a missing key from one stored with an empty value.
        const auto found = secrets.constFind(key);
        if (found == secrets.constEnd())
            co_return std::nullopt;
        co_return *found;
    }
    QCoro::Task<void> writeSecret(QString key, QString value) override
    {
        failure.raiseIfSet();
        secrets.insert(key, value);
        co_return;
    }
    QCoro::Task<void> deleteSecret(QString key) override
    {
        failure.raiseIfSet();
        secrets.remove(key);
        co_return;
    }
};

} // namespace kestro::testing
