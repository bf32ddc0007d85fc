#pragma once

#include "ports/clock.h"

#include <QString>

namespace kestro {

// An account expiry instant as the local date "dd/MM/yyyy" (05/03/2026).
QString formatExpiryDate(Instant instantMicros);

} // namespace kestro
