#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

namespace kestro {

// Least-recently-used store of decoded images, bounded by a number of entries and by their bytes
// (QImage::sizeInBytes). Reading an entry makes it the most recent; adding one evicts the least recent
// until both bounds hold. An image larger than the byte bound on its own is not kept. Used by
// NetworkImageLoader; not thread-safe (the interface thread only).
class ImageCache {
public:
    static constexpr int defaultMaximumEntries = 200;
    static constexpr qint64 defaultMaximumBytes = 52'428'800;

    std::optional<QImage> get(const QString &key);
    bool contains(const QString &key) const { return _index.contains(key); }
    void put(const QString &key, const QImage &image);
    void remove(const QString &key);
    void clear();

    void setMaximumEntries(int entries);
    void setMaximumBytes(qint64 bytes);
    int maximumEntries() const { return _maximumEntries; }
    qint64 maximumBytes() const { return _maximumBytes; }

    int size() const { return int(_entries.size()); }
    qint64 bytes() const { return _bytes; }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes;
    };
    void trim();

    std::list<Entry> _entries; // most recent first
    QHash<QString, std::list<Entry>::iterator> _index;
    int _maximumEntries = defaultMaximumEntries;
    qint64 _maximumBytes = defaultMaximumBytes;
    qint64 _bytes = 0;
};

} // namespace kestro
