/*
 * Converts between a stored playlist profile and the text entries a form edits, using free
 * functions that share no state. Opening goes through initialEntries, which settles the kind of
 * source with inferType and then splits the stored address into server, credentials and output.
 * Saving runs the other way: playlistUrlOf composes the address for the chosen kind, and
 * buildProfile adds the id, the guide address and the values carried over from the existing
 * profile. buildProfile doesn't reject missing entries, so isComplete has to be asked first.
 */
#include "features/sources/presentation/source_profile_form_rules.h"

#include "core/network/query_encoding.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace kestro::source_profile_form {

namespace {

// Compares exactly and case-sensitively, so callers must pass a percent-decoded segment.
bool isScriptSegment(const QString &segment)
{
    return segment == u"get.php" || segment == u"player_api.php";
}

// The address's path segments (still encoded), without empty ones and without a last script.
QStringList folderSegments(const QUrl &address)
{
    // Splitting happens before decoding so that an encoded slash (%2F) inside a folder name
    // doesn't become a separator.
    QStringList segments = address.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty() && isScriptSegment(QUrl::fromPercentEncoding(segments.last().toUtf8())))
        segments.removeLast();
    return segments;
}

std::optional<QString> queryValue(const QUrl &address, const QString &name)
{
    const QUrlQuery query(address);
    // Keeps a missing item (null) apart from one that is present but empty, such as "username=".
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QString nonEmptyOr(const std::optional<QString> &text, const QString &fallback)
{
    return text && !text->isEmpty() ? *text : fallback;
}

// Values are percent-encoded (a space as %20), which every form decoder and the catalog's own query
// reader read back alike; "+" in a password stays a plus.
QString encodedQuery(const QList<std::pair<QString, QString>> &pairs)
{
    QByteArray out;
    for (const auto &[name, value] : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += encodeQueryValue(name) + '=' + encodeQueryValue(value);
    }
    return QString::fromLatin1(out);
}

// Replaces the last script or appends to the folder: path "/tv/get.php" with script "xmltv.php"
// becomes "/tv/xmltv.php", and "/tv/" gives the same. The old query and fragment are dropped.
QUrl withFolderScript(QUrl address, const QString &script, const QString &query)
{
    QStringList segments = folderSegments(address);
    segments.append(script);
    // The segments are already encoded; the default decoded mode of setPath would encode their
    // percent signs again, turning %20 into %2520.
    address.setPath(u'/' + segments.join(u'/'), QUrl::TolerantMode);
    address.setQuery(query, QUrl::TolerantMode);
    address.setFragment(QString());
    return address;
}

} // namespace

std::optional<QString> textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

namespace {

// The path must end in one of the two scripts and both credentials must be non-empty. Each is
// looked up in the address first, with the profile's own value as the fallback:
// "/get.php?username=a" passes with a stored password and fails without one.
bool looksXtream(const std::optional<QString> &address, const std::optional<QString> &ownUsername,
                 const std::optional<QString> &ownPassword)
{
    if (!address)
        return false;
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString path = url.path();
    if (!path.endsWith(u"/get.php") && !path.endsWith(u"/player_api.php"))
        return false;
    const auto given = [&url](const QString &name, const std::optional<QString> &own) {
        return !nonEmptyOr(queryValue(url, name), own.value_or(QString())).isEmpty();
    };
    return given(QStringLiteral("username"), ownUsername) && given(QStringLiteral("password"), ownPassword);
}

} // namespace

bool looksXtream(const std::optional<QString> &address)
{
    return looksXtream(address, std::nullopt, std::nullopt);
}

bool looksXtream(const SourceProfile &profile)
{
    return looksXtream(profile.playlistUrl, profile.username, profile.password);
}

// The order decides: a stored file path wins even when the profile also has an address, and
// whatever isn't recognised as Xtream counts as a plain M3U address.
PlaylistSourceType inferType(const std::optional<SourceProfile> &profile)
{
    if (!profile)
        return PlaylistSourceType::m3uUrl;
    if (!profile->localFilePath.value_or(QString()).isEmpty())
        return PlaylistSourceType::localM3u;
    if (looksXtream(*profile))
        return PlaylistSourceType::xtreamCodes;
    return PlaylistSourceType::m3uUrl;
}

// Reduces a playlist address to what the server field shows: path "/tv/get.php" plus its query
// becomes "/tv" after the host. An address that doesn't parse comes back unchanged, so the text
// remains editable.
QString xtreamServerFromUrl(const std::optional<QString> &address)
{
    if (!address)
        return {};
    QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid())
        return *address;
    url.setQuery(QString());
    // Empty segments are kept here, unlike in folderSegments: "/tv/get.php" splits into "", "tv"
    // and "get.php", and the leading "" restores the first slash when joined.
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    if (!segments.isEmpty() && isScriptSegment(QUrl::fromPercentEncoding(segments.last().toUtf8()))) {
        segments.removeLast();
        url.setPath(segments.join(u'/'), QUrl::TolerantMode);
    }
    QString text = url.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString xtreamOutputFromUrl(const std::optional<QString> &address)
{
    if (!address)
        return QStringLiteral("ts");
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("ts");
    return nonEmptyOr(queryValue(url, QStringLiteral("output")), QStringLiteral("ts"));
}

namespace {

// Prefers the profile's own value and reads the address only when that is missing or empty, the
// reverse of the order in looksXtream.
QString initialSecret(const SourceProfile &profile, const std::optional<QString> &own, const QString &name)
{
    if (!own.value_or(QString()).isEmpty())
        return *own;
    if (!profile.playlistUrl)
        return {};
    return queryValue(QUrl(*profile.playlistUrl), name).value_or(QString());
}

} // namespace

QString initialUsername(const SourceProfile &profile)
{
    return initialSecret(profile, profile.username, QStringLiteral("username"));
}

QString initialPassword(const SourceProfile &profile)
{
    return initialSecret(profile, profile.password, QStringLiteral("password"));
}

SourceProfileEntries initialEntries(const std::optional<SourceProfile> &existing)
{
    SourceProfileEntries entries;
    entries.type = inferType(existing);
    if (!existing)
        return entries;
    entries.name = existing->name;
    if (entries.type == PlaylistSourceType::xtreamCodes)
        entries.server = xtreamServerFromUrl(existing->playlistUrl);
    if (entries.type == PlaylistSourceType::m3uUrl)
        entries.url = existing->playlistUrl.value_or(QString());
    entries.file = existing->localFilePath.value_or(QString());
    // Credentials and output are filled for every kind, so an M3U address carrying them in its
    // query also yields them as separate entries.
    entries.username = initialUsername(*existing);
    entries.password = initialPassword(*existing);
    entries.output = xtreamOutputFromUrl(existing->playlistUrl);
    return entries;
}

// Null comes back only for a blank server. Missing credentials are simply left out of the query,
// which is why isComplete checks them itself. Server "host/tv/" with user "a b" gives the path
// "/tv/get.php" and a query starting "username=a%20b".
std::optional<QString> buildXtreamPlaylistUrl(const QString &server, const QString &username,
                                              const QString &password, const QString &output)
{
    const std::optional<QString> serverText = textOrNull(server);
    if (!serverText)
        return std::nullopt;
    QString withScheme = *serverText;
    // Must come before parsing: in "host:8080" the part before the colon would otherwise be read
    // as the scheme.
    if (!withScheme.contains(u"://"))
        withScheme.prepend(QStringLiteral("http://"));
    const QUrl address(withScheme, QUrl::StrictMode);
    if (!address.isValid())
        return serverText;

    QList<std::pair<QString, QString>> query;
    if (const auto user = textOrNull(username))
        query.append({QStringLiteral("username"), *user});
    if (const auto secret = textOrNull(password))
        query.append({QStringLiteral("password"), *secret});
    query.append({QStringLiteral("type"), QStringLiteral("m3u_plus")});
    query.append({QStringLiteral("output"), textOrNull(output).value_or(QStringLiteral("ts"))});
    return withFolderScript(address, QStringLiteral("get.php"), encodedQuery(query)).toString(QUrl::FullyEncoded);
}

// The password comes before the username, and both have the same type, so swapped arguments would
// still compile. A credential that is passed in wins even if empty; only null falls back to the
// address's query. The result is null unless scheme, host and both credentials are there.
std::optional<QString> deriveXmltvUrl(const std::optional<QString> &playlistUrl,
                                      const std::optional<QString> &password,
                                      const std::optional<QString> &username)
{
    if (!playlistUrl)
        return std::nullopt;
    const QUrl address(*playlistUrl, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
        return std::nullopt;
    const QString user = username ? *username : queryValue(address, QStringLiteral("username")).value_or(QString());
    const QString secret = password ? *password : queryValue(address, QStringLiteral("password")).value_or(QString());
    if (user.isEmpty() || secret.isEmpty())
        return std::nullopt;
    const QString query = encodedQuery({{QStringLiteral("username"), user}, {QStringLiteral("password"), secret}});
    return withFolderScript(address, QStringLiteral("xmltv.php"), query).toString(QUrl::FullyEncoded);
}

QString newProfileId(Instant nowMicros)
{
    return QStringLiteral("remote:app:") + QString::number(nowMicros);
}

// Only a change to a local file alters the id: "remote:app:5" becomes "local:app:5". An id without
// "remote:" is kept, and a "local:" id isn't turned back for the other kinds.
QString profileIdFor(const QString &id, PlaylistSourceType type)
{
    if (type != PlaylistSourceType::localM3u)
        return id;
    QString local = id;
    const qsizetype at = local.indexOf(u"remote:");
    // The 7 is the length of "remote:" and must change along with that prefix.
    if (at >= 0)
        local.replace(at, 7, QStringLiteral("local:"));
    return local;
}

std::optional<QString> playlistUrlOf(const SourceProfileEntries &entries)
{
    switch (entries.type) {
    case PlaylistSourceType::xtreamCodes:
        return buildXtreamPlaylistUrl(entries.server, entries.username, entries.password, entries.output);
    case PlaylistSourceType::m3uUrl:
        return textOrNull(entries.url);
    case PlaylistSourceType::localM3u:
        return std::nullopt;
    }
    return std::nullopt;
}

bool isComplete(const SourceProfileEntries &entries)
{
    if (entries.type == PlaylistSourceType::localM3u)
        return textOrNull(entries.file).has_value();
    if (!playlistUrlOf(entries).has_value())
        return false;
    // Needed because the address is built even without credentials. The name is never required, as
    // buildProfile supplies a default.
    if (entries.type == PlaylistSourceType::xtreamCodes)
        return textOrNull(entries.username) && textOrNull(entries.password);
    return true;
}

SourceProfile buildProfile(const SourceProfileEntries &entries, const std::optional<SourceProfile> &existing,
                           const QString &profileId)
{
    const bool xtream = entries.type == PlaylistSourceType::xtreamCodes;
    SourceProfile profile;
    profile.id = profileIdFor(profileId, entries.type);
    profile.name = textOrNull(entries.name).value_or(kUntitledPlaylist);
    profile.playlistUrl = playlistUrlOf(entries);
    if (entries.type == PlaylistSourceType::localM3u)
        profile.localFilePath = textOrNull(entries.file);
    // For the other kinds these stay null, which clears credentials stored earlier and makes
    // deriveXmltvUrl look in the M3U address's query instead.
    const std::optional<QString> username = xtream ? textOrNull(entries.username) : std::nullopt;
    const std::optional<QString> password = xtream ? textOrNull(entries.password) : std::nullopt;
    profile.epgUrl = deriveXmltvUrl(profile.playlistUrl, password, username);
    // A derived guide address replaces the stored one; the stored one survives only when none can
    // be derived, as with a local file.
    if (!profile.epgUrl && existing)
        profile.epgUrl = existing->epgUrl;
    // These values have no counterpart in the entries, so without this copy an edit would erase
    // them.
    if (existing) {
        profile.userAgent = existing->userAgent;
        profile.referer = existing->referer;
        profile.origin = existing->origin;
        profile.accessToken = existing->accessToken;
    }
    profile.username = username;
    profile.password = password;
    return profile;
}

// True when a "remote:" playlist is being saved as a local file. profileIdFor gives such a profile
// a different id, so the result doesn't share the existing profile's id.
bool savesLocalCopy(PlaylistSourceType type, const std::optional<SourceProfile> &existing)
{
    return type == PlaylistSourceType::localM3u && existing && existing->id.startsWith(u"remote:");
}

} // namespace kestro::source_profile_form
