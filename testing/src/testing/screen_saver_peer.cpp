/*
 * Plays the desktop's screen saver service on a D-Bus connection of its own. Calls from the bus
 * reach the two public slots, which keep the set of open cookies and the call record that tests
 * read.
 */
#include "testing/screen_saver_peer.h"

#include <QUuid>

#include <stdexcept>

namespace kestro::testing {

namespace {

// A fresh name for each peer gives each its own connection, and so its own unique bus name, even
// within one process.
QString newConnectionName()
{
    return QStringLiteral("screen-saver-peer-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

ScreenSaverPeer::ScreenSaverPeer(const QString &wellKnownName)
    : _connectionName(newConnectionName()), _wellKnownName(wellKnownName),
      _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName))
{
    if (!_bus.isConnected())
        throw std::runtime_error("the screen saver stand-in found no session bus");
    // Only slots are exported, so Inhibit and UnInhibit are what callers on the bus can reach.
    if (!_bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots))
        throw std::runtime_error("the screen saver stand-in could not register its object");
    if (!_wellKnownName.isEmpty() && !_bus.registerService(_wellKnownName))
        throw std::runtime_error("the screen saver stand-in could not claim its name");
}

ScreenSaverPeer::~ScreenSaverPeer()
{
    _bus.unregisterObject(QString::fromLatin1(objectPath));
    if (!_wellKnownName.isEmpty())
        _bus.unregisterService(_wellKnownName);
    QDBusConnection::disconnectFromBus(_connectionName);
}

quint32 ScreenSaverPeer::Inhibit(const QString &application, const QString &reason)
{
    // Incremented before use: from the initial 41, the first cookie is 42 and the next 43.
    const quint32 cookie = ++_nextCookie;
    active.insert(cookie);
    calls.append({QStringLiteral("Inhibit"), cookie, application, reason});
    return cookie;
}

// An unknown or already returned cookie leaves the set as it is, but the call is still recorded.
void ScreenSaverPeer::UnInhibit(quint32 cookie)
{
    active.remove(cookie);
    calls.append({QStringLiteral("UnInhibit"), cookie, {}, {}});
}

} // namespace kestro::testing
