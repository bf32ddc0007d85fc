/*
 * Turns a microsecond instant into a calendar day in the machine's time zone, via UTC
 * milliseconds.
 */
#include "identity/format_expiry_date.h"

#include <QDateTime>

namespace kestro {

QString formatExpiryDate(Instant instantMicros)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instantMicros / 1000, Qt::UTC).toLocalTime();
    return local.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace kestro
