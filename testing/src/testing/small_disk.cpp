#include "testing/small_disk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kestro::testing {

namespace {

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Entered during static initialisation, before main() starts any thread: a namespace entered later
// would hold only the thread that entered it.
QString enterOwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return errnoText("unshare(CLONE_NEWNS)");
    // Mounts made here must not travel back to the system's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errnoText("making / private");
    return {};
}

const QString namespaceError = enterOwnMountNamespace();

} // namespace

SmallDisk::SmallDisk(const QString &folder, qint64 bytes) : _folder(folder)
{
    if (!namespaceError.isEmpty()) {
        _error = namespaceError;
        return;
    }
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        _error = errnoText("mounting a tmpfs");
        return;
    }
    _mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (_mounted)
        ::umount2(QFile::encodeName(_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    const QByteArray path = QFile::encodeName(_folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        _error = errnoText("opening the filler");
        return false;
    }
    static const char block[4096] = {};
    // Large writes first, then smaller ones, until not one byte more fits.
    for (size_t size = sizeof block; size > 0; size /= 2) {
        while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
        }
    }
    const bool full = errno == ENOSPC;
    if (!full)
        _error = errnoText("filling the disk");
    ::close(fd);
    return full;
}

bool SmallDisk::makeReadOnly()
{
    if (::mount(nullptr, QFile::encodeName(_folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        _error = errnoText("remounting read-only");
        return false;
    }
    return true;
}

} // namespace kestro::testing
