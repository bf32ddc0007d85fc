#pragma once

#include "testing/loopback_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kestro::testing {

// A provider's Xtream Codes player API on 127.0.0.1: "player_api.php" under a base path answers by
// its "action" query value (the empty action is the account request), "xmltv.php" with a guide.
// Answers are scripted per action as a queue: each request takes the next one and the last one
// repeats. An action with no script answers an empty JSON list (the account request: an empty object).
class XtreamStandIn {
public:
    // basePath: "" or a folder such as "/panel", where the API sits.
    explicit XtreamStandIn(const QByteArray &basePath = {});
    ~XtreamStandIn();
    XtreamStandIn(const XtreamStandIn &) = delete;
    XtreamStandIn &operator=(const XtreamStandIn &) = delete;

    LoopbackServer &server();
    // "http://127.0.0.1:<port>"; the API lives at origin() + basePath + "/player_api.php".
    QString origin() const;
    // A playlist link of the usual form: <origin><basePath>/get.php?username=..&password=..&type=m3u_plus[&output=..]
    QString playlistLink(const QString &username, const QString &password, const QString &output = {}) const;

    void reply(const QByteArray &action, ScriptedResponse response);
    void replies(const QByteArray &action, QList<ScriptedResponse> responses);
    void setGuide(const QByteArray &xmltv);
    // From now on only this username and password log in: a player API request with any other gets
    // {"user_info":{"auth":0}}, what panels answer to every action for a wrong login.
    void requireLogin(const QByteArray &username, const QByteArray &password);

    // Requests to the player API, in arrival order; with an action, only those of that action.
    QList<RecordedRequest> apiRequests() const;
    QList<RecordedRequest> apiRequests(const QByteArray &action) const;
    // The actions of the player API requests, in arrival order ("" for the account request).
    QList<QByteArray> actions() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    QByteArray _basePath;
    LoopbackServer _server;
};

} // namespace kestro::testing
