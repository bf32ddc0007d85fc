#pragma once

// Playlist addresses that a download must refuse, each with the sentence the user is given: a redirect
// loop and a redirect to a file address on `server`, and a self-signed certificate on `secure` (a
// server started with a TestCertificate), which serves `body` at /list.m3u.
#include "testing/loopback_server.h"

#include <QList>
#include <QString>

namespace kestro::testing {

struct RefusedPlaylistAddress {
    const char *name;
    QString address;
    QString sentence;
};

inline ScriptedResponse redirectTo(const QString &to)
{
    ScriptedResponse moved = ScriptedResponse::text({}, 302);
    moved.headers = {{"Location", to.toUtf8()}};
    return moved;
}

inline QList<RefusedPlaylistAddress> refusedPlaylistAddresses(LoopbackServer &server, LoopbackServer &secure,
                                                              const QByteArray &body)
{
    secure.route("GET", "/list.m3u", ScriptedResponse::text(body, 200, "audio/x-mpegurl"));
    server.route("GET", "/loop.m3u", redirectTo(server.url(QStringLiteral("/loop.m3u"))));
    server.route("GET", "/to-file.m3u", redirectTo(QStringLiteral("file:///etc/hostname")));
    return {
        {"redirect loop", server.url(QStringLiteral("/loop.m3u")),
         QStringLiteral("The provider could not complete this request. Please try again.")},
        {"redirect to a file", server.url(QStringLiteral("/to-file.m3u")),
         QStringLiteral("The provider could not be reached. Please check your connection and try again.")},
        {"self-signed certificate", secure.url(QStringLiteral("/list.m3u")),
         QStringLiteral("The provider returned an invalid certificate.")},
    };
}

} // namespace kestro::testing
