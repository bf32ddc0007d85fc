#pragma once

#include "features/player/domain/stream_address_policy.h"

#include <QString>

namespace kestro {

// isPermittedStreamAddress (network stream schemes with a host) comes from the domain rule above.

// Whether a subtitle address may be loaded: http or https with a host, or an absolute local path or
// "file:" address (subtitle files are chosen by the user).
bool isPermittedSubtitleAddress(const QString &address);

} // namespace kestro
