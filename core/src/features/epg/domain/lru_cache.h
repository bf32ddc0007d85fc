#pragma once

#include <QHash>

#include <list>
#include <utility>

namespace kestro {

// A bounded map that forgets its least recently used entry once it holds more than `capacity`.
// Reading an entry makes it the most recent. A copy starts empty: cached answers belong to one owner.
template <typename Key, typename Value>
class LruCache {
public:
    explicit LruCache(qsizetype capacity) : _capacity(capacity) {}
    LruCache(const LruCache &other) : _capacity(other._capacity) {}
    LruCache &operator=(const LruCache &other)
    {
        if (this != &other) {
            clear();
            _capacity = other._capacity;
        }
        return *this;
    }
    LruCache(LruCache &&) = default;
    LruCache &operator=(LruCache &&) = default;

    // The cached value, now the most recent; nullptr when absent.
    const Value *get(const Key &key)
    {
        const auto found = _index.constFind(key);
        if (found == _index.constEnd())
            return nullptr;
        _entries.splice(_entries.begin(), _entries, found.value());
        return &found.value()->second;
    }

    void put(const Key &key, Value value)
    {
        if (const auto found = _index.constFind(key); found != _index.constEnd()) {
            found.value()->second = std::move(value);
            _entries.splice(_entries.begin(), _entries, found.value());
            return;
        }
        _entries.emplace_front(key, std::move(value));
        _index.insert(key, _entries.begin());
        if (qsizetype(_index.size()) > _capacity) {
            _index.remove(_entries.back().first);
            _entries.pop_back();
        }
    }

    bool contains(const Key &key) const { return _index.contains(key); }
    qsizetype size() const { return _index.size(); }
    void clear()
    {
        _index.clear();
        _entries.clear();
    }

private:
    using Entries = std::list<std::pair<Key, Value>>;
    qsizetype _capacity;
    Entries _entries; // most recent first
    QHash<Key, typename Entries::iterator> _index;
};

} // namespace kestro
