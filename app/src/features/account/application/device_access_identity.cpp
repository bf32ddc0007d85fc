/*
 * Joins the device identifier, the stored device key and the addresses fixed at build time into
 * one value for display. The identity is watched, whereas the key is read from the secure store
 * once per evaluation, so a key stored later shows only when the provider is invalidated, as the
 * account sync does.
 */
#include "features/account/application/device_access_identity.h"

#include "services/service_providers.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_keys.h"

#include <kestro/build_config.h>

namespace kestro {

const FutureProvider<std::optional<DeviceAccessIdentity>> deviceAccessIdentityProvider(
    [](Ref ref) -> QCoro::Task<std::optional<DeviceAccessIdentity>> {
        const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
        QCoro::Task<DeviceIdentity> loadingIdentity = ref.watchFuture(deviceIdentityProvider);
        const DeviceIdentity identity = co_await std::move(loadingIdentity);
        QCoro::Task<std::optional<QString>> readingKey = secrets->readSecret(secure_store_keys::deviceKey);
        const std::optional<QString> key = co_await std::move(readingKey);
        // If either half is missing or empty the result is none, never a record with a blank
        // field.
        if (identity.deviceIdentifier.isEmpty() || !key || key->isEmpty())
            co_return std::nullopt;
        co_return DeviceAccessIdentity{
            .deviceIdentifier = identity.deviceIdentifier,
            .deviceKey = *key,
            .websiteAddress = QStringLiteral(KESTRO_WEBSITE_URL),
            .supportAddress = QStringLiteral(KESTRO_SUPPORT_URL),
        };
    });

} // namespace kestro
