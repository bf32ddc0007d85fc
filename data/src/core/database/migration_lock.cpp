/*
 * Takes an exclusive whole-file lock in the constructor and gives it back in the destructor, once
 * for Windows and once for POSIX systems. With Wait::No, a lock held elsewhere is no error: the
 * object exists with its file open and _held false, so the destructor unlocks only when _held is
 * set but closes the file in both cases.
 */
#include "core/database/migration_lock.h"

#include "core/database/owner_only_files.h"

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

MigrationLock::MigrationLock(const std::filesystem::path &path, Wait wait)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "open lock file");
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::No ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (!LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD error = GetLastError();
        if (wait == Wait::No && error == ERROR_LOCK_VIOLATION) {
            _handle = handle;
            return;
        }
        CloseHandle(handle);
        throw std::system_error(static_cast<int>(error), std::system_category(), "lock file");
    }
    _handle = handle;
    _held = true;
}

MigrationLock::~MigrationLock()
{
    OVERLAPPED whole{};
    if (_held)
        UnlockFileEx(static_cast<HANDLE>(_handle), 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(static_cast<HANDLE>(_handle));
}

#else

MigrationLock::MigrationLock(const std::filesystem::path &path, Wait wait)
{
    _fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (_fd < 0)
        throw std::system_error(errno, std::generic_category(), "open lock file");
    narrowToOwner(_fd); // one an older version made open to others
    int rc;
    // A signal can interrupt the wait; the lock is then asked for again, not reported as failed.
    do {
        rc = ::flock(_fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && wait == Wait::No && errno == EWOULDBLOCK)
        return;
    // The destructor does not run for an object whose constructor throws, so the file is closed
    // here. errno is saved first because close may change it.
    if (rc != 0) {
        const int error = errno;
        ::close(_fd);
        throw std::system_error(error, std::generic_category(), "lock file");
    }
    _held = true;
}

MigrationLock::~MigrationLock()
{
    if (_held)
        ::flock(_fd, LOCK_UN);
    ::close(_fd);
}

#endif

} // namespace kestro
