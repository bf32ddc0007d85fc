#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace kestro::testing {

// A desktop screen saver of our own on the session bus, on a private connection of the test process:
// it hands out cookies for Inhibit, takes them back with UnInhibit and records every call. Tests address
// it by its connection's unique name, so that parallel test processes never compete for a well-known
// name; a well-known name may be claimed in addition.
class ScreenSaverPeer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Call {
        QString method; // "Inhibit" or "UnInhibit"
        quint32 cookie = 0; // handed out or given back
        QString application;
        QString reason;
    };

    static constexpr const char *objectPath = "/org/freedesktop/ScreenSaver";

    explicit ScreenSaverPeer(const QString &wellKnownName = {});
    ~ScreenSaverPeer() override;

    // The unique bus name of the peer's connection.
    QString busName() const { return _bus.baseService(); }

    QList<Call> calls;
    QSet<quint32> active; // cookies handed out and not yet given back

public slots:
    quint32 Inhibit(const QString &application, const QString &reason);
    void UnInhibit(quint32 cookie);

private:
    QString _connectionName;
    QString _wellKnownName;
    QDBusConnection _bus;
    quint32 _nextCookie = 41;
};

} // namespace kestro::testing
