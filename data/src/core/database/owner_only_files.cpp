/*
 * Takes group and other permissions away from files and folders of the current user; on Windows
 * the narrowing does nothing. Failures to narrow are not reported, while folder creation reports
 * its own.
 */
#include "core/database/owner_only_files.h"

#include <QFile>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestro {

namespace {

#ifndef _WIN32
void narrowPath(const QByteArray &path, bool folder)
{
    struct stat status {};
    // lstat looks at a symbolic link itself, so a link fails the type check below and is left
    // alone. Items of another user, or already closed to others, are skipped too. Mode 0644
    // becomes 0600.
    if (::lstat(path.constData(), &status) != 0 || status.st_uid != ::getuid() || (status.st_mode & 077) == 0)
        return;
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return;
    ::chmod(path.constData(), status.st_mode & 07700);
}
#endif

} // namespace

void makeOwnerOnlyFolder(const std::filesystem::path &folder, std::error_code &error)
{
    std::filesystem::create_directories(folder, error);
    if (error)
        return;
#ifndef _WIN32
    narrowPath(QByteArray(folder.c_str()), true);
#endif
}

bool makeOwnerOnlyFolder(const QString &folder)
{
    std::error_code error;
    makeOwnerOnlyFolder(std::filesystem::path(folder.toStdU16String()), error);
    return !error;
}

void narrowToOwner(int fd)
{
#ifndef _WIN32
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_uid == ::getuid() && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::fchmod(fd, status.st_mode & 0700);
#else
    (void)fd;
#endif
}

void narrowToOwner(const QString &file)
{
#ifndef _WIN32
    narrowPath(QFile::encodeName(file), false);
#else
    (void)file;
#endif
}

} // namespace kestro
