#pragma once

#include "features/account/domain/app_update.h"

#include <QString>

#include <optional>

namespace kestro {

// The result of a device sign-in to the maker's service.
struct DeviceAccountStatus {
    QString deviceKey{};      // the device key held after the sign-in, possibly empty
    qint64 syncGeneration = 1; // the account's sync generation
    std::optional<AppUpdate> update{};

    friend bool operator==(const DeviceAccountStatus &, const DeviceAccountStatus &) = default;
};

} // namespace kestro
