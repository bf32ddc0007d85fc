#include "features/playlists/data/m3u_parser.h"

#include "features/channels/domain/channel_id_normalizer.h"
#include "core/text/saturated_integer.h"

#include <QRegularExpression>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <string_view>
#include <cmath>

namespace kestro {

namespace {

const QString kUnnamed = QStringLiteral("Unnamed Entry");
const QString kUncategorized = QStringLiteral("Uncategorized");

// The attributes of one #EXTINF or header line. An attribute `name` occurs wherever the line has
// `name=`; the '=' signs are found once per line, so each lookup only compares a few suffixes.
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
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) == u'=')
                _equals.append(i);
        }
    }

    // name="value", the value at least one character long; the first occurrence that has one wins.
    std::optional<QStringView> quoted(QStringView name) const
    {
        for (const qsizetype eq : _equals) {
            if (!namedAt(eq, name) || eq + 1 >= _line.size() || _line.at(eq + 1) != u'"')
                continue;
            const qsizetype value = eq + 2;
            const qsizetype close = _line.indexOf(u'"', value);
            if (close > value)
                return _line.mid(value, close - value);
        }
        return std::nullopt;
    }

    // name=value up to the next space or comma. Empty quotes ("") are an absent value, not a value
    // made of two quote characters.
    std::optional<QStringView> unquoted(QStringView name) const
    {
        for (const qsizetype eq : _equals) {
            if (!namedAt(eq, name))
                continue;
            const qsizetype value = eq + 1;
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

    std::optional<QStringView> value(QStringView name) const
    {
        if (auto found = quoted(name))
            return found;
        return unquoted(name);
    }

private:
    bool namedAt(qsizetype eq, QStringView name) const
    {
        // Compared from the '=' backwards: most names differ in their last character already.
        if (eq < name.size())
            return false;
        const QChar *before = _line.data() + eq;
        for (qsizetype i = name.size(); i > 0; --i) {
            if (before[i - name.size() - 1] != name[i - 1])
                return false;
        }
        return true;
    }

    QStringView _line;
    QVarLengthArray<qsizetype, 24> _equals;
};

// The attributes that the header line lends to every entry lacking them, read once per header.
struct HeaderAttributes {
    std::optional<QString> timeshift, tvgRec, catchup, catchupDays, catchupSource, catchupCorrection;

    static std::optional<QString> read(const AttributeLine &header, QStringView name)
    {
        const auto value = header.value(name);
        return value ? std::optional<QString>(value->toString()) : std::nullopt;
    }

    explicit HeaderAttributes(const AttributeLine &header = AttributeLine())
        : timeshift(read(header, u"timeshift")), tvgRec(read(header, u"tvg-rec")),
          catchup(read(header, u"catchup")), catchupDays(read(header, u"catchup-days")),
          catchupSource(read(header, u"catchup-source")),
          catchupCorrection(read(header, u"catchup-correction"))
    {
    }
};

std::optional<QString> entryOrHeader(const AttributeLine &line, QStringView name, const std::optional<QString> &header)
{
    if (const auto value = line.value(name))
        return value->toString();
    return header;
}

int integerOr0(const std::optional<QString> &text)
{
    if (!text)
        return 0;
    const std::optional<std::int64_t> value = saturatedInteger(*text);
    return value ? int(std::clamp<std::int64_t>(*value, 0, 365)) : 0;
}

std::optional<CatchupConfig> catchupOf(const AttributeLine &line, const HeaderAttributes &header)
{
    std::optional<QString> shift = entryOrHeader(line, u"timeshift", header.timeshift);
    if (!shift)
        shift = entryOrHeader(line, u"tvg-rec", header.tvgRec);
    const std::optional<QString> catchup = entryOrHeader(line, u"catchup", header.catchup);
    const QString mode = catchup ? catchup->toLower() : shift ? QStringLiteral("shift") : QString();
    if (mode.isEmpty() || mode == u"none" || mode == u"disabled")
        return std::nullopt;

    const std::optional<QString> daysText = entryOrHeader(line, u"catchup-days", header.catchupDays);
    const int days = integerOr0(daysText ? daysText : shift);

    double correction = 0.0;
    if (const auto text = entryOrHeader(line, u"catchup-correction", header.catchupCorrection)) {
        bool ok = false;
        const double value = text->toDouble(&ok);
        correction = ok && std::isfinite(value) ? value : 0.0;
    }
    return CatchupConfig(mode, days, entryOrHeader(line, u"catchup-source", header.catchupSource),
                         correction);
}

struct Entry {
    QString providerId;
    QString name;
    QString group;
    QString address;
    std::optional<QString> logo;
    const AttributeLine *info = nullptr; // the entry's #EXTINF line, for the catch-up attributes
};

// Calls `onEntry(entry, header)` for each entry in playlist order.
template <typename Emit>
void scanEntries(const QString &input, Emit onEntry)
{
    QString text = input;
    if (const qsizetype bom = text.indexOf(QChar(0xFEFF)); bom >= 0)
        text.remove(bom, 1);
    const QStringView all(text);

    QStringView header;
    HeaderAttributes headerAttributes;
    bool headerRead = true;
    std::optional<QStringView> pendingInfo;
    AttributeLine pendingAttributes;
    // The pending entry's group, a view into `all` (which outlives the scan), when it has one.
    QStringView pendingGroup;
    bool hasPendingGroup = false;
    QString lastGroup; // consecutive entries mostly share a group: share its text too

    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        const QStringView line = all.mid(start, end - start).trimmed();
        start = end + 1;

        if (line.startsWith(QLatin1StringView("#EXTM3U"))) {
            header = line;
            headerRead = false;
        } else if (line.startsWith(QLatin1StringView("#EXTINF:"))) {
            pendingInfo = line;
            pendingAttributes.assign(line);
            const auto group = pendingAttributes.quoted(u"group-title");
            hasPendingGroup = group.has_value();
            pendingGroup = group.value_or(QStringView());
        } else if (line.startsWith(QLatin1StringView("#EXTGRP:"))) {
            pendingGroup = line.mid(8).trimmed();
            hasPendingGroup = true;
        } else if (line.isEmpty() || line.startsWith(u'#') || !pendingInfo) {
            continue;
        } else {
            const QStringView info = *pendingInfo;
            Entry entry;
            const qsizetype comma = info.lastIndexOf(u',');
            entry.name = comma >= 0 && comma < info.size() - 1 ? info.mid(comma + 1).trimmed().toString() : kUnnamed;
            const auto id = pendingAttributes.quoted(u"tvg-id");
            entry.providerId = id ? id->toString() : entry.name;
            QStringView group;
            if (hasPendingGroup)
                group = pendingGroup;
            else if (const auto unquoted = pendingAttributes.unquoted(u"group-title"))
                group = *unquoted;
            else
                group = kUncategorized;
            if (group != lastGroup)
                lastGroup = group.toString();
            entry.group = lastGroup;
            if (const auto logo = pendingAttributes.value(u"tvg-logo"))
                entry.logo = logo->toString();
            entry.address = line.toString();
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
}

// 32-bit FNV-1a over UTF-16 code units, written as lower-case hexadecimal of eight digits.
class Fnv1a {
public:
    void add(char16_t unit)
    {
        _hash ^= unit;
        _hash *= 16777619u;
    }
    Fnv1a &add(QStringView piece)
    {
        for (const QChar unit : piece)
            add(unit.unicode());
        return *this;
    }
    // The units of normalizeChannelId(piece), without building that text.
    Fnv1a &addChannelId(QStringView piece)
    {
        forEachChannelIdUnit(piece, [this](char16_t unit) { add(unit); });
        return *this;
    }
    QString hex() const
    {
        static constexpr char16_t digits[] = u"0123456789abcdef";
        QString out(8, Qt::Uninitialized);
        QChar *to = out.data();
        quint32 hash = _hash;
        for (int i = 7; i >= 0; --i, hash >>= 4)
            to[i] = QChar(digits[hash & 0xF]);
        return out;
    }

private:
    quint32 _hash = 2166136261u;
};

const QStringView kBar(u"|");

// How many entries the text can hold at most: its #EXTINF lines, counted with a fast search.
qsizetype entryLinesIn(const QString &text)
{
    qsizetype count = 0;
    const QStringView all(text);
    for (qsizetype at = all.indexOf(u"#EXTINF:"); at >= 0; at = all.indexOf(u"#EXTINF:", at + 8))
        ++count;
    return count;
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
    QList<Channel> channels;
    channels.reserve(entryLinesIn(text));
    int position = 0;
    scanEntries(text, [&](Entry &entry, const HeaderAttributes &header) {
        const QString normalizedId = normalizeChannelId(entry.providerId);
        const QString id = QStringLiteral("m3u_")
            + Fnv1a()
                  .add(normalizedId)
                  .add(kBar)
                  .addChannelId(entry.name)
                  .add(kBar)
                  .addChannelId(entry.group)
                  .add(kBar)
                  .add(entry.address)
                  .hex();
        std::optional<CatchupConfig> catchup = catchupOf(*entry.info, header);
        channels.emplaceBack(id, std::move(entry.providerId), normalizedId, std::move(entry.name),
                             std::move(entry.address), std::move(entry.group), std::move(entry.logo), ++position,
                             std::move(catchup));
    });
    return channels;
}

QList<MediaItem> M3uParser::parseMedia(const QString &text, MediaItemType type) const
{
    const Kind wanted = type == MediaItemType::movie ? Kind::movie : Kind::series;
    const QString typeName = mediaItemTypeName(type);
    static const QRegularExpression yearPattern(QStringLiteral("\\b(19\\d{2}|20\\d{2})\\b"));
    QList<MediaItem> items;
    scanEntries(text, [&](Entry &entry, const HeaderAttributes &) {
        if (classify(entry.name, entry.group, entry.address) != wanted)
            return;
        MediaItem item;
        item.id = QStringLiteral("m3u_") + typeName + u'_'
            + Fnv1a()
                  .add(typeName)
                  .add(kBar)
                  .addChannelId(entry.providerId)
                  .add(kBar)
                  .addChannelId(entry.name)
                  .add(kBar)
                  .add(entry.address)
                  .hex();
        const QRegularExpressionMatch year = yearPattern.match(entry.name);
        if (year.hasMatch())
            item.year = year.captured(1);
        item.sourceId = std::move(entry.providerId);
        item.type = type;
        item.title = std::move(entry.name);
        item.category = std::move(entry.group);
        item.playbackUrl = std::move(entry.address);
        item.posterUrl = std::move(entry.logo);
        items.append(std::move(item));
    });
    return items;
}

} // namespace kestro
