/*
 * Keeps the display on while asked to, through the thread's execution state on Windows and a
 * screen saver inhibition on the session bus elsewhere. setKeepAwake() records the wish in a
 * shared Session, and apply() brings the system in line with it. On the bus the cookie arrives
 * later, so the reply handler compares the wish again and gives the cookie straight back if it has
 * changed.
 */
#include "plugins/video_output/system_display_keep_awake.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

Q_LOGGING_CATEGORY(lcDisplayKeepAwake, "kestro.display")

namespace kestro {

// Held by shared_ptr: the reply handlers keep a copy, so an answer that comes after the owner is
// gone still finds its state.
struct SystemDisplayKeepAwake::Session {
    ScreenSaverService address;
    Log log;
    bool wanted = false;
    // The system holds the display on for us (Windows), or the cookie of our inhibition (elsewhere).
    bool held = false;
    std::optional<quint32> cookie;
    // Set from sending Inhibit until its answer; it stops a second Inhibit, whose cookie would
    // overwrite the first and leave that one unreleasable.
    bool inhibitPending = false;

    void fail(const QString &what) const
    {
        const QString line = QStringLiteral("keeping the display awake failed: ") + what;
        if (log)
            log(line);
        else
            qCWarning(lcDisplayKeepAwake).noquote() << line;
    }
};

namespace {

using Session = SystemDisplayKeepAwake::Session;

#ifdef Q_OS_WIN

void apply(const std::shared_ptr<Session> &session)
{
    if (session->wanted == session->held)
        return;
    // ES_CONTINUOUS makes the state last until the next call, and alone it clears the display
    // request. The state belongs to the calling thread, so switching on and off must happen on the
    // same one.
    const EXECUTION_STATE flags = session->wanted ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED) : ES_CONTINUOUS;
    // Zero means failure; held then keeps its old value, so the next apply() compares the wish
    // with what really took effect.
    if (SetThreadExecutionState(flags) == 0) {
        session->fail(QStringLiteral("the execution state was refused"));
        return;
    }
    session->held = session->wanted;
}

#else

const auto screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("KestroPlayer") : name;
}

// Runs `handler` with the reply once it arrives; nothing here waits for it.
template <typename Handler>
void whenAnswered(const QDBusPendingCall &call, Handler handler)
{
    // The watcher has no parent and deletes itself once the answer is handled.
    auto *watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [handler = std::move(handler)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         handler(*finished);
                     });
}

void release(const std::shared_ptr<Session> &session)
{
    if (!session->cookie)
        return;
    // The cookie is taken out before the call is sent, so a repeated release finds none and a new
    // inhibition can start without waiting.
    const quint32 cookie = *std::exchange(session->cookie, std::nullopt);
    session->held = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage message = QDBusMessage::createMethodCall(session->address.service, session->address.path,
                                                          screenSaverInterface, QStringLiteral("UnInhibit"));
    message << cookie;
    whenAnswered(bus.asyncCall(message), [session](const QDBusPendingCall &reply) {
        if (reply.isError())
            session->fail(reply.error().message());
    });
}

void inhibit(const std::shared_ptr<Session> &session)
{
    if (session->cookie || session->inhibitPending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        session->fail(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(session->address.service, session->address.path,
                                                          screenSaverInterface, QStringLiteral("Inhibit"));
    message << applicationName() << QStringLiteral("Playing video");
    session->inhibitPending = true;
    whenAnswered(bus.asyncCall(message), [session](const QDBusPendingCall &call) {
        // Cleared on success and failure alike. After a failure nothing is retried until the wish
        // goes off and on again, since setKeepAwake() ignores an unchanged one.
        session->inhibitPending = false;
        QDBusPendingReply<quint32> reply = call;
        if (reply.isError()) {
            session->fail(reply.error().message());
            return;
        }
        session->cookie = reply.value();
        session->held = true;
        // Released (or destroyed) while the call was on its way.
        if (!session->wanted)
            release(session);
    });
}

void apply(const std::shared_ptr<Session> &session)
{
    if (session->wanted)
        inhibit(session);
    else
        release(session);
}

#endif

} // namespace

SystemDisplayKeepAwake::SystemDisplayKeepAwake(ScreenSaverService service, Log log)
    : _session(std::make_shared<Session>())
{
    _session->address = std::move(service);
    _session->log = std::move(log);
}

SystemDisplayKeepAwake::~SystemDisplayKeepAwake()
{
    // With an Inhibit still unanswered there is no cookie yet; clearing the wish makes the reply
    // handler release it.
    setKeepAwake(false);
}

void SystemDisplayKeepAwake::setKeepAwake(bool keepAwake)
{
    if (_session->wanted == keepAwake)
        return;
    _session->wanted = keepAwake;
    apply(_session);
}

bool SystemDisplayKeepAwake::keepsAwake() const
{
    // The wish, true even if the system refused it; holdsInhibition() tells the outcome.
    return _session->wanted;
}

bool SystemDisplayKeepAwake::holdsInhibition() const
{
    return _session->held;
}

} // namespace kestro
