#pragma once

#include <filesystem>

namespace kestro {

// An exclusive lock on a whole file, waiting for as long as another holder keeps it, released and the
// file closed when the object goes. The file is created when missing, never written and never deleted.
// The lock belongs to the open file (flock on Linux, LockFileEx on Windows), so two holders in one
// process exclude each other as two processes do. Throws std::system_error when the file cannot be
// opened or locked.
class MigrationLock {
public:
    // Wait::No gives up at once when another holder has the lock: held() tells.
    enum class Wait { Yes, No };

    explicit MigrationLock(const std::filesystem::path &path, Wait wait = Wait::Yes);
    ~MigrationLock();
    MigrationLock(const MigrationLock &) = delete;
    MigrationLock &operator=(const MigrationLock &) = delete;

    bool held() const { return _held; }

private:
    bool _held = false;
#ifdef _WIN32
    void *_handle = nullptr;
#else
    int _fd = -1;
#endif
};

} // namespace kestro
