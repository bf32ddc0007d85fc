#pragma once

#include <QString>

namespace kestro::testing {

// A small file system of its own (tmpfs) mounted on a folder, for tests of a full or a read-only disk.
// The mount lives in a mount namespace of the test program's own, entered before main() while the
// program has one thread, so it reaches every thread of the program and nothing outside it. That needs
// the right to mount (root where the container allows it); without it mounted() is false, error() says
// why, and the test takes another way.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return _mounted; }
    const QString &error() const { return _error; }

    // Every byte left taken by a filler file, so the next write that needs space fails with ENOSPC.
    bool fill();
    // The file system mounted again read-only: every write fails with EROFS.
    bool makeReadOnly();

private:
    QString _folder;
    QString _error;
    bool _mounted = false;
};

} // namespace kestro::testing
