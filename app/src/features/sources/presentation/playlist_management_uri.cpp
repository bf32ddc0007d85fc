/*
 * Builds the link to the device's management page from the scheme, user info, host and port of the
 * site; a path, query or fragment in the site address is dropped.
 */
#include "features/sources/presentation/playlist_management_uri.h"

#include "core/network/query_encoding.h"

#include <kestro/build_config.h>

#include <QUrl>

namespace kestro {

std::optional<QString> playlistManagementUri(const std::optional<QString> &siteAddress,
                                             const std::optional<QString> &deviceIdentifier,
                                             const std::optional<QString> &deviceKey)
{
    // Trimming first makes a value of blanks count as missing, and keeps stray spaces out of the
    // link.
    const QString identifier = deviceIdentifier.value_or(QString()).trimmed();
    const QString key = deviceKey.value_or(QString()).trimmed();
    if (identifier.isEmpty() || key.isEmpty())
        return std::nullopt;
    // The fallback covers an absent address alone: an empty one is parsed as it is and ends in no
    // link.
    const QUrl site(siteAddress.value_or(QStringLiteral(KESTRO_WEBSITE_URL)), QUrl::StrictMode);
    const QString scheme = site.scheme().toLower();
    if (!site.isValid() || (scheme != u"https" && scheme != u"http") || site.host().isEmpty())
        return std::nullopt;
    QUrl origin;
    origin.setScheme(site.scheme());
    origin.setUserInfo(site.userInfo(QUrl::FullyEncoded), QUrl::TolerantMode);
    origin.setHost(site.host(QUrl::FullyEncoded), QUrl::TolerantMode);
    // A site without a port gives -1, which leaves the port out here too.
    origin.setPort(site.port());
    // Built as text: QUrl would be free to decode the "%3A" of the identifier in a fragment.
    const QByteArray fragment = "device_identifier=" + formEncodeValue(identifier) + "&device_key=" + formEncodeValue(key);
    // The identifier "AA:BB" and the key "12" end up as device_identifier=AA%3ABB&device_key=12.
    // Browsers don't send a fragment with the page request.
    return origin.toString(QUrl::FullyEncoded) + QStringLiteral("/device-login?#") + QString::fromLatin1(fragment);
}

} // namespace kestro
