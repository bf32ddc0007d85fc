/*
 * Looks for a session bus address in the environment and starts a PrivateKeyring only when there
 * is none, then puts its address into the environment, so later calls return at that first check.
 * A failed start is kept in a static text and answered again without another attempt.
 */
#include "testing/session_keyring.h"

#include "testing/private_keyring.h"

#include <QCoreApplication>

#include <memory>

namespace kestro::testing {

namespace {

// Keeps the started keyring alive after the call that made it; null while the process uses a
// session it was given.
std::unique_ptr<PrivateKeyring> &ownKeyring()
{
    static std::unique_ptr<PrivateKeyring> keyring;
    return keyring;
}

} // namespace

QString sessionKeyring()
{
    static QString failure;
    if (!failure.isEmpty())
        return failure;
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    auto keyring = std::make_unique<PrivateKeyring>();
    if (keyring->busAddress().isEmpty()) {
        failure = QStringLiteral("This test needs a D-Bus session with an unlocked keyring and could not start one (%1): "
                                 "install dbus and gnome-keyring (scripts/setup), or run the tests with scripts/test, "
                                 "which starts both.")
                      .arg(keyring->error());
        return failure;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring->busAddress().toUtf8());
    ownKeyring() = std::move(keyring);
    // Ended while the application still exists: its processes are ended through QProcess.
    qAddPostRoutine([] { ownKeyring().reset(); });
    return {};
}

} // namespace kestro::testing
