#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
#include "features/epg/domain/lru_cache.h"
#include "ports/clock.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace kestro {

// The texts a channel's programmes are looked up by in a guide, in this order (some may be empty or
// repeat): its normalised id, then its original id, name and id, each normalised. The first that
// names a guide channel or an unambiguous display name wins.
std::array<QString, 4> guideLookupCandidates(const Channel &channel);

// The current and the next programme of a channel, each optional.
struct EpgTimelineEntry {
    std::optional<EpgProgram> current;
    std::optional<EpgProgram> next;

    // The entry with neither programme.
    static const EpgTimelineEntry &empty();
};

// One cell of a guide grid row: the part of `program` shown inside a window.
struct EpgGridSegment {
    Instant start = 0;
    Instant end = 0;
    EpgProgram program;
};

// The immutable per-channel programme index of one guide snapshot, asked again and again for a
// channel's current and next programme, the rest of its day and the segments of a grid window.
//
// Built once off the interface thread (fromPrograms on plain data); afterwards used by one thread
// only, because lookups fill two bounded caches. Copies share the index and start with empty caches.
//
// Storage: the programme list it was built from, shared and never copied, and one array of positions
// in that list, grouped by guide channel and sorted by start within a group; guide keys and
// display-name aliases map to a range of that array.
class EpgTimeline {
public:
    static constexpr qsizetype kLookupCacheCapacity = 512;
    static constexpr qsizetype kGridCacheCapacity = 256;

    // The empty timeline: no channel has programmes.
    explicit EpgTimeline(const Clock &clock = SystemClock::instance());

    // Indexes the programmes (those that do not end after they start are left out) by their
    // channel id, and by the normalised display names that name exactly one guide channel.
    static EpgTimeline fromPrograms(QList<EpgProgram> programmes, const Clock &clock = SystemClock::instance());

    // No channel has programmes.
    bool isEmpty() const;
    // Programmes indexed (each counted once, aliases not counted).
    qsizetype programCount() const;

    // The programme running at `now` (the clock's time when absent) and the one after it.
    EpgTimelineEntry snapshot(const Channel &channel, std::optional<Instant> now = std::nullopt);
    std::optional<EpgProgram> currentProgram(const Channel &channel);
    std::optional<EpgProgram> nextProgram(const Channel &channel);

    // The channel's programmes, in start order, whose end is after `from` (the one running at
    // `from` included).
    QList<EpgProgram> programsForChannel(const Channel &channel, Instant from);
    // The channel's programmes from now that start before the next local midnight.
    QList<EpgProgram> programsForCurrentDay(const Channel &channel);

    // Segments covering [from, to): ordered, never overlapping, inside the window; of programmes
    // starting together only the shortest is shown, and gaps stay gaps. Cached per channel and window.
    QList<EpgGridSegment> gridSegments(const Channel &channel, Instant from, Instant to);

    // Cache state, for callers that need to know whether an answer is remembered.
    qsizetype lookupCacheSize() const { return _lookupCache.size(); }
    qsizetype gridCacheSize() const { return _gridCache.size(); }
    bool hasCachedLookup(const Channel &channel) const;
    bool hasCachedGrid(const Channel &channel, Instant from, Instant to) const;

    struct LookupKey {
        QString id, normalizedId, originalId, name;
        friend bool operator==(const LookupKey &, const LookupKey &) = default;
        friend size_t qHash(const LookupKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.id, key.normalizedId, key.originalId, key.name);
        }
    };
    struct GridKey {
        LookupKey channel;
        Instant from = 0, to = 0;
        friend bool operator==(const GridKey &, const GridKey &) = default;
        friend size_t qHash(const GridKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.channel, key.from, key.to);
        }
    };

private:
    struct Range {
        quint32 begin = 0;
        quint32 count = 0;
    };
    struct Index;
    static const std::shared_ptr<const Index> &emptyIndex();

    // One channel's programmes in start order: positions in the shared list.
    class Programs {
    public:
        class Iterator {
        public:
            Iterator(const EpgProgram *base, const quint32 *at) : _base(base), _at(at) {}
            const EpgProgram &operator*() const { return _base[*_at]; }
            Iterator &operator++()
            {
                ++_at;
                return *this;
            }
            bool operator!=(const Iterator &other) const { return _at != other._at; }

        private:
            const EpgProgram *_base;
            const quint32 *_at;
        };
        Programs(const EpgProgram *base, const quint32 *first, quint32 count) : _base(base), _first(first), _count(count) {}
        bool empty() const { return _count == 0; }
        quint32 size() const { return _count; }
        const EpgProgram &operator[](quint32 i) const { return _base[_first[i]]; }
        Iterator begin() const { return {_base, _first}; }
        Iterator end() const { return {_base, _first + _count}; }

    private:
        const EpgProgram *_base;
        const quint32 *_first;
        quint32 _count;
    };

    Programs programsOf(const Channel &channel);
    Programs programsIn(Range range) const;

    const Clock *_clock;
    std::shared_ptr<const Index> _index;
    LruCache<GridKey, QList<EpgGridSegment>> _gridCache{kGridCacheCapacity};
    LruCache<LookupKey, Range> _lookupCache{kLookupCacheCapacity};
};

} // namespace kestro
