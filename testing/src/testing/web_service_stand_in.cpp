/*
 * Answers a small HTTP API on a loopback server from an account kept in memory, so a test can play
 * both the service and the account's other devices. A request loses its "/api/v1" prefix, waits
 * while its route is held back, and is then answered under one mutex: first from the queue of
 * forced answers, else by the route's usual rule, with a queued delay put on top. The test changes
 * the same account through setters that take that mutex, so a change applies from the next request
 * answered. Holding back has a mutex of its own, and the two are not held together.
 */
#include "testing/web_service_stand_in.h"

#include <QJsonDocument>
#include <QSet>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace kestro::testing {

namespace {

// No trailing slash: cutting this length off "/api/v1/device" leaves "/device", the form in which
// routes are compared and scripted.
const QByteArray kPrefix = "/api/v1";

ScriptedResponse jsonReply(const QJsonObject &object, int status = 200)
{
    return ScriptedResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

ScriptedResponse message(int status, const QString &text)
{
    return jsonReply(QJsonObject{{QStringLiteral("message"), text}}, status);
}

// A body that is not a JSON object gives an empty object, so the routes treat it like a body whose
// fields are all missing.
QJsonObject bodyObject(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// The account and the script behind the handlers. `heldMutex` guards `held` and `ending`; the
// other data belongs to `mutex`. Methods that touch that data do not lock it themselves: the
// caller must already hold `mutex`, which is not recursive. waitWhileHeld() is the exception and
// has to be called without it.
struct WebServiceStandIn::State {
    mutable std::mutex mutex;
    // Requests held back wait outside `mutex`, so that every other request is still answered.
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    std::set<std::pair<QByteArray, QByteArray>> held;
    bool ending = false;
    // Queues per method and path, used from the front. The number is how many uses an entry has
    // left; a negative one is not counted down, so that entry stays in front, and hides later
    // ones, until clearForced().
    std::map<std::pair<QByteArray, QByteArray>, QList<std::pair<ScriptedResponse, int>>> forced;
    std::map<std::pair<QByteArray, QByteArray>, QList<std::pair<std::chrono::milliseconds, int>>> delays;

    QSet<QString> tokens;
    int nextToken = 1;
    QHash<QString, QString> deviceKeys; // key -> identifier
    // Takes part in registration only while `registrationKeySet` is true; otherwise a key is made
    // up from `nextToken`.
    std::optional<QString> registrationKey;
    bool registrationKeySet = false;
    std::optional<QString> registeredIdentifier;
    // When empty, the heartbeat leaves the field out, while the favourites sync still compares
    // against generation 1.
    std::optional<qint64> syncGeneration = 1;
    std::optional<QJsonObject> release;

    QList<QJsonObject> playlists;
    qint64 nextPlaylistId = 1;
    int playlistPageSize = 20;
    bool omitMeta = false;

    // The place in this list fixes the revision: the first change is 1, and entries are only
    // appended, so the list's size is also the newest revision.
    QList<QJsonObject> favoriteChanges; // each with "revision"
    QJsonArray receivedOperations;
    int favoritesPageSize = 1000;

    QJsonObject enrichment, works, discovery;
    QJsonArray subtitles;

    // The counter is not reset when tokens are revoked, so a revoked token's text is not handed
    // out again.
    QString newToken()
    {
        const QString token = QStringLiteral("token-%1").arg(nextToken++);
        tokens.insert(token);
        return token;
    }

    // The 7 skipped characters are "Bearer ", so "Bearer token-1" looks up "token-1". The scheme
    // is matched with exactly this case and one space.
    bool authorised(const RecordedRequest &request) const
    {
        const QByteArray header = request.header("Authorization");
        return header.startsWith("Bearer ") && tokens.contains(QString::fromUtf8(header.mid(7)));
    }

    // Uses up one turn of the first forced answer for the route, or gives nullopt when none is
    // queued. With answers A (2 times) and B (once) queued, three requests get A, A, B and the
    // fourth gets the usual answer.
    std::optional<ScriptedResponse> takeForced(const QByteArray &method, const QByteArray &path)
    {
        auto it = forced.find({method, path});
        if (it == forced.end() || it->second.isEmpty())
            return std::nullopt;
        auto &[response, times] = it->second.first();
        // Copied before the count is touched: `response` refers into the list, and removeFirst()
        // below destroys that element.
        const ScriptedResponse out = response;
        if (times > 0 && --times == 0)
            it->second.removeFirst();
        return out;
    }

    // Turns the body of a save request into the entry the listing shows. Only the fields named
    // here are taken over, and a field missing from the body is missing from the result, so saving
    // over an entry replaces it whole instead of merging. The id comes from the caller, not from
    // the body.
    static QJsonObject listedFromSaveBody(const QJsonObject &body, qint64 id)
    {
        QJsonObject listed{{QStringLiteral("id"), id}};
        for (const char *key : {"client_id", "name", "type", "playlist_url", "server_url", "epg_url", "user_agent",
                                "referer", "origin"}) {
            if (body.contains(QLatin1String(key)))
                listed.insert(QLatin1String(key), body.value(QLatin1String(key)));
        }
        // The listing shows the login under other names than the save request uses, so these two
        // cannot go through the loop above.
        if (body.contains(QStringLiteral("username")))
            listed.insert(QStringLiteral("username_raw"), body.value(QStringLiteral("username")));
        if (body.contains(QStringLiteral("password")))
            listed.insert(QStringLiteral("password_raw"), body.value(QStringLiteral("password")));
        return listed;
    }

    // Compares the id as decimal text, so "7" finds playlist 7 but "07" or "7/x" finds nothing and
    // gives -1.
    int playlistIndex(const QByteArray &number) const
    {
        for (int i = 0; i < playlists.size(); ++i) {
            if (QByteArray::number(playlists[i].value(QStringLiteral("id")).toInteger()) == number)
                return i;
        }
        return -1;
    }

    // Takes in the client's operations first and then lists the changes after `since_revision`, so
    // the client's own operations can come back in the same reply. With 3 changes and a page size
    // of 2, since 0 gives changes 1 and 2 with revision 2 and server_revision 3; asking again with
    // since 2 gives the third with revision 3.
    ScriptedResponse favoritesSync(const QJsonObject &body)
    {
        // A missing generation counts as -1, which is a mismatch unless the test set -1 itself.
        // The check comes before the loop, so a request refused with 409 leaves no operations
        // behind.
        const qint64 generation = body.value(QStringLiteral("generation")).toInteger(-1);
        if (generation != syncGeneration.value_or(1))
            return message(409, QStringLiteral("Favorites generation changed."));
        for (const QJsonValue &operation : body.value(QStringLiteral("operations")).toArray()) {
            receivedOperations.append(operation);
            // The log above keeps the operation as it was sent; the stored change loses its
            // operation_id and gains the next revision.
            QJsonObject change = operation.toObject();
            change.remove(QStringLiteral("operation_id"));
            change.insert(QStringLiteral("revision"), qint64(favoriteChanges.size() + 1));
            favoriteChanges.append(change);
        }
        const qint64 serverRevision = favoriteChanges.size();
        const qint64 since = body.value(QStringLiteral("since_revision")).toInteger(0);
        QJsonArray items;
        // Follows the last item put on the page, not the newest change, so that a cut-off page
        // tells the client where to go on. A negative `since` starts from 0.
        qint64 revision = std::max(since, qint64(0));
        for (const QJsonObject &change : favoriteChanges) {
            const qint64 r = change.value(QStringLiteral("revision")).toInteger();
            if (r <= since)
                continue;
            if (items.size() >= favoritesPageSize)
                break;
            QJsonObject item = change;
            item.remove(QStringLiteral("revision"));
            items.append(item);
            revision = r;
        }
        // With nothing to list, the client is moved up to the server's revision, but not back:
        // since 9 against a server at 3 still answers 9.
        if (items.isEmpty())
            revision = std::max(revision, serverRevision);
        return jsonReply({{QStringLiteral("items"), items},
                          {QStringLiteral("revision"), revision},
                          {QStringLiteral("server_revision"), serverRevision}});
    }

    // Blocks the calling handler until letGo() drops the route or the destructor sets `ending`.
    // The condition is tested before the first wait, so a route that is not held passes straight
    // through.
    void waitWhileHeld(const QByteArray &method, const QByteArray &path)
    {
        std::unique_lock lock(heldMutex);
        heldChanged.wait(lock, [&] { return ending || !held.contains({method, path}); });
    }

    // A queued delay goes on top of whatever serve() returns, so a forced answer is delayed too
    // and uses up one turn of the delay as well.
    ScriptedResponse answer(const RecordedRequest &request, const QByteArray &path)
    {
        ScriptedResponse out = serve(request, path);
        auto it = delays.find({request.method, path});
        if (it != delays.end() && !it->second.isEmpty()) {
            auto &[wait, times] = it->second.first();
            // Only noted in the response: sleeping here would keep `mutex` locked and stall the
            // other requests and the test's setters.
            out.delay = wait;
            if (times > 0 && --times == 0)
                it->second.removeFirst();
        }
        return out;
    }

    // The order of the tests matters: forced answers come before the token check, so they need no
    // valid token, and the token check comes before the routes it covers. What matches no route
    // ends in the 404 at the bottom.
    ScriptedResponse serve(const RecordedRequest &request, const QByteArray &path)
    {
        const QByteArray &method = request.method;
        if (auto scripted = takeForced(method, path))
            return *scripted;

        if (method == "POST" && path == "/devices/register") {
            const QString identifier = bodyObject(request).value(QStringLiteral("device_identifier")).toString();
            if (identifier.isEmpty())
                return message(422, QStringLiteral("The device identifier field is required."));
            // Built before newToken() moves the counter on, so a first registration answers
            // "key-1" together with "token-1".
            const QString key = registrationKeySet ? registrationKey.value_or(QString())
                                                   : QStringLiteral("key-%1").arg(nextToken);
            const QString registered = registeredIdentifier.value_or(identifier);
            // The reply carries the key exactly as set, but the trimmed form is what later logs
            // in. A blank key is answered and not stored, so a login with it gets 422.
            if (!key.trimmed().isEmpty())
                deviceKeys.insert(key.trimmed(), registered);
            return jsonReply({{QStringLiteral("token"), newToken()},
                              {QStringLiteral("device_key"), key},
                              {QStringLiteral("device"), QJsonObject{{QStringLiteral("device_identifier"), registered}}}},
                             201);
        }
        if (method == "POST" && path == "/auth/device") {
            const QJsonObject body = bodyObject(request);
            const QString key = body.value(QStringLiteral("device_key")).toString();
            if (!deviceKeys.contains(key))
                return message(422, QStringLiteral("Invalid device key."));
            return jsonReply({{QStringLiteral("token"), newToken()}});
        }

        // The slash in "/device/" keeps "/devices/register" out, and the "/tmdb/" routes need no
        // token. An unknown path below "/device/" gets 401 without a token and 404 with one.
        const bool authorisedRoute = path == "/device" || path.startsWith("/device/") || path == "/playlists"
            || path.startsWith("/playlists/") || path == "/subtitles/search";
        if (authorisedRoute && !authorised(request))
            return message(401, QStringLiteral("Unauthenticated."));

        if (method == "GET" && path == "/device")
            return jsonReply({{QStringLiteral("device"), QJsonObject{{QStringLiteral("status"), QStringLiteral("active")}}}});
        if (method == "POST" && path == "/device/heartbeat") {
            QJsonObject reply;
            if (syncGeneration)
                reply.insert(QStringLiteral("sync_generation"), *syncGeneration);
            if (release)
                reply.insert(QStringLiteral("release"), *release);
            return jsonReply(reply);
        }
        if (method == "GET" && path == "/playlists") {
            // A missing or unreadable page number becomes 0 and so page 1. A page past the end
            // gives an empty list, not an error.
            const int page = std::max(1, request.queryValue("page").toInt());
            const int size = std::max(1, playlistPageSize);
            QJsonArray data;
            for (int i = (page - 1) * size; i < std::min<int>(int(playlists.size()), page * size); ++i)
                data.append(playlists[i]);
            QJsonObject reply{{QStringLiteral("data"), data}};
            if (!omitMeta) {
                // Rounds up: 41 playlists at 20 a page give (41 + 19) / 20 = 3. An empty listing
                // still has one page.
                const int lastPage = std::max(1, int((playlists.size() + size - 1) / size));
                reply.insert(QStringLiteral("meta"), QJsonObject{{QStringLiteral("current_page"), page},
                                                                 {QStringLiteral("last_page"), lastPage}});
            }
            return jsonReply(reply);
        }
        if (method == "POST" && path == "/device/playlists") {
            // The service keys a device's playlists by the application's own id: a known one is
            // replaced in place, under its number.
            const QJsonObject body = bodyObject(request);
            const QJsonValue clientId = body.value(QStringLiteral("client_id"));
            for (QJsonObject &known : playlists) {
                // Without a string client_id nothing can match, so such a save adds a new entry
                // each time.
                if (clientId.isString() && known.value(QStringLiteral("client_id")) == clientId) {
                    known = listedFromSaveBody(body, known.value(QStringLiteral("id")).toInteger());
                    return jsonReply({{QStringLiteral("data"), known}});
                }
            }
            const QJsonObject listed = listedFromSaveBody(body, nextPlaylistId++);
            playlists.append(listed);
            return jsonReply({{QStringLiteral("data"), listed}}, 201);
        }
        if (path.startsWith("/playlists/")) {
            const int index = playlistIndex(path.mid(int(qstrlen("/playlists/"))));
            if (index < 0)
                return message(404, QStringLiteral("Playlist not found."));
            if (method == "PUT") {
                // Read before the entry is overwritten, since the new one is built from the
                // request alone and must keep its number.
                const qint64 id = playlists[index].value(QStringLiteral("id")).toInteger();
                playlists[index] = listedFromSaveBody(bodyObject(request), id);
                return jsonReply({{QStringLiteral("data"), playlists[index]}});
            }
            if (method == "DELETE") {
                playlists.removeAt(index);
                ScriptedResponse gone = ScriptedResponse::text({}, 204);
                return gone;
            }
        }
        if (method == "POST" && path == "/device/favorites/sync")
            return favoritesSync(bodyObject(request));
        if (method == "GET" && path == "/subtitles/search")
            return jsonReply({{QStringLiteral("data"), subtitles}});
        if (method == "GET" && path == "/tmdb/enrichment")
            return jsonReply(enrichment);
        if (method == "GET" && path == "/tmdb/discovery")
            return jsonReply(discovery);
        if (method == "GET" && path.startsWith("/tmdb/people/") && path.endsWith("/works"))
            return jsonReply(works);
        return message(404, QStringLiteral("Not found."));
    }
};

WebServiceStandIn::WebServiceStandIn() : _state(std::make_unique<State>())
{
    for (const QByteArray method : {"GET", "POST", "PUT", "DELETE"}) {
        // The handler uses `_state` through `this`. `_state` is declared before `_server`, so it
        // exists before the routes are added and is destroyed after the server.
        _server.routePrefix(method, kPrefix + '/', [this](const RecordedRequest &request) {
            const QByteArray path = request.path.mid(kPrefix.size());
            // Must come before `mutex` is taken: a held request waiting with it locked would block
            // the other requests and the setters too.
            _state->waitWhileHeld(request.method, path);
            std::lock_guard lock(_state->mutex);
            return _state->answer(request, path);
        });
    }
}

WebServiceStandIn::~WebServiceStandIn()
{
    // A request held back would keep the server from stopping.
    {
        std::lock_guard lock(_state->heldMutex);
        // Set under `heldMutex`, so a handler that has just tested the condition cannot go to
        // sleep and miss the notification. Stopping the server comes after the wake-up.
        _state->ending = true;
    }
    _state->heldChanged.notify_all();
    _server.stop();
}

LoopbackServer &WebServiceStandIn::server() { return _server; }

QString WebServiceStandIn::baseUrl() const { return _server.url(QString::fromLatin1(kPrefix)); }

void WebServiceStandIn::force(const QByteArray &method, const QByteArray &path, ScriptedResponse response, int times)
{
    std::lock_guard lock(_state->mutex);
    // A count of 0 is stored as 1: takeForced() removes an entry when its count drops to 0, so a
    // stored 0 would stay for good.
    _state->forced[{method, path}].append({std::move(response), times == 0 ? 1 : times});
}

void WebServiceStandIn::clearForced()
{
    std::lock_guard lock(_state->mutex);
    _state->forced.clear();
    // Delays go together with forced answers; routes held back stay so until letGo().
    _state->delays.clear();
}

void WebServiceStandIn::delay(const QByteArray &method, const QByteArray &path, std::chrono::milliseconds delay, int times)
{
    std::lock_guard lock(_state->mutex);
    _state->delays[{method, path}].append({delay, times == 0 ? 1 : times});
}

void WebServiceStandIn::holdBack(const QByteArray &method, const QByteArray &path)
{
    std::lock_guard lock(_state->heldMutex);
    _state->held.insert({method, path});
}

void WebServiceStandIn::letGo()
{
    {
        std::lock_guard lock(_state->heldMutex);
        _state->held.clear();
    }
    _state->heldChanged.notify_all();
}

QString WebServiceStandIn::issueToken()
{
    std::lock_guard lock(_state->mutex);
    return _state->newToken();
}

void WebServiceStandIn::revokeTokens()
{
    std::lock_guard lock(_state->mutex);
    // Device keys stay known, so a client can still log in with its key and get a new token.
    _state->tokens.clear();
}

void WebServiceStandIn::acceptDeviceKey(const QString &deviceKey, const QString &deviceIdentifier)
{
    std::lock_guard lock(_state->mutex);
    _state->deviceKeys.insert(deviceKey, deviceIdentifier);
}

void WebServiceStandIn::setRegistrationDeviceKey(std::optional<QString> deviceKey)
{
    std::lock_guard lock(_state->mutex);
    // nullopt returns to made-up keys, whereas an empty string is a set value and is answered as
    // an empty key.
    _state->registrationKeySet = deviceKey.has_value();
    _state->registrationKey = std::move(deviceKey);
}

void WebServiceStandIn::setRegisteredIdentifier(std::optional<QString> identifier)
{
    std::lock_guard lock(_state->mutex);
    _state->registeredIdentifier = std::move(identifier);
}

void WebServiceStandIn::setSyncGeneration(std::optional<qint64> generation)
{
    std::lock_guard lock(_state->mutex);
    _state->syncGeneration = generation;
}

void WebServiceStandIn::setRelease(std::optional<QJsonObject> release)
{
    std::lock_guard lock(_state->mutex);
    _state->release = std::move(release);
}

qint64 WebServiceStandIn::addPlaylist(QJsonObject listed)
{
    std::lock_guard lock(_state->mutex);
    const qint64 id = _state->nextPlaylistId++;
    // Replaces an "id" the caller may have put in, so that numbers stay unique across
    // addPlaylist() and saves over HTTP.
    listed.insert(QStringLiteral("id"), id);
    _state->playlists.append(listed);
    return id;
}

QList<QJsonObject> WebServiceStandIn::playlists() const
{
    std::lock_guard lock(_state->mutex);
    return _state->playlists;
}

void WebServiceStandIn::setPlaylistPageSize(int size)
{
    std::lock_guard lock(_state->mutex);
    _state->playlistPageSize = size;
}

void WebServiceStandIn::setOmitListingMeta(bool omit)
{
    std::lock_guard lock(_state->mutex);
    _state->omitMeta = omit;
}

void WebServiceStandIn::addFavoriteChange(const QJsonObject &item)
{
    std::lock_guard lock(_state->mutex);
    QJsonObject change = item;
    // Numbered in the same sequence as operations from favoritesSync(), but not added to
    // `receivedOperations`, which holds only what clients sent.
    change.insert(QStringLiteral("revision"), qint64(_state->favoriteChanges.size() + 1));
    _state->favoriteChanges.append(change);
}

QJsonArray WebServiceStandIn::receivedFavoriteOperations() const
{
    std::lock_guard lock(_state->mutex);
    return _state->receivedOperations;
}

qint64 WebServiceStandIn::favoritesRevision() const
{
    std::lock_guard lock(_state->mutex);
    return _state->favoriteChanges.size();
}

void WebServiceStandIn::setFavoritesPageSize(int size)
{
    std::lock_guard lock(_state->mutex);
    _state->favoritesPageSize = size;
}

void WebServiceStandIn::setTmdbEnrichment(const QJsonObject &reply)
{
    std::lock_guard lock(_state->mutex);
    _state->enrichment = reply;
}

void WebServiceStandIn::setPersonWorks(const QJsonObject &reply)
{
    std::lock_guard lock(_state->mutex);
    _state->works = reply;
}

void WebServiceStandIn::setDiscovery(const QJsonObject &reply)
{
    std::lock_guard lock(_state->mutex);
    _state->discovery = reply;
}

void WebServiceStandIn::setSubtitles(const QJsonArray &hits)
{
    std::lock_guard lock(_state->mutex);
    _state->subtitles = hits;
}

QList<RecordedRequest> WebServiceStandIn::requests() const { return _server.requests(); }

QList<RecordedRequest> WebServiceStandIn::requestsTo(const QByteArray &path) const
{
    // The log holds full paths, so the prefix that the handler cuts off is put back for the
    // lookup.
    return _server.requestsTo(kPrefix + path);
}

int WebServiceStandIn::requestCount() const { return _server.requestCount(); }

void WebServiceStandIn::clearRequests() { _server.clearRequests(); }

} // namespace kestro::testing
