/*
 * Answers player API and guide requests on a loopback server from scripts that a test sets. The
 * constructor registers two GET routes whose handlers share one mutex-guarded state with the
 * setters, so answers may change between requests. The server keeps the request log, and the query
 * methods here filter or map it. A playlist link is only built as text; the constructor registers
 * no route for it.
 */
#include "testing/xtream_stand_in.h"

#include <QHash>
#include <QUrl>

#include <mutex>
#include <optional>

namespace kestro::testing {

struct XtreamStandIn::State {
    mutable std::mutex mutex;
    QHash<QByteArray, QList<ScriptedResponse>> scripts;
    QByteArray guide = "<?xml version=\"1.0\"?><tv></tv>";
    std::optional<QPair<QByteArray, QByteArray>> login;

    ScriptedResponse next(const RecordedRequest &request)
    {
        const QByteArray action = request.queryValue("action");
        std::lock_guard lock(mutex);
        // The login is checked before the script is looked up, so a refused request uses up no
        // scripted answer.
        if (login && (request.queryValue("username") != login->first || request.queryValue("password") != login->second))
            return ScriptedResponse::json(R"({"user_info":{"auth":0}})");
        auto found = scripts.find(action);
        // An empty list counts as no script.
        if (found == scripts.end() || found->isEmpty())
            return ScriptedResponse::json(action.isEmpty() ? "{}" : "[]");
        // With answers A and B queued, the first request removes A, and B then stays in the queue
        // and is copied out for every later request.
        if (found->size() > 1)
            return found->takeFirst();
        return found->first();
    }
};

XtreamStandIn::XtreamStandIn(const QByteArray &basePath) : _state(std::make_shared<State>()), _basePath(basePath)
{
    // The handlers hold the state itself rather than this object, so it lives as long as any of
    // them does.
    const std::shared_ptr<State> state = _state;
    _server.route("GET", basePath + "/player_api.php",
                  [state](const RecordedRequest &request) { return state->next(request); });
    _server.route("GET", basePath + "/xmltv.php", [state](const RecordedRequest &) {
        std::lock_guard lock(state->mutex);
        return ScriptedResponse::text(state->guide, 200, "application/xml");
    });
}

XtreamStandIn::~XtreamStandIn() = default;

LoopbackServer &XtreamStandIn::server() { return _server; }

QString XtreamStandIn::origin() const { return _server.baseUrl(); }

QString XtreamStandIn::playlistLink(const QString &username, const QString &password, const QString &output) const
{
    // Credentials are percent-encoded so that they cannot break the query: "a&b" becomes "a%26b".
    // The output value is appended as given.
    QString link = origin() + QString::fromUtf8(_basePath) + QStringLiteral("/get.php?username=")
        + QString::fromLatin1(QUrl::toPercentEncoding(username)) + QStringLiteral("&password=")
        + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QStringLiteral("&type=m3u_plus");
    if (!output.isEmpty())
        link += QStringLiteral("&output=") + output;
    return link;
}

void XtreamStandIn::reply(const QByteArray &action, ScriptedResponse response) { replies(action, {std::move(response)}); }

void XtreamStandIn::replies(const QByteArray &action, QList<ScriptedResponse> responses)
{
    std::lock_guard lock(_state->mutex);
    // Replaces the whole queue of the action, including answers not yet taken.
    _state->scripts.insert(action, std::move(responses));
}

void XtreamStandIn::requireLogin(const QByteArray &username, const QByteArray &password)
{
    std::lock_guard lock(_state->mutex);
    _state->login = QPair<QByteArray, QByteArray>(username, password);
}

void XtreamStandIn::setGuide(const QByteArray &xmltv)
{
    std::lock_guard lock(_state->mutex);
    _state->guide = xmltv;
}

QList<RecordedRequest> XtreamStandIn::apiRequests() const { return _server.requestsTo(_basePath + "/player_api.php"); }

QList<RecordedRequest> XtreamStandIn::apiRequests(const QByteArray &action) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : apiRequests()) {
        if (request.queryValue("action") == action)
            matching.append(request);
    }
    return matching;
}

QList<QByteArray> XtreamStandIn::actions() const
{
    QList<QByteArray> actions;
    for (const RecordedRequest &request : apiRequests())
        actions.append(request.queryValue("action"));
    return actions;
}

} // namespace kestro::testing
