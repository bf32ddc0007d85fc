/*
 * Each call is recorded before its scripted failure is raised, so a test can count attempts that
 * failed as well as those that succeeded. The three operations fail independently, each through
 * its own failure field.
 */
#pragma once

#include "ports/device_account_repository.h"
#include "testing/fakes/fake_failure.h"

#include <utility>

#include <QStringList>

namespace kestro::testing {

// Answers with scripted values and records what it was asked.
class FakeDeviceAccountRepository final : public DeviceAccountRepository {
public:
    DeviceAccountStatus status;
    QList<SourceProfile> playlists;
    FakeFailure initializeFailure;
    FakeFailure fetchFailure;
    FakeFailure syncFailure;
    QStringList initializedWith;
    int fetchCount = 0;
    QList<qint64> syncedGenerations;

    QCoro::Task<DeviceAccountStatus> initializeDevice(QString deviceIdentifier) override
    {
        initializedWith.append(deviceIdentifier);
        initializeFailure.raiseIfSet();
        // The const view makes this a copy, so a second call gets the same status.
        co_return std::as_const(status);
    }
    QCoro::Task<QList<SourceProfile>> fetchPlaylists() override
    {
        ++fetchCount;
        fetchFailure.raiseIfSet();
        co_return std::as_const(playlists);
    }
    // The store is neither read nor written; only the generation number is kept, in call order.
    QCoro::Task<void> syncFavorites(LocalMetadataStore &, qint64 generation) override
    {
        syncedGenerations.append(generation);
        syncFailure.raiseIfSet();
        co_return;
    }
};

} // namespace kestro::testing
