#pragma once

#include "ports/device_account_repository.h"

#include <memory>

namespace kestro {

class CredentialStore;
class HttpClient;
class NativeChannel;
class WebServiceClient;

// The device's account on the maker's service: signs the device in by itself (token check, key
// login, registration) and asks for the device status; lists the cloud playlists; starts the
// favourites sync of a metadata store.
class ApiDeviceAccountRepository final : public DeviceAccountRepository {
public:
    // windowChannel answers deviceModel for the app metadata; it may be null (no host).
    ApiDeviceAccountRepository(WebServiceClient &service, CredentialStore &credentials,
                               std::shared_ptr<NativeChannel> windowChannel);

    QCoro::Task<DeviceAccountStatus> initializeDevice(QString deviceIdentifier) override;
    QCoro::Task<QList<SourceProfile>> fetchPlaylists() override;
    QCoro::Task<void> syncFavorites(LocalMetadataStore &store, qint64 generation) override;

private:
    QCoro::Task<DeviceAccountStatus> requestDeviceStatus(QString token);
    QCoro::Task<DeviceAccountStatus> registerDevice(QString deviceIdentifier);

    WebServiceClient &_service;
    CredentialStore &_credentials;
    std::shared_ptr<NativeChannel> _channel;
};

} // namespace kestro
