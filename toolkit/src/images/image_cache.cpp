/*
 * Keeps images in a list ordered by use, with a hash from key to list position, so that lookup and
 * eviction need no search. The list, the index and the byte total must change together.
 */
#include "images/image_cache.h"

namespace kestro {

std::optional<QImage> ImageCache::get(const QString &key)
{
    const auto found = _index.constFind(key);
    if (found == _index.constEnd())
        return std::nullopt;
    // Splicing moves the node without copying it, and the iterator held in the index stays valid.
    _entries.splice(_entries.begin(), _entries, found.value());
    return _entries.front().image;
}

void ImageCache::put(const QString &key, const QImage &image)
{
    // Done before the size check, so an image too large to keep still displaces the old one under
    // its key.
    remove(key);
    const qint64 bytes = image.sizeInBytes();
    if (bytes > _maximumBytes || _maximumEntries <= 0)
        return;
    _entries.push_front(Entry{key, image, bytes});
    _index.insert(key, _entries.begin());
    _bytes += bytes;
    trim();
}

void ImageCache::remove(const QString &key)
{
    const auto found = _index.find(key);
    if (found == _index.end())
        return;
    _bytes -= found.value()->bytes;
    _entries.erase(found.value());
    _index.erase(found);
}

void ImageCache::clear()
{
    _entries.clear();
    _index.clear();
    _bytes = 0;
}

void ImageCache::setMaximumEntries(int entries)
{
    _maximumEntries = entries;
    trim();
}

void ImageCache::setMaximumBytes(qint64 bytes)
{
    _maximumBytes = bytes;
    trim();
}

void ImageCache::trim()
{
    while (!_entries.empty() && (int(_entries.size()) > _maximumEntries || _bytes > _maximumBytes)) {
        const Entry &last = _entries.back();
        _bytes -= last.bytes;
        // The key is a reference into the last node, so the node must be popped after this.
        _index.remove(last.key);
        _entries.pop_back();
    }
}

} // namespace kestro
