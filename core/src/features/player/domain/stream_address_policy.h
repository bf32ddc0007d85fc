#pragma once

#include <QString>

namespace kestro {

// Whether an address from a playlist, a provider or the other window may be handed to the media engine:
// only network stream schemes with a host. Local files, device and filter inputs ("av://", "lavfi://",
// "file://", bare paths) and the engine's own pseudo-protocols are refused. Catalogue parsers apply it
// to every address a provider hands over; the media engine applies it again before opening.
bool isPermittedStreamAddress(const QString &address);

} // namespace kestro
