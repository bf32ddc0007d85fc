#include "core/network/web_service_client.h"

#include "core/device/platform_names.h"
#include "core/network/ordered_json_object.h"
#include "core/network/query_encoding.h"

namespace kestro {

namespace {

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

OrderedJsonObject metadataObject(const InstalledAppMetadataMap &metadata, OrderedJsonObject body = {})
{
    for (const auto &[key, value] : metadata)
        body.add(key, value);
    return body;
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
    const auto status = error.status();
    return error.kind() == HttpErrorKind::BadResponse && status && (*status == 401 || *status == 404 || *status == 422);
}

QCoro::Task<void> WebServiceClient::checkDevice(QString token)
{
    co_await _client.get(QStringLiteral("/device"), {}, authorized(token));
}

QCoro::Task<QJsonObject> WebServiceClient::loginWithDeviceKey(QString deviceIdentifier, QString deviceKey)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("device_identifier"), deviceIdentifier).add(QStringLiteral("device_key"), deviceKey);
    co_return replyObject(co_await _client.post(QStringLiteral("/auth/device"), body.toJson()));
}

QCoro::Task<QJsonObject> WebServiceClient::registerDevice(QString deviceIdentifier, InstalledAppMetadataMap metadata)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("device_identifier"), deviceIdentifier)
        .add(QStringLiteral("platform"), devicePlatformName())
        .add(QStringLiteral("device_name"), QStringLiteral("KestroPlayer"));
    body = metadataObject(metadata, std::move(body));
    co_return replyObject(co_await _client.post(QStringLiteral("/devices/register"), body.toJson()));
}

QCoro::Task<QJsonObject> WebServiceClient::sendDeviceStatus(QString token, InstalledAppMetadataMap metadata)
{
    const QByteArray body = metadataObject(metadata).toJson();
    co_return replyObject(co_await _client.post(QStringLiteral("/device/heartbeat"), body, authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::listPlaylists(QString token, int page)
{
    HttpQuery query;
    query.append({QStringLiteral("page"), QString::number(page)});
    co_return replyObject(co_await _client.get(QStringLiteral("/playlists"), query, authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::createPlaylist(QString token, QByteArray body)
{
    co_return replyObject(co_await _client.post(QStringLiteral("/device/playlists"), body, authorized(token)));
}

QCoro::Task<QJsonObject> WebServiceClient::updatePlaylist(QString token, QString number, QByteArray body)
{
    const QString path = QStringLiteral("/playlists/") + QString::fromLatin1(encodeQueryValue(number));
    co_return replyObject(co_await _client.put(path, body, authorized(token)));
}

QCoro::Task<void> WebServiceClient::deletePlaylist(QString token, QString number)
{
    const QString path = QStringLiteral("/playlists/") + QString::fromLatin1(encodeQueryValue(number));
    co_await _client.deleteResource(path, authorized(token));
}

QCoro::Task<QJsonObject> WebServiceClient::syncFavorites(QString token, QByteArray body)
{
    const HttpResponse response = co_await _client.post(QStringLiteral("/device/favorites/sync"), body, authorized(token));
    if (!response.hasBody())
        throw FormatError(QStringLiteral("The favourites sync reply has no body."));
    co_return replyObject(response);
}

QCoro::Task<QJsonObject> WebServiceClient::tmdbEnrichment(HttpQuery query)
{
    co_return replyObject(co_await _client.get(QStringLiteral("/tmdb/enrichment"), query));
}

QCoro::Task<QJsonObject> WebServiceClient::personWorks(QString personId)
{
    const QString path = QStringLiteral("/tmdb/people/") + QString::fromLatin1(encodeQueryValue(personId))
        + QStringLiteral("/works");
    co_return replyObject(co_await _client.get(path));
}

QCoro::Task<QJsonObject> WebServiceClient::discovery(HttpQuery query)
{
    co_return replyObject(co_await _client.get(QStringLiteral("/tmdb/discovery"), query));
}

QCoro::Task<QJsonObject> WebServiceClient::searchSubtitles(QString token, HttpQuery query)
{
    co_return replyObject(co_await _client.get(QStringLiteral("/subtitles/search"), query, authorized(token)));
}

} // namespace kestro
