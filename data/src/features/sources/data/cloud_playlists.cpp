/*
 * Turns the service's JSON playlist listing into typed values. fetchPage checks the outer shape of
 * one reply and leaves the elements raw; profileFromListing then maps one element to a
 * SourceProfile and gets the address of an Xtream entry from xtreamPlaylistUrl. No state is kept
 * between calls, so a caller that needs the whole listing walks the pages itself up to lastPage.
 */
#include "features/sources/data/cloud_playlists.h"

#include "core/json/json_fields.h"
#include "ports/errors.h"

namespace kestro::cloud_playlists {

QCoro::Task<ListingPage> fetchPage(WebServiceClient &service, QString token, int page)
{
    const QJsonObject reply = co_await service.listPlaylists(token, page);
    ListingPage out;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!json::isAbsent(data)) {
        // A wrong type throws instead of passing as an empty page, which deletePlaylist would take
        // for a playlist that is not in the account.
        if (!data.isArray())
            throw FormatError(QStringLiteral("The playlist listing is not a list."));
        out.data = data.toArray();
    }
    const QJsonValue meta = reply.value(QStringLiteral("meta"));
    if (meta.isObject()) {
        // Clamped in 64 bits before the narrowing: 5000000000 becomes 2147483647 and -3 becomes 0.
        out.lastPage = int(std::clamp<qint64>(
            json::truncatedInteger(meta.toObject().value(QStringLiteral("last_page")), 1, "last_page"), 0,
            std::numeric_limits<int>::max()));
    }
    co_return out;
}

namespace {

// The text of a field when its trimmed text is non-empty (kept untrimmed), else none.
std::optional<QString> optionalField(const QJsonObject &listed, const char *key)
{
    const std::optional<QString> text = json::textForm(listed.value(QLatin1String(key)));
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString xtreamPlaylistUrl(const QString &server, const QString &username, const QString &password)
{
    QString base = server.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty() || username.isEmpty() || password.isEmpty())
        return {};
    return base + QStringLiteral("/player_api.php");
}

SourceProfile profileFromListing(const QJsonObject &listed)
{
    SourceProfile profile;
    const QJsonValue clientId = listed.value(QStringLiteral("client_id"));
    if (!json::isAbsent(clientId)) {
        if (!clientId.isString())
            throw FormatError(QStringLiteral("A cloud playlist has a client_id that is not a text."));
        profile.id = clientId.toString();
    } else {
        // A listed id of 12 gives "remote:12", the form from which remoteNumber reads the number
        // back.
        profile.id = QStringLiteral("remote:") + json::textOrEmpty(listed.value(QStringLiteral("id")));
    }
    profile.name = json::textForm(listed.value(QStringLiteral("name"))).value_or(QStringLiteral("Playlist"));

    QString address;
    if (json::textOrEmpty(listed.value(QStringLiteral("type"))) == u"xtream") {
        address = xtreamPlaylistUrl(json::textOrEmpty(listed.value(QStringLiteral("server_url"))),
                                    json::textOrEmpty(listed.value(QStringLiteral("username_raw"))),
                                    json::textOrEmpty(listed.value(QStringLiteral("password_raw"))));
    } else {
        address = json::textOrEmpty(listed.value(QStringLiteral("playlist_url")));
    }
    // An Xtream entry that lacks its server or a credential still gives a profile, with
    // playlistUrl unset.
    if (!address.isEmpty())
        profile.playlistUrl = address;
    profile.epgUrl = optionalField(listed, "epg_url");
    profile.userAgent = optionalField(listed, "user_agent");
    profile.referer = optionalField(listed, "referer");
    profile.origin = optionalField(listed, "origin");
    // Filled for both types, since the Xtream address above leaves the credentials out.
    profile.username = optionalField(listed, "username_raw");
    profile.password = optionalField(listed, "password_raw");
    profile.accessToken = optionalField(listed, "access_token_raw");
    return profile;
}

} // namespace kestro::cloud_playlists
