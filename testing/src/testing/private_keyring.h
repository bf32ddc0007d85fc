#pragma once

#include "testing/temp_dir.h"

#include <QProcess>
#include <QString>

namespace kestro::testing {

// A D-Bus session of its own with a Secret Service keyring (gnome-keyring) in a throw-away home,
// unlocked with a throw-away password, for tests that lock the keyring without touching the session
// every other test shares. The keyring can never ask to be unlocked (no display reaches its prompt):
// its prompts fail at once, as when a user dismisses them. Session and keyring end with the object.
class PrivateKeyring {
public:
    enum class Start {
        WithKeyring, // the session with an unlocked keyring
        BusOnly,     // the session alone: no Secret Service, none that the bus could start on demand
    };
    explicit PrivateKeyring(Start start = Start::WithKeyring);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // Empty when the session or the keyring could not start (then why is in error()).
    const QString &busAddress() const { return _address; }
    const QString &error() const { return _error; }

    // Locks every collection of the keyring through the Secret Service interface.
    bool lock();
    // Unlocks it again, as the user's login does: the keyring daemon starts anew with its password.
    bool unlock();

private:
    bool startKeyring();
    void stopKeyring();
    QProcessEnvironment environment() const;

    TempDir _home;
    QProcess _bus;
    QProcess _keyring;
    QString _address;
    QString _error;
};

} // namespace kestro::testing
