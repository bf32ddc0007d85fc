/*
 * Sorts a trimmed subtitle address by form: an absolute path passes at once, anything else must
 * parse strictly as a URL with an accepted scheme.
 */
#include "plugins/media_engine/stream_address_policy.h"

#include <QDir>
#include <QUrl>

namespace kestro {

bool isPermittedSubtitleAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Tested before URL parsing, since a bare path such as /subs/a.srt has no scheme and would be
    // refused below.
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
