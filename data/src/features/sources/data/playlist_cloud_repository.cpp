/*
 * Carries one playlist source over to the device account by a create, update or delete request.
 * save refuses unusable input before it sends anything, then builds one JSON body whose type
 * depends on whether the address is recognised as an Xtream account. deletePlaylist has just the
 * id to go by and searches the listing when the id holds no number. Both read the bearer token
 * from the credential store on each call and turn an HttpError into a PlaylistSaveException; other
 * exceptions pass through unchanged.
 */
#include "features/sources/data/playlist_cloud_repository.h"

#include "core/security/secure_store_keys.h"
#include "core/json/json_fields.h"
#include "core/network/http_error.h"
#include "core/network/ordered_json_object.h"
#include "core/network/web_service_client.h"
#include "features/sources/data/cloud_playlists.h"
#include "ports/credential_store.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace kestro {

namespace {

constexpr UserSentence kEnterUrl = UserSentence::enterAPlaylistUrl;
constexpr UserSentence kConnectFirst = UserSentence::connectThisDeviceBeforeSaving;
constexpr UserSentence kInvalidUrl = UserSentence::enterAValidPlaylistUrl;
constexpr UserSentence kCheckDetails = UserSentence::couldNotSaveOnlineCheckDetails;
constexpr UserSentence kSessionExpired = UserSentence::deviceSessionHasExpired;
constexpr UserSentence kSaveConnection = UserSentence::couldNotSaveOnlineCheckConnection;
constexpr UserSentence kReconnectToDelete = UserSentence::reconnectBeforeDeleting;
constexpr UserSentence kDeleteConnection = UserSentence::couldNotDeleteOnline;

// "remote:42" gives "42", while "remote:" and "remote:abc" give none. The digits stay text, so a
// long number cannot overflow.
std::optional<QString> remoteNumber(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^remote:(\\d+)$"));
    const auto match = pattern.match(id);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// A query parameter decoded as the user typed it ("+" stays "+").
QString queryValue(const QUrl &address, const QString &name)
{
    // The query is split while still encoded and decoded afterwards, so "password=a%26b" gives
    // "a&b" instead of being cut at the "&". The first matching key wins; a missing key and an
    // empty value both give the empty text.
    const QUrlQuery query(address.query(QUrl::FullyEncoded));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (QUrl::fromPercentEncoding(key.toUtf8()) == name)
            return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return {};
}

struct XtreamAccount {
    QString serverUrl; // scheme, host, port and the folder of the script, with its trailing "/"
    QString username;
    QString password;
};

// An Xtream Codes account: a get.php link whose query holds the credentials, or the player API
// address that cloud Xtream playlists are listed with, whose credentials are the source's own.
std::optional<XtreamAccount> xtreamAccount(const QUrl &address, const SourceProfile &profile)
{
    const QString path = address.path(QUrl::FullyEncoded);
    // The leading "/" makes this match a whole file name: "/forget.php" is no Xtream script.
    const bool getScript = path.endsWith(u"/get.php");
    const bool apiScript = path.endsWith(u"/player_api.php");
    if (!getScript && !apiScript)
        return std::nullopt;
    XtreamAccount account;
    account.username = queryValue(address, QStringLiteral("username"));
    account.password = queryValue(address, QStringLiteral("password"));
    // The source's own credentials step in only when the query has neither. A query with just one
    // of them is not completed from the source; it gives none, and save then sends the link as
    // "m3u".
    if (account.username.isEmpty() && account.password.isEmpty()) {
        account.username = profile.username.value_or(QString());
        account.password = profile.password.value_or(QString());
    }
    if (account.username.isEmpty() || account.password.isEmpty())
        return std::nullopt;
    QString server = address.scheme() + QStringLiteral("://") + address.host(QUrl::FullyEncoded);
    if (address.port() >= 0)
        server += u':' + QString::number(address.port());
    account.serverUrl = server + path.left(path.lastIndexOf(u'/') + 1);
    return account;
}

// Gives 1 when the stored text is missing or not a whole number. The ok flag decides, not the
// value, so a stored "0" stays 0.
QCoro::Task<qint64> storedGeneration(CredentialStore &credentials)
{
    const std::optional<QString> text = co_await credentials.readSecret(secure_store_keys::syncGeneration);
    bool ok = false;
    const qint64 value = text ? text->trimmed().toLongLong(&ok) : 0;
    co_return ok ? value : 1;
}

// A missing token becomes the empty text, which both callers take as a device that is not
// connected.
QCoro::Task<QString> token(CredentialStore &credentials)
{
    co_return (co_await credentials.readSecret(secure_store_keys::apiToken)).value_or(QString());
}

} // namespace

PlaylistCloudRepository::PlaylistCloudRepository(WebServiceClient &service, CredentialStore &credentials)
    : _service(service), _credentials(credentials)
{
}

QCoro::Task<void> PlaylistCloudRepository::save(SourceProfile profile)
{
    // Ends as a success before the address and token checks, so a local file source needs no
    // connected device.
    if (!profile.localFilePath.value_or(QString()).isEmpty())
        co_return;
    const QString playlistUrl = profile.playlistUrl.value_or(QString());
    if (playlistUrl.isEmpty())
        throw PlaylistSaveException(kEnterUrl);
    // Bound before the first suspension. Nothing after it goes through this, so the service and
    // the credential store must outlive the task, not the repository.
    auto &service = _service;
    auto &credentials = _credentials;
    const QString bearer = co_await token(credentials);
    if (bearer.isEmpty())
        throw PlaylistSaveException(kConnectFirst);
    const QUrl address(playlistUrl, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // A relative text such as "list.m3u" can be a valid QUrl, so the scheme and the host are
    // checked as well. This comes after the token check: without a token, the user is told to
    // connect first even if the address is bad.
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        throw PlaylistSaveException(kInvalidUrl);

    const std::optional<XtreamAccount> xtream = xtreamAccount(address, profile);
    const qint64 generation = co_await storedGeneration(credentials);
    // playlist_url and the three account fields exclude each other: an Xtream account is sent as
    // server, user name and password, anything else as its link.
    OrderedJsonObject body;
    body.add(QStringLiteral("client_id"), profile.id)
        .add(QStringLiteral("generation"), generation)
        .add(QStringLiteral("name"), profile.name)
        .add(QStringLiteral("type"), xtream ? QStringLiteral("xtream") : QStringLiteral("m3u"))
        .addOptional(QStringLiteral("playlist_url"), xtream ? std::nullopt : std::optional<QString>(playlistUrl))
        .addOptional(QStringLiteral("server_url"), xtream ? std::optional<QString>(xtream->serverUrl) : std::nullopt)
        .addOptional(QStringLiteral("username"), xtream ? std::optional<QString>(xtream->username) : std::nullopt)
        .addOptional(QStringLiteral("password"), xtream ? std::optional<QString>(xtream->password) : std::nullopt)
        .addOptional(QStringLiteral("epg_url"), profile.epgUrl)
        .addOptional(QStringLiteral("user_agent"), profile.userAgent)
        .addOptional(QStringLiteral("referer"), profile.referer)
        .addOptional(QStringLiteral("origin"), profile.origin);

    std::optional<int> failedStatus;
    bool failed = false;
    try {
        // The id alone chooses the request. One without a number, "remote:abc" included, is
        // created, with the id travelling as client_id.
        if (const auto number = remoteNumber(profile.id))
            co_await service.updatePlaylist(bearer, *number, body.toJson());
        else
            co_await service.createPlaylist(bearer, body.toJson());
    } catch (const HttpError &error) {
        failed = true;
        failedStatus = error.status();
    }
    if (failed) {
        if (failedStatus == 422)
            throw PlaylistSaveException(kCheckDetails);
        if (failedStatus == 401)
            throw PlaylistSaveException(kSessionExpired);
        // Any other failure ends here, a status of 500 for example.
        throw PlaylistSaveException(kSaveConnection);
    }
}

QCoro::Task<void> PlaylistCloudRepository::deletePlaylist(QString id)
{
    if (!id.startsWith(u"remote:"))
        co_return;
    auto &service = _service;
    const QString bearer = co_await token(_credentials);
    if (bearer.isEmpty())
        throw PlaylistSaveException(kReconnectToDelete);

    std::optional<int> failedStatus;
    bool failed = false;
    try {
        std::optional<QString> number = remoteNumber(id);
        // Skipped when the id holds its number. Otherwise pages are read from 1 until one lists
        // this client_id; lastPage is taken from each reply anew, and a value of 0 or 1 ends the
        // search after the first page.
        for (int page = 1; !number; ++page) {
            const cloud_playlists::ListingPage listing = co_await cloud_playlists::fetchPage(service, bearer, page);
            for (const QJsonValue &element : listing.data) {
                const QJsonObject listed = element.toObject();
                const QJsonValue clientId = listed.value(QStringLiteral("client_id"));
                // Elements that are no objects, or whose client_id is not a text, are passed over
                // and do not stop the delete.
                if (clientId.isString() && clientId.toString() == id)
                    number = json::textOrEmpty(listed.value(QStringLiteral("id")));
            }
            if (!number && page >= listing.lastPage)
                co_return; // not in the account: nothing to delete
        }
        co_await service.deletePlaylist(bearer, *number);
    } catch (const HttpError &error) {
        failed = true;
        failedStatus = error.status();
    }
    // 404 counts as success, since a playlist that is already gone needs no delete. An empty
    // status differs from 404 and so throws.
    if (failed && failedStatus != 404)
        throw PlaylistSaveException(kDeleteConnection);
}

} // namespace kestro
