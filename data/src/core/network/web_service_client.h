#pragma once

#include "core/device/installed_app_metadata.h"
#include "core/network/http_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace kestro {

// The requests of the maker's web service, over the service's HTTP client (paths under its
// "/api/v1" base). Authorised requests carry "Authorization: Bearer <token>"; the others carry none.
// Replies are JSON objects; an answer without a body reads as an empty object, a body that is no
// object is a FormatError. Failures are the client's HttpError.
class WebServiceClient {
public:
    explicit WebServiceClient(HttpClient &client);

    HttpClient &client() { return _client; }

    static HttpRequestOptions authorized(const QString &token);
    // 401, 404 and 422: the token or the device key is no longer accepted.
    static bool isRejection(const HttpError &error);

    // GET "/device": completes when the token is accepted.
    QCoro::Task<void> checkDevice(QString token);
    // POST "/auth/device" {device_identifier, device_key}.
    QCoro::Task<QJsonObject> loginWithDeviceKey(QString deviceIdentifier, QString deviceKey);
    // POST "/devices/register" {device_identifier, platform, device_name, then the metadata}.
    QCoro::Task<QJsonObject> registerDevice(QString deviceIdentifier, InstalledAppMetadataMap metadata);
    // POST "/device/heartbeat" with the metadata, authorised.
    QCoro::Task<QJsonObject> sendDeviceStatus(QString token, InstalledAppMetadataMap metadata);

    // GET "/playlists" with page, authorised.
    QCoro::Task<QJsonObject> listPlaylists(QString token, int page);
    // POST "/device/playlists" with a save body, authorised; any 2xx answer is success, whatever its body.
    QCoro::Task<void> createPlaylist(QString token, QByteArray body);
    // PUT "/playlists/<number>", authorised; as createPlaylist.
    QCoro::Task<void> updatePlaylist(QString token, QString number, QByteArray body);
    // DELETE "/playlists/<number>", authorised.
    QCoro::Task<void> deletePlaylist(QString token, QString number);

    // POST "/device/favorites/sync", authorised; a reply without a body is a FormatError.
    QCoro::Task<QJsonObject> syncFavorites(QString token, QByteArray body);

    // GET "/tmdb/enrichment", "/tmdb/people/<id>/works" and "/tmdb/discovery"; not authorised.
    QCoro::Task<QJsonObject> tmdbEnrichment(HttpQuery query);
    QCoro::Task<QJsonObject> personWorks(QString personId);
    QCoro::Task<QJsonObject> discovery(HttpQuery query);

    // GET "/subtitles/search", authorised.
    QCoro::Task<QJsonObject> searchSubtitles(QString token, HttpQuery query);

private:
    HttpClient &_client;
};

} // namespace kestro
