#pragma once

#include <QString>

namespace kestro {

// How this installation identifies itself to the maker's service.
struct DeviceIdentity {
    QString deviceIdentifier; // six two-digit upper-case hexadecimal groups joined by ":"
    QString platform;         // "Windows" on Windows

    friend bool operator==(const DeviceIdentity &, const DeviceIdentity &) = default;
};

} // namespace kestro
