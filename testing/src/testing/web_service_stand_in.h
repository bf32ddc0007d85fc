#pragma once

#include "testing/loopback_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace kestro::testing {

// A stand-in of the maker's web service on 127.0.0.1, under "/api/v1": device registration, key login,
// token check, device status, cloud playlists, favourites sync, TMDB and subtitle requests. It keeps
// a small account in memory, answers with the service's content types, and can be scripted: forced
// answers per route (any status, a delay past the client's receive time-out, a dropped connection).
// Paths given to it are relative to "/api/v1" ("/device"); the request log holds the full paths.
class WebServiceStandIn {
public:
    WebServiceStandIn();
    ~WebServiceStandIn();
    WebServiceStandIn(const WebServiceStandIn &) = delete;
    WebServiceStandIn &operator=(const WebServiceStandIn &) = delete;

    LoopbackServer &server();
    QString baseUrl() const; // "http://127.0.0.1:<port>/api/v1"

    // The next `times` requests to method + path get this answer instead (times < 0: all of them).
    void force(const QByteArray &method, const QByteArray &path, ScriptedResponse response, int times = 1);
    void clearForced();
    // The next `times` requests to method + path get their usual answer, but only after `delay`.
    void delay(const QByteArray &method, const QByteArray &path, std::chrono::milliseconds delay, int times = 1);
    // Requests to method + path get no answer at all (a silent service) until letGo(), or until the
    // stand-in goes; then they get their usual one.
    void holdBack(const QByteArray &method, const QByteArray &path);
    void letGo();

    // --- devices
    QString issueToken();                     // a token the service accepts
    void revokeTokens();                      // every token is rejected with 401 from now on
    void acceptDeviceKey(const QString &deviceKey, const QString &deviceIdentifier);
    // What registration answers; defaults: a new key "key-<n>" and the identifier that was sent.
    void setRegistrationDeviceKey(std::optional<QString> deviceKey);
    void setRegisteredIdentifier(std::optional<QString> identifier);
    // Device status: sync_generation (none: the key is left out) and release (none: left out).
    void setSyncGeneration(std::optional<qint64> generation);
    void setRelease(std::optional<QJsonObject> release);

    // --- cloud playlists, as the listing shows them ("id" is assigned)
    qint64 addPlaylist(QJsonObject listed);
    QList<QJsonObject> playlists() const;
    void setPlaylistPageSize(int size); // default 20
    void setOmitListingMeta(bool omit);

    // --- favourites: the account's generation is the sync generation (1 when none); another one is 409
    void addFavoriteChange(const QJsonObject &item); // a change made on another device
    QJsonArray receivedFavoriteOperations() const;    // every operation received, in order
    qint64 favoritesRevision() const;
    void setFavoritesPageSize(int size); // items per reply, default 1000

    // --- TMDB and subtitles: fixed replies (default: an empty object / no hits)
    void setTmdbEnrichment(const QJsonObject &reply);
    void setPersonWorks(const QJsonObject &reply);
    void setDiscovery(const QJsonObject &reply);
    void setSubtitles(const QJsonArray &hits);

    // --- request log
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const; // path relative to "/api/v1"
    int requestCount() const;
    void clearRequests();

private:
    struct State;
    std::unique_ptr<State> _state;
    LoopbackServer _server;
};

} // namespace kestro::testing
