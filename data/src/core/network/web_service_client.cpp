/*
 * Builds the web service's requests and hands them to the shared HttpClient, then narrows the
 * response to what the caller needs. The public methods assemble path, body and options and pass
 * the pending call to one of three small coroutines: objectReply reads an object,
 * requiredObjectReply also insists on a body, and noReply drops the response. Errors thrown by the
 * client pass through these coroutines unchanged. The client is held by reference, so it must
 * outlive this object and its running calls.
 */
#include "core/network/web_service_client.h"

#include "core/device/platform_names.h"
#include "core/network/ordered_json_object.h"
#include "core/network/query_encoding.h"

namespace kestro {

namespace {

// Works only on what the client has already parsed: a missing body or a JSON null gives an empty
// object, while an array, a plain value or a body of another kind throws.
QJsonObject replyObject(const HttpResponse &response)
{
    if (!response.hasBody())
        return {};
    if (response.kind == HttpBodyKind::Json && response.json.isObject())
        return response.json.toObject();
    if (response.kind == HttpBodyKind::Json && response.json.isNull())
        return {};
    throw FormatError(QStringLiteral("The service answered with an unexpected reply."));
}

// Appends the metadata after whatever `body` already holds, in the map's own order, so the
// caller's fields stay in front.
OrderedJsonObject metadataObject(const InstalledAppMetadataMap &metadata, OrderedJsonObject body = {})
{
    for (const auto &[key, value] : metadata)
        body.add(key, value);
    return body;
}

// The public calls below are plain functions on purpose: GCC 12 destroys default-argument temporaries
// of a call inside a co_await expression twice, so no such call is awaited directly in a coroutine.

QCoro::Task<QJsonObject> objectReply(QCoro::Task<HttpResponse> call)
{
    // The call is a by-value parameter, so this coroutine's frame owns it for as long as the reply
    // is pending.
    const HttpResponse response = co_await std::move(call);
    co_return replyObject(response);
}

QCoro::Task<void> noReply(QCoro::Task<HttpResponse> call)
{
    // Success means only that the call did not throw; the body's shape is not checked, so no
    // FormatError comes from here.
    co_await std::move(call);
}

QCoro::Task<QJsonObject> requiredObjectReply(QCoro::Task<HttpResponse> call)
{
    const HttpResponse response = co_await std::move(call);
    // Checked before replyObject, which would turn a missing body into an empty object and make it
    // look like a valid sync result.
    if (!response.hasBody())
        throw FormatError(QStringLiteral("The favourites sync reply has no body."));
    co_return replyObject(response);
}

QString numberPath(const QString &number)
{
    // Encoding keeps the number inside one path segment: "a/b" becomes "/playlists/a%2Fb" and does
    // not address a deeper resource.
    return QStringLiteral("/playlists/") + QString::fromLatin1(encodeQueryValue(number));
}

} // namespace

WebServiceClient::WebServiceClient(HttpClient &client) : _client(client) {}

HttpRequestOptions WebServiceClient::authorized(const QString &token)
{
    HttpRequestOptions options;
    options.header(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return options;
}

bool WebServiceClient::isRejection(const HttpError &error)
{
    // An error without a status, or with another one such as 500, is no rejection. Callers rely on
    // this to tell refused credentials from a passing failure, which must not cost the user the
    // stored token.
    const auto status = error.status();
    return error.kind() == HttpErrorKind::BadResponse && status && (*status == 401 || *status == 404 || *status == 422);
}

QCoro::Task<void> WebServiceClient::checkDevice(QString token)
{
    return noReply(_client.get(QStringLiteral("/device"), {}, authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::loginWithDeviceKey(QString deviceIdentifier, QString deviceKey)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("device_identifier"), deviceIdentifier).add(QStringLiteral("device_key"), deviceKey);
    return objectReply(_client.post(QStringLiteral("/auth/device"), body.toJson()));
}

QCoro::Task<QJsonObject> WebServiceClient::registerDevice(QString deviceIdentifier, InstalledAppMetadataMap metadata)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("device_identifier"), deviceIdentifier)
        .add(QStringLiteral("platform"), devicePlatformName())
        .add(QStringLiteral("device_name"), QStringLiteral("KestroPlayer"));
    // The body is moved in and handed back, so the three fields above precede the metadata in the
    // JSON.
    body = metadataObject(metadata, std::move(body));
    return objectReply(_client.post(QStringLiteral("/devices/register"), body.toJson()));
}

QCoro::Task<QJsonObject> WebServiceClient::sendDeviceStatus(QString token, InstalledAppMetadataMap metadata)
{
    return objectReply(_client.post(QStringLiteral("/device/heartbeat"), metadataObject(metadata).toJson(), authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::listPlaylists(QString token, int page)
{
    return objectReply(_client.get(QStringLiteral("/playlists"), {{QStringLiteral("page"), QString::number(page)}},
                                   authorized(token)));
}

// A save that the service accepts (2xx) has succeeded whatever its body says: the body is not read
// (the transfer ends at its first piece), so that no answer to a save, however long, is held.
HttpRequestOptions saveOptions(const QString &token)
{
    // Starts from the authorised options, so a save carries the same bearer header as the other
    // authorised calls.
    HttpRequestOptions options = WebServiceClient::authorized(token);
    options.responseType = ResponseType::Bytes;
    options.onData = [](const QByteArray &) { return false; };
    return options;
}

QCoro::Task<void> WebServiceClient::createPlaylist(QString token, QByteArray body)
{
    return noReply(_client.post(QStringLiteral("/device/playlists"), std::move(body), saveOptions(token)));
}

QCoro::Task<void> WebServiceClient::updatePlaylist(QString token, QString number, QByteArray body)
{
    return noReply(_client.put(numberPath(number), std::move(body), saveOptions(token)));
}

QCoro::Task<void> WebServiceClient::deletePlaylist(QString token, QString number)
{
    // Uses the plain authorised options, so the transfer is not cut short as it is for a save;
    // noReply still ignores the content.
    return noReply(_client.deleteResource(numberPath(number), authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::syncFavorites(QString token, QByteArray body)
{
    return requiredObjectReply(_client.post(QStringLiteral("/device/favorites/sync"), std::move(body), authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::tmdbEnrichment(HttpQuery query)
{
    return objectReply(_client.get(QStringLiteral("/tmdb/enrichment"), std::move(query)));
}

QCoro::Task<QJsonObject> WebServiceClient::personWorks(QString personId)
{
    // The id is encoded before "/works" is added, so a slash or question mark in it cannot shift
    // the rest of the path.
    const QString path = QStringLiteral("/tmdb/people/") + QString::fromLatin1(encodeQueryValue(personId))
        + QStringLiteral("/works");
    return objectReply(_client.get(path));
}

QCoro::Task<QJsonObject> WebServiceClient::discovery(HttpQuery query)
{
    return objectReply(_client.get(QStringLiteral("/tmdb/discovery"), std::move(query)));
}

QCoro::Task<QJsonObject> WebServiceClient::searchSubtitles(QString token, HttpQuery query)
{
    return objectReply(_client.get(QStringLiteral("/subtitles/search"), std::move(query), authorized(token)));
}

} // namespace kestro
