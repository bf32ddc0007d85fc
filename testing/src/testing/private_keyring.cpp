/*
 * Runs a dbus-daemon and a gnome-keyring-daemon as child processes in a home directory of their
 * own and drives the keyring over D-Bus. The constructor starts the bus first and reads its
 * address from the daemon's output, because the keyring's environment and the connections to the
 * bus are built from that address. Locking is a Secret Service call, while unlocking restarts the
 * keyring daemon with its password. An empty address marks a failed start, and lock() and unlock()
 * then return false at once.
 */
#include "testing/private_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace kestro::testing {

namespace {

const QString secrets = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
// The throw-away password of the keyring's login collection.
const QByteArray password = "private-keyring";

// Asks the process to quit, allows it 10 seconds, then kills it. The last wait collects a killed
// process and returns at once when it has already finished.
void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

// A session bus that knows no services to start: the standard session configuration would start a
// keyring as soon as someone asks for the Secret Service.
const char *const busWithoutServices = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateKeyring::PrivateKeyring(Start start)
{
    QDir().mkpath(_home.file(QStringLiteral("run")));
    // A runtime directory has to be open to its owner alone (mode 0700), which mkpath() does not
    // ensure.
    QFile::setPermissions(_home.file(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _bus.setProcessEnvironment(environment());
    // Without forking, the daemon stays the child that _bus tracks, so end() can stop it.
    QStringList arguments = {QStringLiteral("--nofork"), QStringLiteral("--print-address")};
    if (start == Start::BusOnly)
        arguments.prepend(QStringLiteral("--config-file=") + _home.write(QStringLiteral("bus.conf"),
                              QString::fromLatin1(busWithoutServices).arg(_home.file(QStringLiteral("run"))).toUtf8()));
    else
        arguments.prepend(QStringLiteral("--session"));
    _bus.start(QStringLiteral("dbus-daemon"), arguments);
    QElapsedTimer clock;
    clock.start();
    QByteArray printed;
    // The address may arrive in pieces, so output is gathered up to its newline. Steps of 100 ms
    // let the loop notice a daemon that has exited or the 20 second limit.
    while (!printed.contains('\n') && _bus.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
        _bus.waitForReadyRead(100);
        printed += _bus.readAllStandardOutput();
    }
    if (!printed.contains('\n')) {
        _error = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(_bus.readAllStandardError());
        return;
    }
    const QString address = QString::fromUtf8(printed.left(printed.indexOf('\n')).trimmed());
    // Set before startKeyring(), which needs it for the daemon's environment and for its own
    // connection.
    _address = address;
    if (start == Start::WithKeyring && !startKeyring())
        _address.clear();
}

PrivateKeyring::~PrivateKeyring()
{
    stopKeyring();
    end(_bus);
}

QProcessEnvironment PrivateKeyring::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display: the keyring's unlock prompt fails at once instead of waiting for a user.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Nor the keyring of the shared session: a daemon started here serves this session only.
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
    environment.insert(QStringLiteral("HOME"), _home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home.file(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), _home.file(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.file(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), _home.file(QStringLiteral(".cache")));
    // Replaces an address inherited from the shared session; there is none to insert yet while the
    // bus itself is being started.
    if (!_address.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
    return environment;
}

// Hands the daemon its password, then asks the bus every 20 ms whether the service name is owned.
// Gives up when the daemon exits, the bus connection is lost or 20 seconds pass, and leaves the
// reason in _error.
bool PrivateKeyring::startKeyring()
{
    _keyring.setProcessEnvironment(environment());
    _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!_keyring.waitForStarted(10000)) {
        _error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // The password on its standard input, written out before anything waits on the daemon.
    _keyring.write(password);
    _keyring.waitForBytesWritten(5000);
    // The daemon reads its password up to end of file, so it cannot go on until this channel
    // closes.
    _keyring.closeWriteChannel();
    // Ready once it owns the Secret Service name (asked without activating anything).
    QDBusConnection connection = QDBusConnection::connectToBus(_address, QStringLiteral("kestro-private-keyring"));
    QElapsedTimer clock;
    clock.start();
    bool ready = false;
    while (!ready && connection.isConnected() && _keyring.state() == QProcess::Running && clock.elapsed() < 20000) {
        ready = connection.interface()->isServiceRegistered(secrets);
        if (!ready)
            QThread::msleep(20);
    }
    // Frees the name for lock() and later starts: connectToBus() with a name still in use would
    // return the old connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("kestro-private-keyring"));
    if (!ready)
        _error = QStringLiteral("the keyring never served the Secret Service: ") + QString::fromLocal8Bit(_keyring.readAllStandardError());
    return ready;
}

void PrivateKeyring::stopKeyring()
{
    end(_keyring);
}

bool PrivateKeyring::lock()
{
    if (_address.isEmpty())
        return false;
    bool locked = false;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(_address, QStringLiteral("kestro-private-keyring"));
        QDBusMessage get = QDBusMessage::createMethodCall(secrets, servicePath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << serviceInterface << QStringLiteral("Collections");
        const QDBusMessage collections = connection.call(get);
        // Properties.Get wraps its result in a variant, which is unwrapped before the cast. A
        // failed call gives an empty list.
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(collections.arguments().value(0).value<QDBusVariant>().variant());
        QDBusMessage lockCall = QDBusMessage::createMethodCall(secrets, servicePath, serviceInterface, QStringLiteral("Lock"));
        lockCall << QVariant::fromValue(paths);
        const QDBusMessage reply = connection.call(lockCall);
        // Lock answers with the objects it locked, and at least one is needed for success. A reply
        // with an empty list therefore counts as a failure too.
        locked = reply.type() == QDBusMessage::ReplyMessage
            && !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).isEmpty();
        if (!locked)
            _error = QStringLiteral("the keyring did not lock: ") + reply.errorMessage();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("kestro-private-keyring"));
    return locked;
}

// The home directory outlives the restart, so the new daemon works on the same files. After a
// BusOnly start this brings up the session's first keyring.
bool PrivateKeyring::unlock()
{
    if (_address.isEmpty())
        return false;
    stopKeyring();
    return startKeyring();
}

} // namespace kestro::testing
