/*
 * Accepts a stream address by its scheme and host, against a fixed set built on the first call.
 */
#include "features/player/domain/stream_address_policy.h"

#include <QSet>
#include <QUrl>

namespace kestro {

bool isPermittedStreamAddress(const QString &address)
{
    static const QSet<QString> schemes{
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("rtsp"),  QStringLiteral("rtsps"), QStringLiteral("udp"),   QStringLiteral("rtp"),
        QStringLiteral("srt"),   QStringLiteral("mms"),   QStringLiteral("mmsh"),
    };
    // Strict parsing makes a malformed address invalid instead of repairing it; blank input is
    // invalid too.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return schemes.contains(url.scheme().toLower()) && !url.host().isEmpty();
}

} // namespace kestro
