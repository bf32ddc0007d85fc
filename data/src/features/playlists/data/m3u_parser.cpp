#include "features/playlists/data/m3u_parser.h"

#include "features/channels/domain/channel_id_normalizer.h"
#include "core/memory/huge_pages.h"
#include "core/text/saturated_integer.h"
#include "core/text/text_block.h"

#include <QRegularExpression>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

namespace {

const QString kUnnamed = QStringLiteral("Unnamed Entry");
const QString kUncategorized = QStringLiteral("Uncategorized");

// What an entry keeps of a playlist's texts. A name, group, id or catch-up mode is something to read
// on a screen: beyond a thousand characters it is cut. An address (stream, logo, catch-up source) of
// real providers stays far below 2,000 characters even with its tokens; one beyond 8,192 is no
// address to use, and a cut one would be wrong: the logo and the source are then left out, and an
// entry with such a stream address is skipped.
constexpr qsizetype kMaxTextLength = 1024;
constexpr qsizetype kMaxAddressLength = 8192;

QStringView cappedText(QStringView text)
{
    if (text.size() <= kMaxTextLength)
        return text;
    qsizetype length = kMaxTextLength;
    if (text[length - 1].isHighSurrogate()) // never half a character
        --length;
    return text.first(length).trimmed();
}

std::optional<QStringView> cappedText(const std::optional<QStringView> &text)
{
    return text ? std::optional(cappedText(*text)) : std::nullopt;
}

std::optional<QStringView> usableAddress(const std::optional<QStringView> &address)
{
    if (address && address->size() > kMaxAddressLength)
        return std::nullopt;
    return address;
}

// Where `unit` first stands in the text from `from` on (as QStringView::indexOf, for from >= 0); -1
// when nowhere. Searched in place, eight units at a time where the processor can: the distances in a
// playlist line are short, and Qt's general search costs more to call than to run on them.
qsizetype unitIndex(QStringView text, char16_t unit, qsizetype from = 0)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(unit));
    for (; at + 8 <= size; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted))))
            return at + std::countr_zero(mask) / 2;
    }
#endif
    for (; at < size; ++at) {
        if (units[at] == unit)
            return at;
    }
    return -1;
}

// Where `unit` last stands in the text; -1 when nowhere. Searched from the end, eight units at a time
// where the processor can.
qsizetype lastUnitIndex(QStringView text, char16_t unit)
{
    const char16_t *units = text.utf16();
    qsizetype at = text.size();
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(unit));
    for (; at >= 8; at -= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at - 8));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted))))
            return at - 8 + (31 - std::countl_zero(mask)) / 2;
    }
#endif
    while (--at >= 0) {
        if (units[at] == unit)
            return at;
    }
    return -1;
}

// The attribute names a playlist line is read for. None of them ends another, so the text before an
// '=' ends with one of them at most.
struct AttributeName {
    QStringView text;
    quint8 id = 0; // 1 and up; 0 stands for any other name

    constexpr bool operator!=(const AttributeName &other) const { return id != other.id; }
};

constexpr AttributeName kTvgId{u"tvg-id", 1}, kTvgLogo{u"tvg-logo", 2}, kGroupTitle{u"group-title", 3},
                        kTimeshift{u"timeshift", 4}, kTvgRec{u"tvg-rec", 5}, kCatchup{u"catchup", 6},
                        kCatchupDays{u"catchup-days", 7}, kCatchupSource{u"catchup-source", 8},
                        kCatchupCorrection{u"catchup-correction", 9};

// The attributes of one #EXTINF or header line. An attribute `name` occurs wherever the line has
// `name=`. One look over the line finds its '=' signs, and which of the names each one ends, and its
// first comma: each lookup then only visits the signs of its own name.
class AttributeLine {
public:
    explicit AttributeLine(QStringView line = {}) { assign(line); }
    // Qt 6.4's QVarLengthArray loses its heap buffer when move-assigned: lines are re-read in place.
    AttributeLine(const AttributeLine &) = delete;
    AttributeLine &operator=(const AttributeLine &) = delete;

    void assign(QStringView line)
    {
        _line = line;
        _equals.clear();
        _present = 0;
        _firstComma = -1;
        const char16_t *units = line.utf16();
        const qsizetype size = line.size();
        qsizetype at = 0;
#if defined(__SSE2__)
        const __m128i equal = _mm_set1_epi16(short(u'=')), comma = _mm_set1_epi16(short(u','));
        for (; at + 8 <= size; at += 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
            const __m128i equals = _mm_cmpeq_epi16(block, equal), commas = _mm_cmpeq_epi16(block, comma);
            if (_mm_movemask_epi8(_mm_or_si128(equals, commas)) == 0)
                continue;
            for (unsigned mask = unsigned(_mm_movemask_epi8(equals)); mask != 0; mask &= mask - 1, mask &= mask - 1)
                addEqual(at + std::countr_zero(mask) / 2);
            if (const unsigned mask = unsigned(_mm_movemask_epi8(commas)); mask != 0 && _firstComma < 0)
                _firstComma = at + std::countr_zero(mask) / 2;
        }
#endif
        for (; at < size; ++at) {
            if (units[at] == u'=')
                addEqual(at);
            else if (units[at] == u',' && _firstComma < 0)
                _firstComma = at;
        }
    }

    QStringView line() const { return _line; }
    // Where the line's first comma stands; -1 when it has none.
    qsizetype firstComma() const { return _firstComma; }

    // name="value", the value at least one character long; the first occurrence that has one wins.
    std::optional<QStringView> quoted(AttributeName name) const
    {
        if (!mayHave(name))
            return std::nullopt;
        for (const Equal &equal : _equals) {
            const qsizetype eq = equal.at;
            if (equal.name != name.id || eq + 1 >= _line.size() || _line.at(eq + 1) != u'"')
                continue;
            const qsizetype value = eq + 2;
            const qsizetype close = unitIndex(_line, u'"', value);
            if (close > value)
                return _line.mid(value, close - value);
        }
        return std::nullopt;
    }

    // name=value up to the next space or comma. Empty quotes ("") are an absent value, not a value
    // made of two quote characters.
    std::optional<QStringView> unquoted(AttributeName name) const
    {
        if (!mayHave(name))
            return std::nullopt;
        for (const Equal &equal : _equals) {
            if (equal.name != name.id)
                continue;
            const qsizetype value = equal.at + 1;
            qsizetype end = value;
            while (end < _line.size() && _line.at(end) != u' ' && _line.at(end) != u',')
                ++end;
            if (end == value)
                continue;
            const QStringView found = _line.mid(value, end - value);
            if (found.startsWith(u"\"\""))
                continue;
            return found;
        }
        return std::nullopt;
    }

    std::optional<QStringView> value(AttributeName name) const
    {
        if (auto found = quoted(name))
            return found;
        return unquoted(name);
    }

private:
    struct Equal {
        qsizetype at;
        quint8 name; // the AttributeName id the text before it ends with, or 0
    };

    bool mayHave(AttributeName name) const { return (_present & (1u << name.id)) != 0; }

    void addEqual(qsizetype eq)
    {
        const quint8 name = nameEndingAt(eq);
        _equals.append(Equal{eq, name});
        _present |= 1u << name;
    }

    // Which of the names the text before the '=' at `eq` ends with; 0 for none. Told apart by the
    // last character first, from a table: a jump on it would be mispredicted at almost every sign.
    quint8 nameEndingAt(qsizetype eq) const
    {
        static constexpr std::array<AttributeName, 10> names{AttributeName{}, kTvgId, kTvgLogo, kGroupTitle,
                                                             kTimeshift, kTvgRec, kCatchup, kCatchupDays,
                                                             kCatchupSource, kCatchupCorrection};
        static constexpr auto byLastUnit = [] {
            std::array<quint8, 128> table{};
            for (const AttributeName &name : names) {
                if (!name.text.isEmpty() && name != kCatchupSource) // it ends like group-title: tried after it
                    table[name.text.back().unicode()] = name.id;
            }
            return table;
        }();
        if (eq == 0 || _line.at(eq - 1).unicode() >= 128)
            return 0;
        const quint8 id = byLastUnit[_line.at(eq - 1).unicode()];
        const auto endsWith = [&](const AttributeName &name) {
            const qsizetype n = name.text.size();
            return eq >= n && std::memcmp(_line.utf16() + eq - n, name.text.utf16(), size_t(n) * sizeof(char16_t)) == 0;
        };
        if (id == 0)
            return 0;
        if (endsWith(names[id]))
            return id;
        return id == kGroupTitle.id && endsWith(kCatchupSource) ? kCatchupSource.id : 0;
    }

    QStringView _line;
    QVarLengthArray<Equal, 24> _equals;
    quint32 _present = 0; // one bit per name id that some '=' ends
    qsizetype _firstComma = -1;
};

// Where an #EXTINF line's name begins: after the first comma that stands between no pair of quotes
// (a name may hold commas, "The Good, the Bad and the Ugly"; a quoted value may too, tvg-name="A, B").
// Quotes pair up from the left; one left over opens nothing.
qsizetype nameComma(const AttributeLine &line)
{
    const QStringView info = line.line();
    qsizetype comma = line.firstComma();
    // Mostly every quote comes before the name's comma (the name is looked at from its end only).
    if (comma < 0 || lastUnitIndex(info, u'"') < comma)
        return comma;
    qsizetype quote = unitIndex(info, u'"');
    while (comma >= 0 && quote >= 0 && quote < comma) {
        const qsizetype close = unitIndex(info, u'"', quote + 1);
        if (close < 0)
            break; // the last quote pairs with none
        if (comma < close)
            comma = unitIndex(info, u',', close + 1);
        quote = unitIndex(info, u'"', close + 1);
    }
    return comma;
}

// The catch-up modes, with their lengths known when compiled (a view made from a literal where it is
// used counts the literal's length each time).
constexpr QStringView kShift = u"shift", kNone = u"none", kDisabled = u"disabled";

// The attributes that the header line lends to every entry lacking them, read once per header. The
// values are views into the playlist text, which outlives the scan.
struct HeaderAttributes {
    std::optional<QStringView> timeshift, tvgRec, catchup, catchupDays, catchupSource, catchupCorrection;

    explicit HeaderAttributes(const AttributeLine &header = AttributeLine())
        : timeshift(header.value(kTimeshift)), tvgRec(header.value(kTvgRec)), catchup(header.value(kCatchup)),
          catchupDays(header.value(kCatchupDays)), catchupSource(header.value(kCatchupSource)),
          catchupCorrection(header.value(kCatchupCorrection))
    {
    }
};

std::optional<QStringView> entryOrHeader(const AttributeLine &line, AttributeName name,
                                         const std::optional<QStringView> &header)
{
    if (const auto value = line.value(name))
        return value;
    return header;
}

int integerOr0(const std::optional<QStringView> &text)
{
    if (!text)
        return 0;
    const std::optional<std::int64_t> value = saturatedInteger(*text);
    return value ? int(std::clamp<std::int64_t>(*value, 0, 365)) : 0;
}

bool sameCorrection(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// The catch-up configurations of the entries. Consecutive entries mostly carry the same settings
// (often the header's): when an entry's configuration equals the previous one, that one is handed out
// again, so the entries share one copy of it.
class CatchupConfigs {
public:
    SharedOptional<CatchupConfig> of(const AttributeLine &line, const HeaderAttributes &header)
    {
        std::optional<QStringView> shift = entryOrHeader(line, kTimeshift, header.timeshift);
        if (!shift)
            shift = entryOrHeader(line, kTvgRec, header.tvgRec);
        const std::optional<QStringView> catchup = cappedText(entryOrHeader(line, kCatchup, header.catchup));
        const QStringView mode = catchup ? lowered(*catchup) : shift ? kShift : QStringView();
        if (mode.isEmpty() || mode == kNone || mode == kDisabled)
            return std::nullopt;

        const std::optional<QStringView> daysText = entryOrHeader(line, kCatchupDays, header.catchupDays);
        const int days = integerOr0(daysText ? daysText : shift);

        double correction = 0.0;
        if (const auto text = entryOrHeader(line, kCatchupCorrection, header.catchupCorrection)) {
            bool ok = false;
            const double value = text->toDouble(&ok);
            correction = ok && std::isfinite(value) ? value : 0.0;
        }
        const std::optional<QStringView> source =
            usableAddress(entryOrHeader(line, kCatchupSource, header.catchupSource));
        if (_last && _last->mode == mode && _last->days == days && sameCorrection(_last->correction, correction)
            && _last->source.has_value() == source.has_value() && (!source || *_last->source == *source))
            return _last;
        _last = CatchupConfig(mode.toString(), days, source ? std::optional(source->toString()) : std::nullopt,
                              correction);
        return _last;
    }

private:
    // The mode lower-cased; plain ASCII (the usual case) without full Unicode case mapping or a new text.
    QStringView lowered(QStringView mode)
    {
        _lowered.resize(mode.size());
        char16_t *to = reinterpret_cast<char16_t *>(_lowered.data());
        for (qsizetype i = 0; i < mode.size(); ++i) {
            const char16_t c = mode[i].unicode();
            if (c >= 0x80) {
                _lowered = mode.toString().toLower();
                return _lowered;
            }
            to[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
        }
        return _lowered;
    }

    SharedOptional<CatchupConfig> _last;
    QString _lowered;
};

struct Entry {
    QStringView providerId; // the tvg-id, or the same view as the name
    QStringView name;
    QString group; // shared by consecutive entries of one group
    QStringView address;
    std::optional<QStringView> logo;
    const AttributeLine *info = nullptr; // the entry's #EXTINF line, for the catch-up attributes
};

// Whether the line begins with the ASCII prefix.
template <std::size_t N>
bool startsWith(QStringView line, const char16_t (&prefix)[N])
{
    constexpr qsizetype length = qsizetype(N) - 1;
    return line.size() >= length && std::memcmp(line.utf16(), prefix, size_t(length) * sizeof(char16_t)) == 0;
}

// The line without white space around it; most lines have none, and skip the general trim.
QStringView trimmedLine(QStringView line)
{
    if (!line.isEmpty() && !line.front().isSpace() && !line.back().isSpace())
        return line;
    return line.trimmed();
}

// A slot of a 64-slot table for a text that is not empty: from its length and its ends, which tell a
// playlist's groups apart well enough ("Group 1", "Group 2", ...) without reading them whole.
std::size_t recentSlot(QStringView text)
{
    const auto mix = std::size_t(text.size()) * 31 + std::size_t(text.back().unicode()) * 7
        + std::size_t(text.front().unicode());
    return (mix ^ (mix >> 6)) & 63;
}

// Calls `onEntry(entry, header)` for each entry in playlist order, in the text without its first
// byte-order mark (at `bom`, or none when it is negative).
template <typename Emit>
void scanEntries(const QString &input, qsizetype bom, Emit onEntry)
{
    // A mark in front (the usual place) is left out of the view; one further on is cut from a copy.
    QString text;
    QStringView all(input);
    if (bom == 0) {
        all = all.sliced(1);
    } else if (bom > 0) {
        text = input;
        text.remove(bom, 1);
        all = text;
    }

    QStringView header;
    HeaderAttributes headerAttributes;
    bool headerRead = true;
    std::optional<QStringView> pendingInfo;
    AttributeLine pendingAttributes;
    // The pending entry's group, a view into `all` (which outlives the scan), when it has one.
    QStringView pendingGroup;
    bool hasPendingGroup = false;
    QString lastGroup; // consecutive entries mostly share a group: share its text too
    // Entries of a few groups may also take turns (a playlist ordered otherwise): the texts of the
    // groups met lately are kept, one per slot of a small table, and shared as well.
    std::array<QString, 64> recentGroups;

    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = unitIndex(all, u'\n', start);
        if (end < 0)
            end = all.size();
        const QStringView line = trimmedLine(all.mid(start, end - start));
        start = end + 1;

        if (line.isEmpty())
            continue;
        if (line.front() == u'#') {
            if (startsWith(line, u"#EXTM3U")) {
                header = line;
                headerRead = false;
            } else if (startsWith(line, u"#EXTINF:")) {
                pendingInfo = line;
                pendingAttributes.assign(line);
                const auto group = pendingAttributes.quoted(kGroupTitle);
                hasPendingGroup = group.has_value();
                pendingGroup = group.value_or(QStringView());
            } else if (startsWith(line, u"#EXTGRP:")) {
                pendingGroup = line.mid(8).trimmed();
                hasPendingGroup = true;
            }
            continue;
        }
        if (!pendingInfo)
            continue;
        if (line.size() > kMaxAddressLength) {
            pendingInfo.reset();
            hasPendingGroup = false;
            continue;
        }

        // An address line with a pending #EXTINF line.
        const QStringView info = *pendingInfo;
        Entry entry;
        const qsizetype comma = nameComma(pendingAttributes);
        entry.name = comma >= 0 && comma < info.size() - 1 ? cappedText(info.mid(comma + 1).trimmed())
                                                           : QStringView(kUnnamed);
        const auto id = pendingAttributes.quoted(kTvgId);
        entry.providerId = id ? cappedText(*id) : entry.name;
        QStringView group;
        if (hasPendingGroup)
            group = pendingGroup;
        else if (const auto unquoted = pendingAttributes.unquoted(kGroupTitle))
            group = *unquoted;
        else
            group = kUncategorized;
        group = cappedText(group);
        if (group != lastGroup) {
            if (group.isEmpty()) {
                lastGroup = group.toString();
            } else {
                QString &recent = recentGroups[recentSlot(group)];
                if (group != recent)
                    recent = group.toString();
                lastGroup = recent;
            }
        }
        entry.group = lastGroup;
        entry.logo = usableAddress(pendingAttributes.value(kTvgLogo));
        entry.address = line;
        entry.info = &pendingAttributes;
        if (!headerRead) {
            headerAttributes = HeaderAttributes(AttributeLine(header));
            headerRead = true;
        }
        onEntry(entry, headerAttributes);
        pendingInfo.reset();
        hasPendingGroup = false;
    }
}

// 32-bit FNV-1a over UTF-16 code units, written as lower-case hexadecimal of eight digits.
class Fnv1a {
public:
    void add(char16_t unit)
    {
        _hash ^= unit;
        _hash *= prime;
    }
    Fnv1a &add(QStringView piece)
    {
        // Four units a round: the hash is one chain of multiplications, and the fewer instructions
        // around it, the more of the work beside it the processor overlaps with it.
        const char16_t *units = piece.utf16();
        const qsizetype size = piece.size();
        quint32 hash = _hash;
        qsizetype at = 0;
        for (; at + 4 <= size; at += 4) {
            hash = (hash ^ units[at]) * prime;
            hash = (hash ^ units[at + 1]) * prime;
            hash = (hash ^ units[at + 2]) * prime;
            hash = (hash ^ units[at + 3]) * prime;
        }
        for (; at < size; ++at)
            hash = (hash ^ units[at]) * prime;
        _hash = hash;
        return *this;
    }
    // The units of normalizeChannelId(piece), without building that text.
    Fnv1a &addChannelId(QStringView piece)
    {
        forEachChannelIdUnit(piece, [this](char16_t unit) { add(unit); });
        return *this;
    }
    // Eight lower-case hexadecimal digits into `to`.
    void hexInto(char16_t *to) const
    {
        static constexpr char16_t digits[] = u"0123456789abcdef";
        quint32 hash = _hash;
        for (int i = 7; i >= 0; --i, hash >>= 4)
            to[i] = digits[hash & 0xF];
    }
    QString hex() const
    {
        QString out(8, Qt::Uninitialized);
        hexInto(reinterpret_cast<char16_t *>(out.data()));
        return out;
    }

    quint32 value() const { return _hash; }

private:
    static constexpr quint32 prime = 16777619u;
    quint32 _hash = 2166136261u;
};

// A catalogue keeps each id once, but two entries can hash alike: the same entry given twice, or two
// different entries whose keys meet in 32 bits (among 50,000 entries that happens more often than
// not). The first entry of a hash keeps the plain stable id; each later one, in playlist order, gets
// "_2", "_3", ... after it, so every id of a list is unique and an entry keeps its id from one
// download to the next while the playlist keeps its order.
//
// `hashes` holds the hash of each item's id, in list order; `idOf` gives the item's id to change.
template <typename T, typename IdOf>
void numberRepeatedIds(QList<T> &items, const std::vector<quint32> &hashes, IdOf idOf)
{
    // How many items have each hash, in an open-addressed table at most half full: a slot holds the
    // hash in its upper half and the count (never 0 once used) in its lower half.
    const size_t capacity = std::bit_ceil(std::max<size_t>(16, 2 * hashes.size()));
    const int shift = 64 - std::countr_zero(capacity);
    std::vector<quint64> table(capacity);
    const auto slotOf = [&](quint32 hash) {
        size_t at = size_t((quint64(hash) * 0x9E3779B97F4A7C15ull) >> shift);
        while (table[at] != 0 && quint32(table[at] >> 32) != hash)
            at = (at + 1) & (capacity - 1);
        return at;
    };
    bool repeated = false;
    for (const quint32 hash : hashes) {
        quint64 &slot = table[slotOf(hash)];
        repeated = repeated || slot != 0;
        slot = (quint64(hash) << 32) | ((slot & 0xFFFFFFFFu) + 1);
    }
    if (!repeated)
        return;
    // How many items of each repeated hash came so far.
    std::vector<quint32> seen(capacity);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const size_t at = slotOf(hashes[size_t(i)]);
        if ((table[at] & 0xFFFFFFFFu) < 2)
            continue;
        const quint32 occurrence = ++seen[at];
        if (occurrence > 1) {
            QString &id = idOf(items[i]);
            id = id + u'_' + QString::number(occurrence);
        }
    }
}

const QStringView kBar(u"|");

// What one look over the whole text tells before it is parsed: how many entries it can hold at most
// (its #EXTINF lines) and where its first byte-order mark is (negative when it has none). Only '#'
// and U+FEFF are looked for (eight units at a time where the processor can); the rest is compared
// only where a '#' stands.
struct TextSurvey {
    qsizetype entryLines = 0;
    qsizetype bom = -1;
};

TextSurvey surveyText(QStringView all)
{
    TextSurvey survey;
    const char16_t *units = all.utf16();
    const qsizetype size = all.size();
    qsizetype from = 0; // a '#' before this belongs to an #EXTINF: already counted
    const auto found = [&](qsizetype at) {
        if (at < from)
            return;
        if (units[at] == u'#') {
            if (startsWith(all.sliced(at), u"#EXTINF:")) {
                ++survey.entryLines;
                from = at + 8;
            }
        } else if (survey.bom < 0) {
            survey.bom = at;
        }
    };
    qsizetype at = 0;
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi16(short(u'#'));
    const __m128i mark = _mm_set1_epi16(short(0xFEFF));
    for (; at + 8 <= size; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, hash), _mm_cmpeq_epi16(block, mark))));
        while (mask != 0) {
            found(at + std::countr_zero(mask) / 2);
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
        }
    }
#endif
    for (; at < size; ++at) {
        if (units[at] == u'#' || units[at] == 0xFEFF)
            found(at);
    }
    return survey;
}

// The key of an ASCII text (see normalizeChannelId) written to `out`, which has room for as many units
// as the text; its length, or -1 when the text is not all ASCII (its key then needs Unicode case
// mapping). One look at each unit.
qsizetype asciiChannelIdInto(QStringView text, char16_t *out)
{
    // Each ASCII unit's place in a key: itself lower-cased when it is a letter or digit, else 0 (a
    // separator).
    static constexpr auto keyUnits = [] {
        std::array<char16_t, 128> table{};
        for (char16_t c = u'0'; c <= u'9'; ++c)
            table[c] = c;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            table[c] = table[c - u'a' + u'A'] = c;
        return table;
    }();
    // Without a branch on the kind of unit (ids mix letters, digits and separators unpredictably):
    // each unit writes a '-' and its key where the key goes next, and only what is due is kept. A unit
    // outside ASCII is looked up by its low bits and noted; the text is then given up on at the end.
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    char16_t any = 0; // every unit or'ed together
    qsizetype at = 0;
    for (; at < size; ++at) { // leading separators give nothing
        any |= units[at];
        if (keyUnits[units[at] & 0x7F] != 0)
            break;
    }
    qsizetype length = 0;
    bool afterSeparator = false; // the unit before was no key character, and a key came before it
    for (; at < size; ++at) {
        any |= units[at];
        const char16_t key = keyUnits[units[at] & 0x7F];
        const bool isKey = key != 0;
        // A separator between two key characters is one '-'.
        out[length] = u'-';
        length += qsizetype(afterSeparator & isKey);
        out[length] = key;
        length += qsizetype(isKey);
        afterSeparator = !isKey;
    }
    return any >= 0x80 ? -1 : length;
}

// The units of normalizeChannelId(text), into a buffer that keeps its room from entry to entry.
void channelIdInto(QStringView text, std::u16string &out)
{
    // The key is at most as long as the text, unless lower-casing outside ASCII lengthens it.
    out.resize(size_t(text.size()));
    if (const qsizetype ascii = asciiChannelIdInto(text, out.data()); ascii >= 0) {
        out.resize(size_t(ascii));
        return;
    }
    size_t length = 0;
    forEachChannelIdUnit(text, [&](char16_t unit) {
        if (length == out.size())
            out.resize(2 * length + 1);
        out[length++] = unit;
    });
    out.resize(length);
}

QStringView viewOf(const std::u16string &units)
{
    // Never a null view: an empty key is the empty text, as normalizeChannelId gives it.
    return units.empty() ? QStringView(u"") : QStringView(units.data(), qsizetype(units.size()));
}

} // namespace

namespace {

// The text lower-cased; plain ASCII (the usual case) without the cost of full Unicode case mapping.
QString lowered(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return text.toLower();
    }
    QString out(text.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        *to++ = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    }
    return out;
}

bool containsAny(std::u16string_view text, std::initializer_list<std::u16string_view> words)
{
    for (const std::u16string_view word : words) {
        if (text.find(word) != std::u16string_view::npos)
            return true;
    }
    return false;
}

} // namespace

M3uParser::Kind M3uParser::classify(const QString &name, const QString &group, const QString &address)
{
    const QString text = lowered(name + u' ' + group + u' ' + address);
    const std::u16string_view view(reinterpret_cast<const char16_t *>(text.constData()), size_t(text.size()));
    // The same white space as the playlist tools' patterns, not only ASCII.
    static const QRegularExpression episodeCode(
        QStringLiteral("\\bs\\d{1,2}[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                       "\\x{3000}\\x{FEFF}]*e\\d{1,2}\\b"));
    static const QRegularExpression videoFile(QStringLiteral("\\.(mp4|mkv|avi|mov|m4v|wmv|mpg|mpeg)(\\?|$)"));
    if (containsAny(view, {u"series", u"season", u"episode"}) || episodeCode.match(text).hasMatch())
        return Kind::series;
    if (containsAny(view, {u"movie", u"film", u"vod", u"cinema"}) || videoFile.match(text).hasMatch())
        return Kind::movie;
    return Kind::channelOnly;
}

QList<Channel> M3uParser::parse(const QString &text) const
{
    const TextSurvey survey = surveyText(text);
    QList<Channel> channels;
    channels.reserve(survey.entryLines);
    adviseHugePages(channels.constData(), std::size_t(channels.capacity()) * sizeof(Channel));
    TextArena texts;
    int position = 0;
    CatchupConfigs catchups;
    std::u16string normalizedId, nameKey;
    // The keys of the groups met lately, one per slot as the scan keeps their texts: a slot's key is
    // the key of the text it names (every channel holds its group's text, so while the list is made
    // a text's place names no other text).
    struct GroupKey {
        const QChar *text = nullptr;
        qsizetype size = -1;
        std::u16string key;
    };
    std::array<GroupKey, 64> groupKeys;
    std::vector<quint32> hashes;
    hashes.reserve(size_t(channels.capacity()));
    scanEntries(text, survey.bom, [&](Entry &entry, const HeaderAttributes &header) {
        channelIdInto(entry.providerId, normalizedId);
        // Without a tvg-id of its own the provider's id is the name, whose key is then the same.
        const bool ownProviderId = entry.providerId != entry.name;
        if (ownProviderId)
            channelIdInto(entry.name, nameKey);
        GroupKey &groupKey = groupKeys[entry.group.isEmpty() ? 0 : recentSlot(entry.group)];
        if (entry.group.constData() != groupKey.text || entry.group.size() != groupKey.size) {
            groupKey.text = entry.group.constData();
            groupKey.size = entry.group.size();
            channelIdInto(entry.group, groupKey.key);
        }
        char16_t id[12] = {u'm', u'3', u'u', u'_'};
        Fnv1a hash;
        hash.add(viewOf(normalizedId))
            .add(kBar)
            .add(ownProviderId ? viewOf(nameKey) : viewOf(normalizedId))
            .add(kBar)
            .add(viewOf(groupKey.key))
            .add(kBar)
            .add(entry.address)
            .hexInto(id + 4);
        hashes.push_back(hash.value());

        // The channel's own texts side by side in the list's blocks; the provider's id is the name's
        // text when it is the same.
        const bool ownNormalizedId = viewOf(normalizedId) != entry.providerId;
        TextBlock &block = texts.blockFor(
            TextBlock::unitsFor(QStringView(id, 12)) + TextBlock::unitsFor(entry.name)
            + (ownProviderId ? TextBlock::unitsFor(entry.providerId) : 0)
            + (ownNormalizedId ? TextBlock::unitsFor(viewOf(normalizedId)) : 0) + TextBlock::unitsFor(entry.address)
            + (entry.logo ? TextBlock::unitsFor(*entry.logo) : 0));
        QString name = block.add(entry.name);
        QString providerId = ownProviderId ? block.add(entry.providerId) : name;
        QString normalized = ownNormalizedId ? block.add(viewOf(normalizedId)) : providerId;
        channels.emplaceBack(block.add(QStringView(id, 12)), std::move(providerId), std::move(normalized),
                             std::move(name), block.add(entry.address), entry.group,
                             entry.logo ? std::optional(block.add(*entry.logo)) : std::nullopt, ++position,
                             catchups.of(*entry.info, header));
    });
    numberRepeatedIds(channels, hashes, [](Channel &channel) -> QString & { return channel.id; });
    return channels;
}

QList<MediaItem> M3uParser::parseMedia(const QString &text, MediaItemType type) const
{
    const Kind wanted = type == MediaItemType::movie ? Kind::movie : Kind::series;
    const QString typeName = mediaItemTypeName(type);
    static const QRegularExpression yearPattern(QStringLiteral("\\b(19\\d{2}|20\\d{2})\\b"));
    QList<MediaItem> items;
    std::vector<quint32> hashes;
    scanEntries(text, text.indexOf(QChar(0xFEFF)), [&](Entry &entry, const HeaderAttributes &) {
        QString name = entry.name.toString();
        QString address = entry.address.toString();
        if (classify(name, entry.group, address) != wanted)
            return;
        MediaItem item;
        Fnv1a hash;
        hash.add(typeName)
            .add(kBar)
            .addChannelId(entry.providerId)
            .add(kBar)
            .addChannelId(entry.name)
            .add(kBar)
            .add(entry.address);
        item.id = QStringLiteral("m3u_") + typeName + u'_' + hash.hex();
        hashes.push_back(hash.value());
        const QRegularExpressionMatch year = yearPattern.match(name);
        if (year.hasMatch())
            item.year = year.captured(1);
        item.sourceId = entry.providerId != entry.name ? entry.providerId.toString() : name;
        item.type = type;
        item.title = std::move(name);
        item.category = std::move(entry.group);
        item.playbackUrl = std::move(address);
        if (entry.logo)
            item.posterUrl = entry.logo->toString();
        items.append(std::move(item));
    });
    numberRepeatedIds(items, hashes, [](MediaItem &item) -> QString & { return item.id; });
    return items;
}

} // namespace kestro
