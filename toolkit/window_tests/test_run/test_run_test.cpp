// What every window test takes for granted about where it runs: the time zone its registration gives it,
// and an X server started for its process alone (a window of a test beside it would take the keyboard).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray readProc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent of a process; -1 when it cannot be read. "pid (name) state ppid ...": the name may hold
// spaces and brackets, so the fields are read from its last ')'.
long parentOf(const QString &pid)
{
    const QByteArray line = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLong() : -1;
}

// The inode of the socket that listens at a path, from the kernel's table of local sockets.
QByteArray listeningSocket(const QByteArray &path)
{
    for (const QByteArray &line : readProc(QStringLiteral("/proc/net/unix")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && (fields[7] == path || fields[7] == '@' + path))
            return fields[6];
    }
    return {};
}

// Where a symbolic link of /proc points ("socket:[123]" for a socket); empty when it cannot be read.
QByteArray linkOf(const QString &path)
{
    char target[256];
    const ssize_t size = ::readlink(path.toLocal8Bit().constData(), target, sizeof target);
    return size > 0 ? QByteArray(target, int(size)) : QByteArray();
}

} // namespace

TEST(TestRun, RunsInItsTimeZoneOnAnXServerOfItsOwn)
{
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Paris"));
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Paris"));

    // The server of DISPLAY is a process that the launcher of this test started beside it.
    const QByteArray display = qgetenv("DISPLAY");
    ASSERT_TRUE(display.startsWith(':')) << display.constData();
    const QByteArray socket = listeningSocket("/tmp/.X11-unix/X" + display.mid(1).split('.').first());
    ASSERT_FALSE(socket.isEmpty()) << "no server listens for " << display.constData();
    const QByteArray link = "socket:[" + socket + ']';
    QString server;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot))
            if (linkOf(fds + QLatin1Char('/') + fd) == link)
                server = pid;
    }
    ASSERT_FALSE(server.isEmpty()) << "no process holds " << link.constData();
    EXPECT_EQ(parentOf(server), long(::getppid())) << "the X server is shared with other tests";
}
