#include "core/database/migration_lock.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kestro {

#ifdef _WIN32

MigrationLock::MigrationLock(const std::filesystem::path &path)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "open lock file");
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        throw std::system_error(static_cast<int>(error), std::system_category(), "lock file");
    }
    _handle = handle;
}

MigrationLock::~MigrationLock()
{
    OVERLAPPED whole{};
    UnlockFileEx(static_cast<HANDLE>(_handle), 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(static_cast<HANDLE>(_handle));
}

#else

MigrationLock::MigrationLock(const std::filesystem::path &path)
{
    _fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (_fd < 0)
        throw std::system_error(errno, std::generic_category(), "open lock file");
    int rc;
    do {
        rc = ::flock(_fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(_fd);
        throw std::system_error(error, std::generic_category(), "lock file");
    }
}

MigrationLock::~MigrationLock()
{
    ::flock(_fd, LOCK_UN);
    ::close(_fd);
}

#endif

} // namespace kestro
