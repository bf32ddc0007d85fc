#pragma once

#include "features/sources/domain/source_profile.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

namespace kestro {

// An Xtream Codes account as one call sees it: taken from the profile at every call, never stored.
// Plain data, copied into background parsing jobs.
struct XtreamCredentials {
    SourceProfile profile;
    // Scheme, host and a port the playlist address names (a default port is dropped); no path.
    QUrl baseUri;
    // The folder of the playlist script ("/panel" for ".../panel/get.php"); may be empty.
    QString basePath;
    QString username;
    QString password;
    // The playlist address's "output", trimmed; "ts" when absent or blank.
    QString output;

    // The base address with basePath and then `path` (already encoded as an address path).
    QUrl apiUri(const QString &encodedPath) const;

    // "player_api.php", fully encoded, without a query.
    QString playerApiAddress() const;
    // "xmltv.php" with "username" and "password".
    QString guideAddress() const;
    // "live/<user>/<password>/<id>.<extension>".
    QString liveStreamUrl(const QString &streamId, const QString &extension) const;
    // The catch-up source of a live channel: its live address ending in ".ts".
    QString catchupSourceUrl(const QString &streamId) const;
    QString movieUrl(const QString &streamId, const QString &extension) const;
    QString seriesEpisodeUrl(const QString &episodeId, const QString &extension) const;
    // "ts" for "ts", "m3u8" for "m3u8", the account's output for "default" (and anything else).
    QString liveExtension(const QString &liveStreamFormat) const;

private:
    friend class XtreamStreamAddresses;

    // "<kind>/<user>/<password>/<id>.<extension>", each part one escaped path segment.
    QString streamUrl(const QString &kind, const QString &id, const QString &extension) const;
};

// The stream addresses of one kind ("live", "movie", "series") for the many ids of a catalogue: the
// address up to the id is built once, and an id and extension that need no escaping are appended to
// it. Gives exactly what XtreamCredentials gives for the same id and extension. Holds a copy of what
// it needs; the credentials may go.
class XtreamStreamAddresses {
public:
    XtreamStreamAddresses(const XtreamCredentials &credentials, const QString &kind);

    QString operator()(const QString &id, const QString &extension) const;

    // The address up to the id where the address of `id` (UTF-16, or ASCII bytes) and `extension` is
    // it, the id, '.' and the extension as they stand; empty where the address is built part by part.
    QStringView plainPrefix(QStringView id, QStringView extension) const;
    QStringView plainPrefix(std::string_view id, QStringView extension) const;

private:
    XtreamCredentials _credentials;
    QString _kind;
    QString _prefix; // empty when the built address does not start with it (then every address is built)
};

// The account behind a profile: user name and password from the playlist address's query
// ("username", "password"; a present empty value does not fall back), else from the profile. None
// when playlistUrl is empty or no address, or either value is missing or empty (an M3U source).
std::optional<XtreamCredentials> tryExtractXtreamCredentials(const SourceProfile &profile);

// The non-empty path segments of the playlist address without a last one that holds a "." (a
// script or playlist file), as "/a/b"; the empty text when none remain.
QString xtreamBasePathFromPlaylistUri(const QUrl &playlist);

} // namespace kestro
