#include "plugins/media_engine/stream_address_policy.h"

#include <QDir>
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
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return schemes.contains(url.scheme().toLower()) && !url.host().isEmpty();
}

bool isPermittedSubtitleAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (QDir::isAbsolutePath(trimmed) && !trimmed.contains(QStringLiteral("://")))
        return true;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("file"))
        return url.isLocalFile() && !url.toLocalFile().isEmpty();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

} // namespace kestro
