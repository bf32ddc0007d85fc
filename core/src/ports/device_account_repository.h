#pragma once

#include "features/account/domain/device_account_status.h"
#include "features/sources/domain/source_profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace kestro {

class LocalMetadataStore; // the data layer's metadata store, whose favourites are synchronised

// The device's account on the maker's web service.
class DeviceAccountRepository {
public:
    virtual ~DeviceAccountRepository() = default;
    // Signs the device in (or registers it) and asks for the device status.
    virtual QCoro::Task<DeviceAccountStatus> initializeDevice(QString deviceIdentifier) = 0;
    // The account's playlists as sources, in the service's order; empty without a token.
    virtual QCoro::Task<QList<SourceProfile>> fetchPlaylists() = 0;
    // Synchronises the store's favourites with the account at the given generation.
    virtual QCoro::Task<void> syncFavorites(LocalMetadataStore &store, qint64 generation) = 0;
};

} // namespace kestro
