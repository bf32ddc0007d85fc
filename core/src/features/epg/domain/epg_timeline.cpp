#include "features/epg/domain/epg_timeline.h"

#include "features/channels/domain/channel_id_normalizer.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <vector>

namespace kestro {

std::array<QString, 4> guideLookupCandidates(const Channel &channel)
{
    return {channel.normalizedId, normalizeChannelId(channel.originalId), normalizeChannelId(channel.name),
            normalizeChannelId(channel.id)};
}

struct EpgTimeline::Index {
    // The programmes as given (the caller's list, shared), and the positions of those indexed,
    // grouped by guide channel, each group sorted by start.
    QList<EpgProgram> source;
    std::vector<quint32> order;
    // Guide key (channel id or unambiguous display-name alias) -> its group. Never empty ranges.
    QHash<QString, Range> byKey;
};

const EpgTimelineEntry &EpgTimelineEntry::empty()
{
    static const EpgTimelineEntry entry;
    return entry;
}

namespace {

// The channel that a normalised display name names, until a second channel claims it too.
struct Alias {
    qint32 slot = -1;
    bool ambiguous = false;
};

EpgTimeline::LookupKey lookupKey(const Channel &channel)
{
    return {channel.id, channel.normalizedId, channel.originalId, channel.name};
}

} // namespace

const std::shared_ptr<const EpgTimeline::Index> &EpgTimeline::emptyIndex()
{
    static const auto index = std::make_shared<const Index>();
    return index;
}

EpgTimeline::EpgTimeline(const Clock &clock) : _clock(&clock), _index(emptyIndex()) {}

EpgTimeline EpgTimeline::fromPrograms(QList<EpgProgram> programmes, const Clock &clock)
{
    EpgTimeline timeline(clock);
    if (programmes.isEmpty())
        return timeline;

    // 1. A slot per guide channel in first-seen order, and the aliases its display names give.
    //    Programmes of one guide channel usually share one id text, so the text's storage finds the
    //    slot before its characters are hashed. Only const access: the caller's list stays shared.
    const EpgProgram *source = programmes.constData();
    const qsizetype total = programmes.size();
    QHash<QString, qint32> slotOf;
    QHash<const QChar *, qint32> slotOfText;
    std::vector<QString> keys;
    std::vector<QStringList> lastNames; // per slot: the names list already turned into aliases
    QHash<QString, Alias> aliases;
    std::vector<qint32> slotOfProgramme(size_t(total), -1);
    std::vector<quint32> counts;

    qint32 previous = -1;
    const QChar *previousText = nullptr;
    bool separateTexts = false; // a guide channel whose programmes hold more than one key text
    for (qsizetype i = 0; i < total; ++i) {
        const EpgProgram &p = source[i];
        if (p.start() >= p.end())
            continue;
        const QChar *text = p.channelId().constData();
        qint32 slot = previous;
        if (slot < 0 || text != previousText) {
            const auto byText = slotOfText.constFind(text);
            if (byText != slotOfText.constEnd()) {
                slot = byText.value();
            } else {
                const auto found = slotOf.constFind(p.channelId());
                if (found != slotOf.constEnd()) {
                    slot = found.value();
                    separateTexts = true;
                } else {
                    slot = qint32(keys.size());
                    slotOf.insert(p.channelId(), slot);
                    keys.push_back(p.channelId());
                    lastNames.emplace_back();
                    counts.push_back(0);
                }
                // Programmes alive in the list keep their texts alive: a storage address names one text.
                slotOfText.insert(text, slot);
            }
            previous = slot;
            previousText = text;
        }
        slotOfProgramme[size_t(i)] = slot;
        ++counts[size_t(slot)];

        // One names list object is shared by all programmes of a guide channel: turn it into
        // aliases once, not once per programme.
        const QStringList &names = p.channelNames();
        QStringList &seen = lastNames[size_t(slot)];
        if (!names.isEmpty() && names.constData() != seen.constData() && names != seen) {
            for (const QString &name : names) {
                const QString alias = normalizeChannelId(name);
                if (alias.isEmpty())
                    continue;
                Alias &entry = aliases[alias];
                if (entry.slot < 0)
                    entry.slot = slot;
                else if (entry.slot != slot)
                    entry.ambiguous = true;
            }
            seen = names;
        }
    }
    lastNames.clear();
    slotOfText.clear();
    if (keys.empty())
        return timeline;

    // 2. Group by slot (a counting sort), then order each group by start; ties keep input order.
    std::vector<quint32> offsets(counts.size() + 1, 0);
    for (size_t s = 0; s < counts.size(); ++s)
        offsets[s + 1] = offsets[s] + counts[s];
    auto index = std::make_shared<Index>();
    index->order.resize(offsets.back());
    {
        std::vector<quint32> fill(offsets.begin(), offsets.end() - 1);
        for (qsizetype i = 0; i < total; ++i) {
            const qint32 slot = slotOfProgramme[size_t(i)];
            if (slot >= 0)
                index->order[fill[size_t(slot)]++] = quint32(i);
        }
    }
    // Programmes of one guide channel share one key text. Readers hand them over that way; other
    // lists get their texts replaced (in a copy of the list when it is shared).
    if (separateTexts) {
        EpgProgram *own = programmes.data();
        for (qsizetype i = 0; i < total; ++i) {
            const qint32 slot = slotOfProgramme[size_t(i)];
            if (slot >= 0 && own[i]._channelId.constData() != keys[size_t(slot)].constData())
                own[i]._channelId = keys[size_t(slot)];
        }
        source = programmes.constData();
    }
    slotOfProgramme = {};
    const auto earlier = [source](quint32 a, quint32 b) {
        return source[a].start() != source[b].start() ? source[a].start() < source[b].start() : a < b;
    };
    for (size_t s = 0; s < counts.size(); ++s) {
        const auto first = index->order.begin() + offsets[s];
        const auto last = index->order.begin() + offsets[s + 1];
        if (!std::is_sorted(first, last, earlier))
            std::sort(first, last, earlier);
    }
    index->source = std::move(programmes);

    index->byKey.reserve(qsizetype(keys.size() + size_t(aliases.size())));
    for (size_t s = 0; s < keys.size(); ++s)
        index->byKey.insert(keys[s], Range{offsets[s], counts[s]});
    // 4. Display names that name exactly one guide channel, unless they are guide keys themselves.
    for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it) {
        if (it->ambiguous || index->byKey.contains(it.key()))
            continue;
        index->byKey.insert(it.key(), Range{offsets[size_t(it->slot)], counts[size_t(it->slot)]});
    }

    timeline._index = std::move(index);
    return timeline;
}

bool EpgTimeline::isEmpty() const
{
    return _index->order.empty();
}

qsizetype EpgTimeline::programCount() const
{
    return qsizetype(_index->order.size());
}

EpgTimeline::Programs EpgTimeline::programsIn(Range range) const
{
    return Programs(_index->source.constData(), _index->order.data() + range.begin, range.count);
}

EpgTimeline::Programs EpgTimeline::programsOf(const Channel &channel)
{
    const QHash<QString, Range> &byKey = _index->byKey;
    if (!channel.normalizedId.isEmpty()) {
        const auto found = byKey.constFind(channel.normalizedId);
        if (found != byKey.constEnd() && found->count > 0)
            return programsIn(*found);
    }

    const LookupKey key = lookupKey(channel);
    if (const Range *cached = _lookupCache.get(key))
        return programsIn(*cached);

    Range answer;
    const std::array<QString, 4> candidates = guideLookupCandidates(channel);
    for (auto i = candidates.begin(); i != candidates.end(); ++i) {
        const QString &candidate = *i;
        if (candidate.isEmpty() || std::find(candidates.begin(), i, candidate) != i)
            continue;
        const auto found = byKey.constFind(candidate);
        if (found != byKey.constEnd() && found->count > 0) {
            answer = *found;
            break;
        }
    }
    _lookupCache.put(key, answer);
    return programsIn(answer);
}

bool EpgTimeline::hasCachedLookup(const Channel &channel) const
{
    return _lookupCache.contains(lookupKey(channel));
}

bool EpgTimeline::hasCachedGrid(const Channel &channel, Instant from, Instant to) const
{
    return _gridCache.contains(GridKey{lookupKey(channel), from, to});
}

EpgTimelineEntry EpgTimeline::snapshot(const Channel &channel, std::optional<Instant> now)
{
    const Programs programs = programsOf(channel);
    if (programs.empty())
        return EpgTimelineEntry::empty();
    const Instant at = now.value_or(_clock->nowMicros());
    // The first programme that starts after `at`.
    quint32 low = 0, high = programs.size();
    while (low < high) {
        const quint32 middle = low + (high - low) / 2;
        if (at < programs[middle].start())
            high = middle;
        else
            low = middle + 1;
    }
    EpgTimelineEntry entry;
    if (low > 0 && programs[low - 1].end() > at)
        entry.current = programs[low - 1];
    if (low < programs.size())
        entry.next = programs[low];
    return entry;
}

std::optional<EpgProgram> EpgTimeline::currentProgram(const Channel &channel)
{
    return snapshot(channel).current;
}

std::optional<EpgProgram> EpgTimeline::nextProgram(const Channel &channel)
{
    return snapshot(channel).next;
}

QList<EpgProgram> EpgTimeline::programsForChannel(const Channel &channel, Instant from)
{
    QList<EpgProgram> result;
    for (const EpgProgram &p : programsOf(channel)) {
        if (p.end() > from)
            result.append(p);
    }
    return result;
}

QList<EpgProgram> EpgTimeline::programsForCurrentDay(const Channel &channel)
{
    const Programs programs = programsOf(channel);
    if (programs.empty())
        return {};
    const Instant now = _clock->nowMicros();
    const QDate today = QDateTime::fromMSecsSinceEpoch(now / 1000, Qt::LocalTime).date();
    const Instant midnight = QDateTime(today.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;

    QList<EpgProgram> result;
    for (const EpgProgram &p : programs) {
        if (p.start() >= midnight)
            break; // sorted by start: nothing later starts before midnight
        if (p.end() > now)
            result.append(p);
    }
    return result;
}

QList<EpgGridSegment> EpgTimeline::gridSegments(const Channel &channel, Instant from, Instant to)
{
    GridKey key{lookupKey(channel), from, to};
    if (const QList<EpgGridSegment> *cached = _gridCache.get(key))
        return *cached;

    // Programmes in start order; equal starts are neighbours, so one pass keeps the shortest of each.
    std::vector<const EpgProgram *> kept;
    for (const EpgProgram &p : programsOf(channel)) {
        if (p.start() >= to)
            break;
        if (p.end() <= from)
            continue;
        if (!kept.empty() && kept.back()->start() == p.start()) {
            if (p.end() < kept.back()->end())
                kept.back() = &p;
            continue;
        }
        kept.push_back(&p);
    }

    QList<EpgGridSegment> segments;
    segments.reserve(qsizetype(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        const EpgProgram &p = *kept[i];
        Instant end = std::min(to, p.end());
        if (i + 1 < kept.size() && kept[i + 1]->start() < end)
            end = kept[i + 1]->start();
        const Instant start = std::max(from, p.start());
        if (start < end)
            segments.append(EpgGridSegment{start, end, p});
    }
    _gridCache.put(key, segments);
    return segments;
}

} // namespace kestro
