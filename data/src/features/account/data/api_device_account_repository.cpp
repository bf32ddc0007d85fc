/*
 * Signs the device in to the web service and keeps the resulting token, device key, identity and
 * sync generation in the credential store. initializeDevice works down a ladder: the stored token,
 * then a login with the device key, then registration. Only a rejection moves it to the next step;
 * other HTTP errors from those checks are rethrown, so an outage does not register the device
 * anew. requestDeviceStatus serves all three paths, and fetchPlaylists and syncFavorites depend on
 * the credentials they leave behind.
 */
#include "features/account/data/api_device_account_repository.h"

#include "core/security/secure_store_keys.h"
#include "core/database/local_metadata_store.h"
#include "core/device/installed_app_metadata.h"
#include "core/json/json_fields.h"
#include "core/network/http_error.h"
#include "core/network/web_service_client.h"
#include "features/favorites/data/favorite_sync_service.h"
#include "features/sources/data/cloud_playlists.h"
#include "ports/credential_store.h"

namespace kestro {

namespace {

const QString &kTokenKey = secure_store_keys::apiToken;
const QString &kDeviceKey = secure_store_keys::deviceKey;
const QString &kGenerationKey = secure_store_keys::syncGeneration;
const QString &kIdentityKey = secure_store_keys::deviceIdentityId;

} // namespace

ApiDeviceAccountRepository::ApiDeviceAccountRepository(WebServiceClient &service, CredentialStore &credentials,
                                                       std::shared_ptr<NativeChannel> windowChannel)
    : _service(service), _credentials(credentials), _channel(std::move(windowChannel))
{
}

QCoro::Task<DeviceAccountStatus> ApiDeviceAccountRepository::initializeDevice(QString deviceIdentifier)
{
    // A secret that is absent reads as empty text, and the steps below treat empty as "not there".
    const QString token = (co_await _credentials.readSecret(kTokenKey)).value_or(QString());
    const QString deviceKey = (co_await _credentials.readSecret(kDeviceKey)).value_or(QString());

    // 1. A stored token that the service still accepts.
    // (Results are taken out of the try blocks: GCC 12 mishandles co_return co_await inside them.)
    std::optional<DeviceAccountStatus> status;
    if (!token.isEmpty()) {
        // A rejected check skips the status request and goes on to the device key.
        bool valid = true;
        try {
            co_await _service.checkDevice(token);
        } catch (const HttpError &error) {
            if (!WebServiceClient::isRejection(error))
                throw;
            valid = false;
        }
        if (valid) {
            try {
                // The token can still be refused here, after the check passed; `status` then stays
                // empty and control falls through to the key login.
                status = co_await requestDeviceStatus(token);
            } catch (const HttpError &error) {
                if (!WebServiceClient::isRejection(error))
                    throw;
            }
            if (status)
                co_return *status;
        }
    }

    // 2. A new token for the device key.
    if (!deviceKey.isEmpty()) {
        // Declared outside the try block because the token is stored and used only after the login
        // is known to have succeeded.
        QString fresh;
        bool rejected = false;
        try {
            const QJsonObject reply = co_await _service.loginWithDeviceKey(deviceIdentifier, deviceKey);
            fresh = json::textOrEmpty(reply.value(QStringLiteral("token")));
        } catch (const HttpError &error) {
            if (!WebServiceClient::isRejection(error))
                throw;
            rejected = true;
        }
        if (!rejected) {
            // Stored before the status request, so the new token is kept even if that request
            // fails with an error that is rethrown.
            if (!fresh.isEmpty())
                co_await _credentials.writeSecret(kTokenKey, fresh);
            try {
                status = co_await requestDeviceStatus(fresh);
            } catch (const HttpError &error) {
                if (!WebServiceClient::isRejection(error))
                    throw;
                rejected = true;
            }
            if (status)
                co_return *status;
        }
        // The key stays: only a registration reply with a new key replaces it.
        co_await _credentials.deleteSecret(kTokenKey);
    }

    // 3. Register as a new device.
    co_return co_await registerDevice(deviceIdentifier);
}

QCoro::Task<DeviceAccountStatus> ApiDeviceAccountRepository::registerDevice(QString deviceIdentifier)
{
    // Read afresh for this call, through the window channel given to the constructor.
    const InstalledAppMetadataMap metadata = co_await InstalledAppMetadata::read(_channel);
    const QJsonObject reply = co_await _service.registerDevice(deviceIdentifier, metadata);

    const QString token = json::textOrEmpty(reply.value(QStringLiteral("token")));
    // The fields of the reply are stored independently: a missing one leaves the secret already
    // held under its key untouched.
    if (!token.isEmpty())
        co_await _credentials.writeSecret(kTokenKey, token);
    const QString key = json::textOrEmpty(reply.value(QStringLiteral("device_key"))).trimmed();
    if (!key.isEmpty())
        co_await _credentials.writeSecret(kDeviceKey, key);
    // A missing "device" turns into an empty object, so the lookup yields no string and the stored
    // identity is kept.
    const QJsonValue registered = reply.value(QStringLiteral("device")).toObject().value(QStringLiteral("device_identifier"));
    if (registered.isString() && !registered.toString().isEmpty())
        co_await _credentials.writeSecret(kIdentityKey, registered.toString());

    if (!token.isEmpty()) {
        std::optional<DeviceAccountStatus> status;
        try {
            status = co_await requestDeviceStatus(token);
        } catch (const HttpError &) {
            // Signed in all the same; the status comes with the next run.
        }
        if (status)
            co_return *status;
        // Reached only when the status request failed; requestDeviceStatus normally writes the
        // generation, so the starting value is set here to match the status returned below.
        co_await _credentials.writeSecret(kGenerationKey, QStringLiteral("1"));
    }
    DeviceAccountStatus status;
    // Read back from the store, not taken from the reply, so a key from an earlier registration is
    // still returned when this reply brought none.
    status.deviceKey = (co_await _credentials.readSecret(kDeviceKey)).value_or(QString());
    status.syncGeneration = 1;
    co_return status;
}

QCoro::Task<DeviceAccountStatus> ApiDeviceAccountRepository::requestDeviceStatus(QString token)
{
    const InstalledAppMetadataMap metadata = co_await InstalledAppMetadata::read(_channel);
    const QJsonObject reply = co_await _service.sendDeviceStatus(token, metadata);
    DeviceAccountStatus status;
    const QJsonValue generation = reply.value(QStringLiteral("sync_generation"));
    // Only a JSON number counts: 7 gives 7, while the text "7" or a missing field gives 1.
    status.syncGeneration = generation.isDouble() ? qint64(generation.toDouble()) : 1;
    // Written before the status is returned, so a failure to store it fails the whole request.
    co_await _credentials.writeSecret(kGenerationKey, QString::number(status.syncGeneration));
    status.update = AppUpdate::fromApi(reply.value(QStringLiteral("release")));
    status.deviceKey = (co_await _credentials.readSecret(kDeviceKey)).value_or(QString());
    co_return status;
}

QCoro::Task<QList<SourceProfile>> ApiDeviceAccountRepository::fetchPlaylists()
{
    const QString token = (co_await _credentials.readSecret(kTokenKey)).value_or(QString());
    QList<SourceProfile> profiles;
    // Without a token the list is empty and no request is made, so callers cannot tell this from
    // an account without playlists.
    if (token.isEmpty())
        co_return profiles;
    auto &service = _service;
    // Pages count from 1 and are fetched one after another, which keeps the profiles in the
    // service's order.
    for (int page = 1;; ++page) {
        const cloud_playlists::ListingPage listing = co_await cloud_playlists::fetchPage(service, token, page);
        for (const QJsonValue &element : listing.data) {
            // Entries that are not objects are skipped and do not fail the listing.
            if (element.isObject())
                profiles.append(cloud_playlists::profileFromListing(element.toObject()));
        }
        // Tested after the fetch, so page 1 is always requested: a last page of 3 means three
        // requests, 0 or 1 means one.
        if (page >= listing.lastPage)
            break;
    }
    co_return profiles;
}

QCoro::Task<void> ApiDeviceAccountRepository::syncFavorites(LocalMetadataStore &store, qint64 generation)
{
    const std::shared_ptr<FavoriteSyncService> sync = FavoriteSyncService::forStore(_service, _credentials, store);
    // The store's callback holds only a weak reference, so it does not keep the sync service alive
    // and does nothing once the service is gone.
    std::weak_ptr<FavoriteSyncService> weak = sync;
    // Set before the sync starts, so changes made while it runs are reported too; it replaces any
    // earlier handler on the store.
    store.onFavoritesChanged = [weak] {
        if (auto service = weak.lock())
            service->changed();
    };
    // The local shared pointer keeps the service alive until this finishes.
    co_await sync->sync(generation);
}

} // namespace kestro
