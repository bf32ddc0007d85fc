/*
 * Logs the failures that detach() catches.
 */
#include "core/async/detach.h"

namespace kestro {

void logDetachedFailure(LogCategory category, const char *what, const char *reason)
{
    // Null comes from detach()'s catch-all, which has no what().
    if (reason)
        qCWarning(category) << what << "failed:" << reason;
    else
        qCWarning(category) << what << "failed";
}

} // namespace kestro
