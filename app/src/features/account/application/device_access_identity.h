#pragma once

// What the device is known by at the maker's service, as the playlist access panel, the About page
// and the home dashboard show it: the device identifier, the device key and the configured site and
// support addresses.

#include "state/providers.h"

#include <QString>

#include <optional>

namespace kestro {

struct DeviceAccessIdentity {
    QString deviceIdentifier;
    QString deviceKey;
    QString websiteAddress;
    QString supportAddress;

    friend bool operator==(const DeviceAccessIdentity &, const DeviceAccessIdentity &) = default;
};

// None until the identifier and the device key are both known and non-empty. Read again at the end
// of every cloud account sync, so that a newly issued key shows.
extern const FutureProvider<std::optional<DeviceAccessIdentity>> deviceAccessIdentityProvider;

} // namespace kestro
