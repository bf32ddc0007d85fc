/*
 * Registers a changed copy of SQLite's default VFS, whose open puts a small header in front of the
 * real file object. SQLite then calls the method table in that header, and each method passes the
 * call on to the real object behind it. Of these methods, sync also counts and waits, and lock and
 * shmLock also note a refused writer. They receive no VFS pointer, so they reach the instance
 * through the static current, while open and the VFS-level functions use pAppData.
 */
#include "testing/sync_counting_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kestro::testing {

struct SyncCountingVfsAccess {
    static SyncCountingVfs *current;

    // What SQLite takes for its sqlite3_file. base must stay the first member, because the pointer
    // SQLite passes to the methods is cast straight to File.
    struct File {
        sqlite3_file base;
        sqlite3_file *real; // lives right behind this header, in the block SQLite allocates
    };

    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    static int close(sqlite3_file *f)
    {
        // Nothing is freed here: SQLite owns the block that holds both the header and the real
        // file object.
        const int rc = real(f)->pMethods->xClose(real(f));
        return rc;
    }
    static int read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
    }
    static int write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
    }
    static int truncate(sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
    static int sync(sqlite3_file *f, int flags)
    {
        // Counted before the real sync runs, so a sync that fails counts too. The wait happens on
        // the calling thread, which keeps whatever locks its connection holds, and so makes other
        // writers meet them for longer.
        if (current) {
            ++current->_syncs;
            if (current->_delay.count() > 0)
                std::this_thread::sleep_for(current->_delay);
        }
        return real(f)->pMethods->xSync(real(f), flags);
    }
    static int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
    // The set holds the address of the file, so a connection refused five times still counts once.
    // Connections on several threads can arrive here together, hence the mutex.
    static void noteTurnedAway(sqlite3_file *f)
    {
        if (!current)
            return;
        const std::lock_guard lock(current->_mutex);
        current->_turnedAway.insert(f);
    }
    static int lock(sqlite3_file *f, int level)
    {
        const int rc = real(f)->pMethods->xLock(real(f), level);
        // A refused SHARED lock concerns a reader and is left out; RESERVED and the levels above
        // it are asked for in order to write. This covers the rollback journal modes, shmLock
        // covers WAL.
        if (rc == SQLITE_BUSY && level >= SQLITE_LOCK_RESERVED)
            noteTurnedAway(f);
        return rc;
    }
    static int unlock(sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file *f, int *out)
    {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int fileControl(sqlite3_file *f, int op, void *arg)
    {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
    {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int shmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        const int rc = real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        // The first lock of the shared memory is the write lock of a database in WAL mode.
        if (rc == SQLITE_BUSY && offset == 0 && (flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE))
            noteTurnedAway(f);
        return rc;
    }
    static void shmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
    static int fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
    {
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    }
    static int unfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
    {
        return real(f)->pMethods->xUnfetch(real(f), offset, page);
    }

    static const sqlite3_io_methods methods;

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *self = static_cast<SyncCountingVfs *>(vfs->pAppData);
        auto *shim = reinterpret_cast<File *>(file);
        // The real file starts right after the header. With 8-byte pointers the header takes 16
        // bytes, so the real object begins at byte 16 of the block; the constructor enlarges
        // szOsFile by the same amount.
        shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
        const int rc = self->_real->xOpen(self->_real, name, shim->real, flags, outFlags);
        // SQLite calls xClose only when pMethods is set, so a failed open leaves it empty.
        shim->base.pMethods = shim->real->pMethods ? &methods : nullptr;
        return rc;
    }

// Defines a function template that calls the same member of the real VFS. It passes the real VFS
// as the first argument instead of the copy, because the real functions may read their own
// pAppData. The other argument types are deduced when the constructor assigns the template to a
// function pointer.
#define KESTRO_FORWARD(member)                                                                                         \
    static auto member(sqlite3_vfs *vfs, auto... args)                                                                \
    {                                                                                                                  \
        sqlite3_vfs *r = static_cast<SyncCountingVfs *>(vfs->pAppData)->_real;                                        \
        return r->member(r, args...);                                                                                  \
    }
    KESTRO_FORWARD(xDelete)
    KESTRO_FORWARD(xAccess)
    KESTRO_FORWARD(xFullPathname)
    KESTRO_FORWARD(xDlOpen)
    KESTRO_FORWARD(xDlError)
    KESTRO_FORWARD(xDlSym)
    KESTRO_FORWARD(xDlClose)
    KESTRO_FORWARD(xRandomness)
    KESTRO_FORWARD(xSleep)
    KESTRO_FORWARD(xCurrentTime)
    KESTRO_FORWARD(xGetLastError)
    KESTRO_FORWARD(xCurrentTimeInt64)
#undef KESTRO_FORWARD
};

// Set while an instance lives and null otherwise; the file methods test it before they count.
SyncCountingVfs *SyncCountingVfsAccess::current = nullptr;

// The entries are matched by position, so their order must be that of sqlite3_io_methods. Version
// 3 tells SQLite that the table goes on past the basic methods to shared memory and to fetch and
// unfetch.
const sqlite3_io_methods SyncCountingVfsAccess::methods = {
    3,
    &SyncCountingVfsAccess::close,
    &SyncCountingVfsAccess::read,
    &SyncCountingVfsAccess::write,
    &SyncCountingVfsAccess::truncate,
    &SyncCountingVfsAccess::sync,
    &SyncCountingVfsAccess::fileSize,
    &SyncCountingVfsAccess::lock,
    &SyncCountingVfsAccess::unlock,
    &SyncCountingVfsAccess::checkReservedLock,
    &SyncCountingVfsAccess::fileControl,
    &SyncCountingVfsAccess::sectorSize,
    &SyncCountingVfsAccess::deviceCharacteristics,
    &SyncCountingVfsAccess::shmMap,
    &SyncCountingVfsAccess::shmLock,
    &SyncCountingVfsAccess::shmBarrier,
    &SyncCountingVfsAccess::shmUnmap,
    &SyncCountingVfsAccess::fetch,
    &SyncCountingVfsAccess::unfetch,
};

SyncCountingVfs::SyncCountingVfs(std::chrono::milliseconds syncDelay) : _delay(syncDelay)
{
    // A second instance would take over current, and would also wrap the first one as the default
    // VFS.
    if (SyncCountingVfsAccess::current)
        throw std::logic_error("one SyncCountingVfs at a time");
    sqlite3_initialize();
    _real = sqlite3_vfs_find(nullptr);
    // Version 2 is the first with xCurrentTimeInt64, which is forwarded below.
    if (!_real || _real->iVersion < 2)
        throw std::runtime_error("no default SQLite file system to wrap");
    // Copying keeps the plain values, such as the longest path length, equal to those of the real
    // VFS; the functions are replaced one by one below.
    _vfs = new sqlite3_vfs(*_real);
    // Hides the system call entries of version 3, which the copy still holds but which are not
    // forwarded.
    _vfs->iVersion = 2;
    // SQLite allocates this many bytes for each file. If the real VFS asks for 120 and the header
    // takes 16, the block has 136.
    _vfs->szOsFile = static_cast<int>(sizeof(SyncCountingVfsAccess::File)) + _real->szOsFile;
    // The copied link belongs to the real VFS's place in SQLite's list; registering sets the one
    // for this entry.
    _vfs->pNext = nullptr;
    _vfs->zName = "kestro-sync-counting";
    _vfs->pAppData = this;
    _vfs->xOpen = &SyncCountingVfsAccess::open;
    _vfs->xDelete = &SyncCountingVfsAccess::xDelete;
    _vfs->xAccess = &SyncCountingVfsAccess::xAccess;
    _vfs->xFullPathname = &SyncCountingVfsAccess::xFullPathname;
    _vfs->xDlOpen = &SyncCountingVfsAccess::xDlOpen;
    _vfs->xDlError = &SyncCountingVfsAccess::xDlError;
    _vfs->xDlSym = &SyncCountingVfsAccess::xDlSym;
    _vfs->xDlClose = &SyncCountingVfsAccess::xDlClose;
    _vfs->xRandomness = &SyncCountingVfsAccess::xRandomness;
    _vfs->xSleep = &SyncCountingVfsAccess::xSleep;
    _vfs->xCurrentTime = &SyncCountingVfsAccess::xCurrentTime;
    _vfs->xGetLastError = &SyncCountingVfsAccess::xGetLastError;
    _vfs->xCurrentTimeInt64 = &SyncCountingVfsAccess::xCurrentTimeInt64;
    // Set before the registration, so that the first file opened through this VFS is already
    // counted.
    SyncCountingVfsAccess::current = this;
    sqlite3_vfs_register(_vfs, 1);
}

int SyncCountingVfs::writersTurnedAway() const
{
    const std::lock_guard lock(_mutex);
    return int(_turnedAway.size());
}

SyncCountingVfs::~SyncCountingVfs()
{
    // Connections opened through this layer must be closed before it goes.
    sqlite3_vfs_unregister(_vfs);
    // Registering a VFS that is already in the list is allowed and here only makes it the default
    // again.
    sqlite3_vfs_register(_real, 1);
    SyncCountingVfsAccess::current = nullptr;
    delete _vfs;
}

} // namespace kestro::testing
