#pragma once

#include <QString>

#include <optional>

namespace kestro {

// The playlist management page of this device: the site (or the configured web site address when
// none is given) with the path "/device-login", an empty query and the form-encoded
// "device_identifier" and "device_key" in the fragment. None unless both values are non-blank and the
// site is an http or https address with a host.
std::optional<QString> playlistManagementUri(const std::optional<QString> &siteAddress,
                                             const std::optional<QString> &deviceIdentifier,
                                             const std::optional<QString> &deviceKey);

} // namespace kestro
