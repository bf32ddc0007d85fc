#pragma once

#include <QString>

namespace kestro {

// Whether an address from a playlist, a provider or the other window may be handed to the media engine:
// only network stream schemes with a host. Local files, device and filter inputs ("av://", "lavfi://",
// "file://", bare paths) and the engine's own pseudo-protocols are refused.
bool isPermittedStreamAddress(const QString &address);

// Whether a subtitle address may be loaded: http or https with a host, or an absolute local path or
// "file:" address (subtitle files are chosen by the user).
bool isPermittedSubtitleAddress(const QString &address);

} // namespace kestro
