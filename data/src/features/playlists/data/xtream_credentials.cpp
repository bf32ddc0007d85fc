#include "features/playlists/data/xtream_credentials.h"

#include "core/network/query_encoding.h"

#include <QStringBuilder>
#include <QStringList>
#include <QUrlQuery>

#include <type_traits>

namespace kestro {

namespace {

// One path segment: "/", "?", "#", "%", quotes, spaces and non-ASCII characters escaped, so that a
// password such as "a/b?c" stays one segment, and an address quoted in a log or error text does not
// end inside a password with an apostrophe (where redaction would stop and leave the rest shown).
QString segment(const QString &text)
{
    return QString::fromLatin1(encodePathSegment(text));
}

// Whether every character (a UTF-16 unit or a byte) is a letter, a digit or one of "-._~": characters
// that stay as they are in every part of an address.
template <typename Text>
bool isUnreserved(const Text &text)
{
    for (const auto unit : text) {
        char32_t c;
        if constexpr (std::is_same_v<std::decay_t<decltype(unit)>, QChar>)
            c = unit.unicode();
        else
            c = static_cast<unsigned char>(unit);
        if (!((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-'
              || c == U'.' || c == U'_' || c == U'~'))
            return false;
    }
    return true;
}

// Whether an id and an extension are appended to the address before them as they stand. "." and ".."
// would be path steps rather than names: such short ones take the long way.
template <typename Id>
bool appendsAsTheyStand(const QString &prefix, const Id &id, QStringView extension)
{
    return !prefix.isEmpty() && qsizetype(id.size()) + extension.size() > 1 && isUnreserved(id) && isUnreserved(extension);
}

std::optional<QString> queryValue(const QUrlQuery &query, const QString &name)
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

QString xtreamBasePathFromPlaylistUri(const QUrl &playlist)
{
    QStringList segments = playlist.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.last().contains(u'.'))
        segments.removeLast();
    if (segments.isEmpty())
        return {};
    // The folder goes into every built address: its quotes are escaped like those of the secrets
    // (an address quoted in a log must not end before the user name and password that follow).
    QString path = u'/' + segments.join(u'/');
    path.replace(u'\'', QLatin1String("%27"));
    path.replace(u'"', QLatin1String("%22"));
    return path;
}

std::optional<XtreamCredentials> tryExtractXtreamCredentials(const SourceProfile &profile)
{
    if (!profile.playlistUrl || profile.playlistUrl->isEmpty())
        return std::nullopt;
    const QUrl playlist(*profile.playlistUrl);
    if (!playlist.isValid())
        return std::nullopt;

    const QUrlQuery query(playlist);
    const QString username = queryValue(query, QStringLiteral("username")).value_or(profile.username.value_or(QString()));
    const QString password = queryValue(query, QStringLiteral("password")).value_or(profile.password.value_or(QString()));
    if (username.isEmpty() || password.isEmpty())
        return std::nullopt;

    XtreamCredentials credentials;
    credentials.profile = profile;
    QUrl base;
    base.setScheme(playlist.scheme());
    base.setHost(playlist.host(QUrl::FullyEncoded), QUrl::TolerantMode);
    const int port = playlist.port();
    const QString scheme = playlist.scheme().toLower();
    if (port >= 0 && !(scheme == u"http" && port == 80) && !(scheme == u"https" && port == 443))
        base.setPort(port);
    credentials.baseUri = base;
    credentials.basePath = xtreamBasePathFromPlaylistUri(playlist);
    credentials.username = username;
    credentials.password = password;
    const QString output = queryValue(query, QStringLiteral("output")).value_or(QString()).trimmed();
    credentials.output = output.isEmpty() ? QStringLiteral("ts") : output;
    return credentials;
}

QUrl XtreamCredentials::apiUri(const QString &encodedPath) const
{
    QString base = basePath;
    while (base.endsWith(u'/'))
        base.chop(1);
    QString path = encodedPath;
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    QUrl address = baseUri;
    address.setPath(base + u'/' + path, QUrl::TolerantMode);
    return address;
}

QString XtreamCredentials::playerApiAddress() const
{
    return apiUri(QStringLiteral("player_api.php")).toString(QUrl::FullyEncoded);
}

QString XtreamCredentials::guideAddress() const
{
    return withQuery(apiUri(QStringLiteral("xmltv.php")),
                     {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}})
        .toString(QUrl::FullyEncoded);
}

QString XtreamCredentials::streamUrl(const QString &kind, const QString &id, const QString &extension) const
{
    return apiUri(kind + u'/' + segment(username) + u'/' + segment(password) + u'/' + segment(id + u'.' + extension))
        .toString(QUrl::FullyEncoded);
}

QString XtreamCredentials::liveStreamUrl(const QString &streamId, const QString &extension) const
{
    return streamUrl(QStringLiteral("live"), streamId, extension);
}

QString XtreamCredentials::catchupSourceUrl(const QString &streamId) const
{
    return liveStreamUrl(streamId, QStringLiteral("ts"));
}

QString XtreamCredentials::movieUrl(const QString &streamId, const QString &extension) const
{
    return streamUrl(QStringLiteral("movie"), streamId, extension);
}

QString XtreamCredentials::seriesEpisodeUrl(const QString &episodeId, const QString &extension) const
{
    return streamUrl(QStringLiteral("series"), episodeId, extension);
}

XtreamStreamAddresses::XtreamStreamAddresses(const XtreamCredentials &credentials, const QString &kind)
    : _credentials(credentials), _kind(kind)
{
    const QString probe = QStringLiteral("0.ts");
    const QString full = _credentials.streamUrl(_kind, QStringLiteral("0"), QStringLiteral("ts"));
    if (full.endsWith(probe))
        _prefix = full.first(full.size() - probe.size());
    // The address before the id must not depend on the id.
    if (_prefix.isEmpty() || _credentials.streamUrl(_kind, QStringLiteral("x"), QStringLiteral("m3u8")) != _prefix + QStringLiteral("x.m3u8"))
        _prefix.clear();
}

QStringView XtreamStreamAddresses::plainPrefix(QStringView id, QStringView extension) const
{
    return appendsAsTheyStand(_prefix, id, extension) ? QStringView(_prefix) : QStringView();
}

QStringView XtreamStreamAddresses::plainPrefix(std::string_view id, QStringView extension) const
{
    return appendsAsTheyStand(_prefix, id, extension) ? QStringView(_prefix) : QStringView();
}

QString XtreamStreamAddresses::operator()(const QString &id, const QString &extension) const
{
    const QStringView prefix = plainPrefix(QStringView(id), QStringView(extension));
    if (prefix.isEmpty())
        return _credentials.streamUrl(_kind, id, extension);
    // Made at its final size in one step.
    return prefix % id % u'.' % extension;
}

QString XtreamCredentials::liveExtension(const QString &liveStreamFormat) const
{
    if (liveStreamFormat == u"ts" || liveStreamFormat == u"m3u8")
        return liveStreamFormat;
    return output;
}

} // namespace kestro
