#include "features/playlists/data/xtream_catalog_parser.h"

#include "core/json/json_fields.h"
#include "core/json/json_object_array_reader.h"
#include "core/text/text_block.h"
#include "core/network/json_value.h"
#include "features/channels/domain/channel_id_normalizer.h"
#include "features/library/domain/artwork_url.h"
#include "features/library/domain/rating.h"
#include "features/player/domain/stream_address_policy.h"
#include "features/playlists/data/playlist_load_exception.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kestro {

namespace {

const QString uncategorized = QStringLiteral("Uncategorized");

// A text built by appending or by QUrl can hold spare room; a catalogue keeps many thousands of them.
// A text without spare room stays as it is, shared or not: a copy would hold nothing less.
QString exact(QString text)
{
    if (text.size() < text.capacity())
        text.squeeze();
    return text;
}

std::optional<QString> exact(std::optional<QString> text)
{
    if (text)
        *text = exact(std::move(*text));
    return text;
}

// Texts that repeat across one catalogue (group names, years, ratings) held once and shared.
class TextPool {
public:
    QString operator()(const QString &text)
    {
        if (text.isEmpty())
            return text;
        if (const auto found = _texts.constFind(text); found != _texts.constEnd())
            return *found;
        _texts.insert(exact(text));
        return *_texts.constFind(text);
    }
    std::optional<QString> operator()(const std::optional<QString> &text)
    {
        if (!text)
            return text;
        return (*this)(*text);
    }

private:
    QSet<QString> _texts;
};

// What one catalogue's repeated members (category ids, years, ratings) turn into, by the members' JSON
// values: each value is read once, however many entries give it. A value is told by its kind and its
// text (a number by its bits); lists and objects are read every time.
class MemberResults {
public:
    // The result for the members, made by `make` when they are new. Follows no pointer into itself
    // once the next call is made.
    template <typename Make>
    const std::optional<QString> &of(std::initializer_list<const JsonMember *> members, Make make)
    {
        // A lone plain text (most repeated members are one) is its own key, read in place.
        char kind = 's';
        std::string_view key;
        if (members.size() == 1 && (*members.begin())->kind == JsonMember::Kind::String) {
            key = (*members.begin())->utf8;
        } else {
            kind = 'k';
            _key.clear();
            for (const JsonMember *member : members) {
                if (!appendKey(*member)) {
                    _uncached = make();
                    return _uncached;
                }
            }
            key = _key;
        }
        const std::uint64_t hash = hashOf(kind, key);
        if (_slots.empty())
            _slots.assign(slotCount, 0);
        size_t slot = size_t(hash) & (slotCount - 1);
        for (; _slots[slot] != 0; slot = (slot + 1) & (slotCount - 1)) {
            Entry &entry = _entries[_slots[slot] - 1];
            if (entry.hash == hash && entry.kind == kind && entry.key == key)
                return entry.result;
        }
        if (_entries.size() >= maxResults) {
            _uncached = make();
            return _uncached;
        }
        _entries.push_back({hash, kind, std::string(key), make()});
        _slots[slot] = std::uint32_t(_entries.size());
        return _entries.back().result;
    }

private:
    // Distinct values kept at most: a catalogue has a few hundred categories, years and ratings.
    static constexpr size_t maxResults = 4096;
    // Twice as many places as values, so that a search ends soon at an empty one.
    static constexpr size_t slotCount = 2 * maxResults;

    struct Entry {
        std::uint64_t hash;
        char kind; // 's' for a lone text, 'k' for a key made of members
        std::string key;
        std::optional<QString> result;
    };

    static std::uint64_t hashOf(char kind, std::string_view key)
    {
        std::uint64_t hash = (std::uint64_t(key.size()) << 8 | std::uint8_t(kind)) * 0x9E3779B97F4A7C15ull;
        const auto mix = [&](std::uint64_t part) {
            hash = (hash ^ part) * 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 32;
        };
        size_t at = 0;
        for (; at + 8 <= key.size(); at += 8) {
            std::uint64_t part;
            std::memcpy(&part, key.data() + at, 8);
            mix(part);
        }
        if (at < key.size()) {
            std::uint64_t part = 0;
            std::memcpy(&part, key.data() + at, key.size() - at);
            mix(part);
        }
        return hash;
    }

    bool appendKey(const JsonMember &member)
    {
        switch (member.kind) {
        case JsonMember::Kind::Absent:
            _key += 'a';
            return true;
        case JsonMember::Kind::String: {
            // The length ahead of the text keeps the keys of several members apart.
            const size_t length = member.utf8.size();
            const size_t at = _key.size();
            _key.resize(at + 1 + sizeof length + length);
            char *out = _key.data() + at;
            *out = 's';
            std::memcpy(out + 1, &length, sizeof length);
            std::memcpy(out + 1 + sizeof length, member.utf8.data(), length);
            return true;
        }
        case JsonMember::Kind::Number: {
            char bits[sizeof(double)];
            std::memcpy(bits, &member.number, sizeof bits);
            _key += 'n';
            _key.append(bits, sizeof bits);
            return true;
        }
        case JsonMember::Kind::Bool:
            _key += member.boolean ? 'T' : 'F';
            return true;
        case JsonMember::Kind::Composite:
            return false;
        }
        return false;
    }

    std::string _key;
    std::vector<Entry> _entries;
    std::vector<std::uint32_t> _slots; // an entry's place in _entries plus one; 0 for none
    std::optional<QString> _uncached;
};

// The room reserved for a list's records is counted from its text's objects, nested ones included; a
// list whose entries hold objects of their own gives the spare room back.
template <typename T>
QList<T> withoutSpareRoom(QList<T> records)
{
    if (records.capacity() - records.size() > records.size() / 8)
        records.squeeze();
    return records;
}

// A text read as a whole number; none when it is not one.
std::optional<qint64> integerOf(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A provider's own stream address, used only when the media engine may open it.
std::optional<QString> directSource(const JsonMember &member)
{
    const auto text = member.trimmedText();
    if (!text || !isPermittedStreamAddress(*text))
        return std::nullopt;
    return text;
}

// Members of a live stream entry, in the order readJsonObjectArray hands them over.
enum LiveKey { liveStreamId, liveNum, liveName, liveDirectSource, liveTvArchive, liveTvArchiveDuration,
               liveEpgChannelId, liveCategoryId, liveStreamIcon, liveKeyCount };
const QList<std::string_view> liveKeys{"stream_id",      "num",         "name",       "direct_source",
                                       "tv_archive",     "tv_archive_duration", "epg_channel_id",
                                       "category_id",    "stream_icon"};

QString liveGroup(const XtreamCategoryMap &categories, const JsonMember &categoryId)
{
    const QString id = categoryId.textOrEmpty();
    if (const auto found = categories.constFind(id); found != categories.constEnd()) {
        const QString name = found.value().trimmed();
        if (!name.isEmpty())
            return name;
    }
    const QString trimmedId = id.trimmed();
    if (!trimmedId.isEmpty())
        return QStringLiteral("Category ") + trimmedId;
    return uncategorized;
}

std::optional<int> sortOrderOf(const JsonMember &num)
{
    std::optional<qint64> value;
    if (num.kind == JsonMember::Kind::Number && num.number == std::trunc(num.number)
        && std::fabs(num.number) < 2147483648.0)
        value = qint64(num.number);
    else
        value = integerOf(num.text());
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// The end of `text` from `from` on, sharing its block rather than copying it. It is a text like any
// other: a change to either copies it out first, as with any shared text.
QString sharedTail(const QString &text, qsizetype from)
{
    QString::DataPointer tail = text.data_ptr();
    tail.ptr += from;
    tail.size -= from;
    return QString(std::move(tail));
}

// ASCII bytes as a text.
QString fromAscii(std::string_view ascii) { return QString::fromLatin1(ascii.data(), qsizetype(ascii.size())); }

// A record's own texts (its ids, names, addresses, plot) where they are ASCII as they stand, put in one
// block of the catalogue's arena once all are known, each into its field; the others are made as
// texts of their own as they are met.
class RecordTexts {
public:
    // Adds a text of `parts`, written into `field` by make().
    void add(QString &field, std::initializer_list<TextPart> parts) { addText(parts).field = &field; }
    void add(std::optional<QString> &field, std::initializer_list<TextPart> parts)
    {
        addText(parts).optionalField = &field;
    }
    // Makes the texts, in one block, and writes each into its field.
    void make(TextArena &arena)
    {
        if (_count == 0)
            return;
        TextBlock &block = arena.blockFor(_units);
        for (int i = 0; i < _count; ++i) {
            const Text &text = _texts[size_t(i)];
            QString made = block.add(std::span<const TextPart>(_parts.data() + text.first, size_t(text.count)));
            if (text.field)
                *text.field = std::move(made);
            else
                *text.optionalField = std::move(made);
        }
    }

private:
    struct Text {
        int first = 0;
        int count = 0;
        QString *field = nullptr;
        std::optional<QString> *optionalField = nullptr;
    };
    Text &addText(std::initializer_list<TextPart> parts)
    {
        Text &text = _texts[size_t(_count++)];
        text.first = _partCount;
        text.count = int(parts.size());
        for (const TextPart &part : parts)
            _parts[size_t(_partCount++)] = part;
        _units += TextBlock::unitsFor(std::span<const TextPart>(parts.begin(), parts.size()));
        return text;
    }

    // At most: an item's ids, title, playback and two artwork addresses, plot and TMDB id.
    std::array<Text, 8> _texts;
    std::array<TextPart, 16> _parts;
    int _count = 0;
    int _partCount = 0;
    qsizetype _units = 0;
};

// The text form of a member as ASCII bytes where it is one, not empty: a text of ASCII characters, or
// a whole number's digits (written into `digits`).
std::optional<std::string_view> asciiTextForm(const JsonMember &member, char (&digits)[24])
{
    if (member.kind == JsonMember::Kind::Number)
        return json::wholeNumberDigits(member.number, digits);
    return member.asciiText();
}

// A text field (a name, a title): `absent` where the member says none, its text otherwise.
void textField(RecordTexts &texts, QString &field, const JsonMember &member, const QString &absent)
{
    if (member.isAbsentText())
        field = absent;
    else if (const auto ascii = member.asciiText())
        texts.add(field, {*ascii});
    else
        field = member.textOrEmpty();
}

// A trimmed text field (a plot, an id, a logo address); none when absent, blank or a boolean. Whether
// the member gives one.
bool trimmedTextField(RecordTexts &texts, std::optional<QString> &field, const JsonMember &member)
{
    if (const auto ascii = member.asciiTrimmedText()) {
        texts.add(field, {*ascii});
        return true;
    }
    field = member.trimmedTextField();
    return field.has_value();
}

// A stream address into `field`: put together in the block where the id (`asciiId`, or `id` where it is
// not ASCII) and the extension stand in it as they are, else built as a text of its own.
template <typename Field>
void streamAddress(RecordTexts &texts, Field &field, const XtreamStreamAddresses &addresses,
                   const std::optional<std::string_view> &asciiId, const QString &id, const QString &extension)
{
    const QStringView prefix = asciiId ? addresses.plainPrefix(*asciiId, extension) : QStringView();
    if (!prefix.isEmpty())
        texts.add(field, {prefix, *asciiId, QStringView(u"."), QStringView(extension)});
    else
        field = exact(addresses(asciiId ? fromAscii(*asciiId) : id, extension));
}

void fillLiveChannel(Channel &channel, const XtreamStreamAddresses &liveUrl, const QString &extension,
                     const XtreamCategoryMap &categories, TextPool &pool, TextArena &arena, const JsonMember *m)
{
    RecordTexts texts;
    const JsonMember &id = !m[liveStreamId].isAbsent() ? m[liveStreamId] : m[liveNum];
    char digits[24];
    const std::optional<std::string_view> asciiId = asciiTextForm(id, digits);
    if (asciiId)
        texts.add(channel.id, {*asciiId});
    else
        channel.id = id.textOrEmpty();
    static const QString unnamed = QStringLiteral("Unnamed Channel");
    textField(texts, channel.name, m[liveName], unnamed);

    const std::optional<QString> direct = directSource(m[liveDirectSource]);
    if (direct)
        channel.streamUrl = *direct;
    else
        streamAddress(texts, channel.streamUrl, liveUrl, asciiId, channel.id, extension);
    // The guide id; the name stands in where there is none (once it is made).
    const bool guideId = !m[liveEpgChannelId].isAbsentText();
    if (guideId)
        textField(texts, channel.originalId, m[liveEpgChannelId], QString());
    trimmedTextField(texts, channel.logoUrl, m[liveStreamIcon]);
    texts.make(arena);
    if (!guideId)
        channel.originalId = channel.name;

    if (m[liveTvArchive].text() == QStringLiteral("1")) {
        const qint64 days = std::clamp<qint64>(integerOf(m[liveTvArchiveDuration].text()).value_or(0), 0, 365);
        // The catch-up source is the "ts" live address: the stream address itself when that is one.
        QString source = !direct && extension == u"ts" ? channel.streamUrl : exact(liveUrl(channel.id, QStringLiteral("ts")));
        channel.catchup = CatchupConfig(QStringLiteral("xc"), int(days), std::move(source), 0.0);
    }
    channel.normalizedId = normalizeChannelId(channel.originalId);
    if (channel.normalizedId == channel.originalId)
        channel.normalizedId = channel.originalId;
    else
        channel.normalizedId.squeeze();
    channel.groupTitle = pool(liveGroup(categories, m[liveCategoryId]));
    channel.sortOrder = sortOrderOf(m[liveNum]);
}

enum MediaKey { mediaSeriesId, mediaStreamId, mediaNum, mediaName, mediaCategoryId, mediaDirectSource,
                mediaContainerExtension, mediaStreamIcon, mediaCover, mediaCoverBig, mediaMovieImage, mediaPoster,
                mediaPosterPath, mediaBackdropPath, mediaBackdrop, mediaYear, mediaPlot, mediaTmdb, mediaRating,
                mediaRating5, mediaTmdbId, mediaKeyCount };
const QList<std::string_view> mediaKeys{
    "series_id", "stream_id", "num",         "name",   "category_id", "direct_source", "container_extension",
    "stream_icon", "cover",   "cover_big",   "movie_image", "poster", "poster_path",  "backdrop_path",
    "backdrop",  "year",      "plot",        "tmdb",   "rating",      "rating_5based", "tmdb_id"};

// The first address artworkUrls finds in the members, in order: a member's own UTF-8 (`plain`) where it
// is a plain address as it stands, else the address as a text.
struct Artwork {
    std::string_view plain;
    std::optional<QString> text;
};

Artwork firstArtwork(const JsonMember *m, std::initializer_list<int> keys, const QUrl &base)
{
    for (const int key : keys) {
        if (m[key].isAbsent())
            continue;
        if (m[key].kind == JsonMember::Kind::String) {
            // Most providers send plain addresses, which need no parsing; those are told on their UTF-8
            // form (ASCII, and starting and ending with no space to trim). A text is told again trimmed
            // only where an end may be white space (ASCII's, or a character beyond ASCII): elsewhere
            // trimming leaves it as it is.
            const std::string_view utf8 = m[key].utf8;
            if (isPlainHttpAddress(utf8))
                return {utf8, {}};
            const auto mayTrim = [](char c) { return static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x80; };
            if (!utf8.empty() && (mayTrim(utf8.front()) || mayTrim(utf8.back()))) {
                std::optional<QString> text = m[key].trimmedText();
                if (text && isPlainHttpAddress(*text))
                    return {{}, std::move(text)};
            }
        }
        const QStringList urls = artworkUrls(m[key].toJson(), base);
        if (!urls.isEmpty())
            return {{}, urls.first()};
    }
    return {};
}

// The repeated members of one catalogue, each read once.
struct MediaMemberResults {
    MemberResults categories, extensions, years, ratings;
};

void fillMediaItem(MediaItem &item, const XtreamStreamAddresses &movieUrl, MediaItemType type, const QString &idPrefix,
                   const XtreamCategoryMap &categories, const QUrl &artworkBase, TextPool &pool,
                   MediaMemberResults &results, TextArena &arena, const JsonMember *m)
{
    item.type = type;
    RecordTexts texts;
    // The source id is the end of the item's id ("movie_" and it): one text holds both.
    item.id = idPrefix;
    const JsonMember *source = nullptr;
    for (const int key : {mediaSeriesId, mediaStreamId, mediaNum}) {
        if (!m[key].isAbsent()) {
            source = &m[key];
            break;
        }
    }
    char digits[24];
    const std::optional<std::string_view> asciiSource = source ? asciiTextForm(*source, digits) : std::nullopt;
    if (asciiSource) {
        texts.add(item.id, {QStringView(idPrefix), *asciiSource});
    } else if (source) {
        item.sourceId = source->textOrEmpty();
        item.id = idPrefix % item.sourceId;
    }
    static const QString untitled = QStringLiteral("Untitled");
    textField(texts, item.title, m[mediaName], untitled);
    item.category = *results.categories.of({&m[mediaCategoryId]}, [&] {
        return std::optional(categories.value(m[mediaCategoryId].textOrEmpty(), uncategorized));
    });

    QString extension;
    if (type == MediaItemType::movie) {
        item.playbackUrl = directSource(m[mediaDirectSource]);
        if (!item.playbackUrl && (asciiSource || !item.sourceId.isEmpty())) {
            extension = results.extensions
                            .of({&m[mediaContainerExtension]}, [&] { return m[mediaContainerExtension].trimmedTextField(); })
                            .value_or(QString());
            if (extension.isEmpty() || extension == u"[]")
                extension = QStringLiteral("mp4");
            streamAddress(texts, item.playbackUrl, movieUrl, asciiSource, item.sourceId, extension);
        }
    }

    // Artwork addresses: a plain one as it stands, else the address found as a text of its own.
    const auto artwork = [&](std::optional<QString> &field, std::initializer_list<int> keys) {
        Artwork found = firstArtwork(m, keys, artworkBase);
        if (!found.plain.empty())
            texts.add(field, {found.plain});
        else
            field = exact(std::move(found.text));
    };
    artwork(item.posterUrl, {mediaStreamIcon, mediaCover, mediaCoverBig, mediaMovieImage, mediaPoster, mediaPosterPath});
    artwork(item.backdropUrl, {mediaBackdropPath, mediaBackdrop});
    trimmedTextField(texts, item.plot, m[mediaPlot]);
    if (!trimmedTextField(texts, item.tmdbId, m[mediaTmdb]))
        trimmedTextField(texts, item.tmdbId, m[mediaTmdbId]);
    item.year = results.years.of({&m[mediaYear]}, [&] { return pool(m[mediaYear].trimmedTextField()); });
    item.rating = results.ratings.of({&m[mediaRating], &m[mediaRating5]}, [&] {
        return pool(ratingOnTen(m[mediaRating].toJson(), m[mediaRating5].toJson()));
    });

    texts.make(arena);
    if (asciiSource)
        item.sourceId = sharedTail(item.id, idPrefix.size());
}

XtreamCategoryMap categoryMapFromBody(const QByteArray &body)
{
    XtreamCategoryMap map;
    const std::optional<QJsonValue> reply = parseJsonValue(body);
    if (reply)
        map = xtreamCategoryMap(*reply);
    return map;
}

} // namespace

XtreamCategoryMap xtreamCategoryMap(const QJsonValue &reply)
{
    XtreamCategoryMap map;
    if (!reply.isArray())
        return map;
    for (const QJsonValue &element : reply.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject category = element.toObject();
        const QJsonValue name = category.value(QLatin1String("category_name"));
        map.insert(json::textOrEmpty(category.value(QLatin1String("category_id"))),
                   json::isAbsent(name) ? uncategorized : json::textOrEmpty(name));
    }
    return map;
}

namespace XtreamCatalogParser {

QList<Channel> liveChannels(const XtreamCredentials &credentials, const QString &extension,
                            const XtreamCategoryMap &categories, QByteArray streamsBody)
{
    if (withoutByteOrderMark(streamsBody).trimmed().isEmpty())
        streamsBody = "[]";
    throwIfXtreamLoginRejected(streamsBody);
    QList<Channel> channels;
    TextPool pool;
    TextArena texts;
    const XtreamStreamAddresses liveUrl(credentials, QStringLiteral("live"));
    const JsonArrayOutcome outcome = readJsonObjectArray(std::move(streamsBody), liveKeys, [&](const JsonMember *m) {
        // Grown in place (no temporary record moved in, which GCC 12 misreads as uninitialised).
        channels.resize(channels.size() + 1);
        fillLiveChannel(channels.last(), liveUrl, extension, categories, pool, texts, m);
    }, [&](qsizetype elements) { channels.reserve(elements); });
    switch (outcome) {
    case JsonArrayOutcome::Array:
        return withoutSpareRoom(std::move(channels));
    case JsonArrayOutcome::NotJson:
        throw FormatError(QStringLiteral("The live stream list is not valid JSON."));
    case JsonArrayOutcome::NotArray:
        break;
    }
    throw FormatError(QStringLiteral("The live stream list is not a JSON list."));
}

QList<MediaItem> mediaCatalog(const XtreamCredentials &credentials, MediaItemType type,
                              const QByteArray &categoriesBody, QByteArray streamsBody)
{
    throwIfXtreamLoginRejected(streamsBody);
    const XtreamCategoryMap categories = categoryMapFromBody(categoriesBody);
    const QString idPrefix = mediaItemTypeName(type) % u'_';
    // Relative artwork paths are taken from the account's folder.
    const QUrl artworkBase = credentials.apiUri(QString());
    QList<MediaItem> items;
    TextPool pool;
    MediaMemberResults results;
    TextArena texts;
    const XtreamStreamAddresses movieUrl(credentials, QStringLiteral("movie"));
    const JsonArrayOutcome outcome = readJsonObjectArray(std::move(streamsBody), mediaKeys, [&](const JsonMember *m) {
        fillMediaItem(items.emplace_back(), movieUrl, type, idPrefix, categories, artworkBase, pool, results, texts, m);
    }, [&](qsizetype elements) { items.reserve(elements); });
    if (outcome != JsonArrayOutcome::Array)
        throw PlaylistLoadException(UserMessage(UserSentence::providerInvalidCatalog));
    return withoutSpareRoom(std::move(items));
}

std::optional<Instant> accountExpiry(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<QJsonValue> reply = parseJsonValue(trimmed.toUtf8());
    if (!reply || !reply->isObject())
        return std::nullopt;
    const QJsonValue userInfo = reply->toObject().value(QLatin1String("user_info"));
    if (!userInfo.isObject())
        return std::nullopt;
    const QString expiry = json::textOrEmpty(userInfo.toObject().value(QLatin1String("exp_date"))).trimmed();
    if (expiry.isEmpty() || expiry == u"0")
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = expiry.toLongLong(&ok);
    // Beyond a few hundred thousand years the instant would not fit: not a date.
    constexpr qint64 limit = std::numeric_limits<Instant>::max() / 1000000;
    if (!ok || seconds > limit || seconds < -limit)
        return std::nullopt;
    return Instant(seconds) * 1000000;
}

} // namespace XtreamCatalogParser

} // namespace kestro
