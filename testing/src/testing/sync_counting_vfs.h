#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>

struct sqlite3_vfs;

namespace kestro::testing {

// A thin layer below SQLite that passes every file operation on to the default file system and counts
// the syncs (fsync) that reach the disk, each made to take the given time, as on a slow disk, and the
// files whose connection was turned away from the write lock because another connection held it. While
// an instance lives it is the process's default file system, so every connection opened meanwhile goes
// through it. One instance at a time.
class SyncCountingVfs {
public:
    explicit SyncCountingVfs(std::chrono::milliseconds syncDelay = std::chrono::milliseconds(0));
    ~SyncCountingVfs();
    SyncCountingVfs(const SyncCountingVfs &) = delete;
    SyncCountingVfs &operator=(const SyncCountingVfs &) = delete;

    std::int64_t syncs() const { return _syncs.load(); }
    void resetSyncs() { _syncs = 0; }
    // How many connections (told apart by their open file) found the write lock taken, so far.
    int writersTurnedAway() const;

private:
    friend struct SyncCountingVfsAccess;
    sqlite3_vfs *_real = nullptr;
    sqlite3_vfs *_vfs = nullptr;
    std::chrono::milliseconds _delay;
    std::atomic<std::int64_t> _syncs{0};
    mutable std::mutex _mutex;
    std::set<const void *> _turnedAway;
};

} // namespace kestro::testing
