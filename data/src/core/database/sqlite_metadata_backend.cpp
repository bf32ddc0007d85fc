/*
 * Keeps the application's settings, playlist sources, cached catalogues, favourites, recents and
 * playback progress in one SQLite database. Helpers come first: checked column reads, row readers
 * that share repeated texts, and binders that look parameters up once for many rows; the backend's
 * methods pair them with SQL. The column lists serve SELECT, INSERT and readers alike, so their
 * order binds all three. Addresses pass through the secret codec in both directions, which leaves
 * references in place of known secrets. A catalogue save replaces its rows and its sync status in
 * one transaction.
 */
#include "core/database/sqlite_metadata_backend.h"

#include "core/database/metadata_schema.h"
#include "core/database/metadata_timestamp.h"
#include "core/database/secret_reference_codec.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"
#include "core/memory/huge_pages.h"
#include "core/text/text_block.h"
#include "features/library/domain/artwork_url.h"
#include "ports/errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestro {

namespace {

const QString onboardingKey = QStringLiteral("onboarding_complete");

// Columns of a channel row, in the order readChannel expects them.
const char *const channelColumns =
    "channel_id, original_id, normalized_id, name, stream_url, group_title, logo_url, sort_order, catchup_json";
// Columns of a media row, in the order readMediaItem expects them (source_id first read as given).
const char *const mediaColumns = "media_id, source_id, media_type, title, category, playback_url, poster_url, "
                                 "backdrop_url, year, rating, plot, tmdb_id";
// In the order readProgress reads them, counted from its `first` column.
const char *const progressColumns = "media_id, position_ms, duration_ms, is_completed, updated_at";

// The message gives the column's name but not its value, which may be an address.
[[noreturn]] void badRow(const SqliteStatement &row, int column)
{
    throw FormatError(QStringLiteral("Unexpected value in column %1 of a stored row").arg(row.columnName(column)));
}

// Whether the column holds a text; false for NULL when `nullable`, and throws for any other value.
bool holdsText(const SqliteStatement &row, int column, bool nullable)
{
    // The type has to be asked before the value is read as text: SQLite may convert the value for
    // that read, and the type it reports afterwards is undefined.
    const int type = row.columnType(column);
    if (type == SQLITE_TEXT)
        return true;
    if (type != SQLITE_NULL || !nullable)
        badRow(row, column);
    return false;
}

QString requiredText(const SqliteStatement &row, int column)
{
    holdsText(row, column, false);
    return row.columnText(column);
}

std::optional<QString> optionalText(const SqliteStatement &row, int column)
{
    return holdsText(row, column, true) ? std::optional(row.columnText(column)) : std::nullopt;
}

// Texts that repeat from row to row of one read (group names, categories, years, ratings): each made
// once and shared by the rows that hold it.
class RepeatedTexts {
public:
    QString required(const SqliteStatement &row, int column)
    {
        holdsText(row, column, false);
        return shared(row, column);
    }
    std::optional<QString> optional(const SqliteStatement &row, int column)
    {
        return holdsText(row, column, true) ? std::optional(shared(row, column)) : std::nullopt;
    }

private:
    // Past this many different texts the column is not one that repeats much: no more are kept.
    static constexpr qsizetype kept = 4096;

    // Looks the column up by its raw UTF-8 bytes and decodes them only on a miss. A group name
    // that stands in 5,000 rows is thus decoded once, and the other 4,999 rows take a QString that
    // shares its data.
    QString shared(const SqliteStatement &row, int column)
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row.handle(), column));
        // Asked for after the text: sqlite3_column_text settles the value as UTF-8, and the byte
        // count then belongs to that form.
        const int size = sqlite3_column_bytes(row.handle(), column);
        if (!text)
            return QString();
        // The lookup key borrows SQLite's bytes without copying them. They last only until the
        // statement's next step, so the key that goes into the table below is a copy of its own.
        if (const auto found = _texts.constFind(QByteArray::fromRawData(text, size)); found != _texts.cend())
            return *found;
        QString value = QString::fromUtf8(text, size);
        // A full table is still searched, so the texts kept so far go on being shared; only new
        // ones are no longer added.
        if (_texts.size() < kept)
            _texts.insert(QByteArray(text, size), value);
        return value;
    }

    // One table serves every column read through this object, so a category and a rating with the
    // same bytes share one text, and the limit counts the columns together.
    QHash<QByteArray, QString> _texts;
};

std::optional<int> optionalInt(const SqliteStatement &row, int column)
{
    // Unlike the text columns, a value of another type reads as absent here instead of failing the
    // row.
    if (row.columnType(column) != SQLITE_INTEGER)
        return std::nullopt;
    return static_cast<int>(row.columnInt64(column));
}

// Printable ASCII other than the quote and the backslash: a JSON string of it is the text in quotes.
bool isPlainJsonText(QStringView text)
{
    // The range also leaves out the marker U+0001, so a text with a secret's reference fails here
    // and goes through the general JSON writer, which escapes the marker.
    for (const QChar c : text) {
        if (c < u' ' || c > u'~' || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

// The stored form of a catch-up configuration: the compact JSON document of CatchupConfig::toJson
// (members in name order). The usual configuration (plain texts, no correction) is written directly.
std::optional<QString> encodeCatchup(const std::optional<CatchupConfig> &catchup)
{
    if (!catchup)
        return std::nullopt;
    const CatchupConfig &c = *catchup;
    // Minus zero compares equal to 0.0, so its sign is checked apart; NaN compares equal to
    // nothing. Both go to the JSON writer, since the short form has a fixed "0" for the
    // correction.
    if (c.correction == 0.0 && !std::signbit(c.correction) && isPlainJsonText(c.mode)
        && (!c.source || isPlainJsonText(*c.source))) {
        // Seven days, the mode "append" and no source give
        // {"correction":0,"days":7,"mode":"append","source":null}. plainCatchup takes the text
        // apart piece by piece in this very form, so a change here needs the same change there;
        // otherwise every row falls back to the JSON parser.
        QString text;
        text.reserve(48 + c.mode.size() + (c.source ? c.source->size() : 0));
        text.append(QLatin1String("{\"correction\":0,\"days\":")).append(QString::number(c.days));
        text.append(QLatin1String(",\"mode\":\"")).append(c.mode).append(QLatin1String("\",\"source\":"));
        if (c.source)
            text.append(u'"').append(*c.source).append(QLatin1String("\"}"));
        else
            text.append(QLatin1String("null}"));
        return text;
    }
    return QString::fromUtf8(QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact));
}

// Reads what encodeCatchup writes directly; none for any other text (which the JSON parser then reads).
std::optional<CatchupConfig> plainCatchup(QStringView text)
{
    // Steps over `part` when the text starts with it and leaves the text untouched when it does
    // not. That is why "null}" can be tried first below and an opening quote after it.
    const auto take = [&text](QLatin1String part) {
        if (!text.startsWith(part))
            return false;
        text = text.sliced(part.size());
        return true;
    };
    // Starts behind an opening quote and reads up to the next quote. An escaped quote cannot pass
    // for the end: in a\"b the part before the quote ends in a backslash, which isPlainJsonText
    // refuses.
    const auto plainString = [&text]() -> std::optional<QString> {
        const qsizetype close = text.indexOf(u'"');
        if (close < 0 || !isPlainJsonText(text.first(close)))
            return std::nullopt;
        QString value = text.first(close).toString();
        text = text.sliced(close + 1);
        return value;
    };
    if (!take(QLatin1String("{\"correction\":0,\"days\":")))
        return std::nullopt;
    // A whole number of at most nine digits, without leading zeros or a minus zero.
    qsizetype digits = text.startsWith(u'-') ? 1 : 0;
    const qsizetype first = digits;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    const qsizetype count = digits - first;
    // For "-12" `first` is 1, `digits` 3 and `count` 2. "0" passes, while "07" and "-0" do not.
    // Nine digits make at most 999,999,999, which fits an int, so toInt cannot fail here.
    if (count == 0 || count > 9 || (text[first] == u'0' && (count > 1 || first == 1)))
        return std::nullopt;
    CatchupConfig config;
    config.days = text.first(digits).toInt();
    text = text.sliced(digits);
    if (!take(QLatin1String(",\"mode\":\"")))
        return std::nullopt;
    std::optional<QString> mode = plainString();
    if (!mode || !take(QLatin1String(",\"source\":")))
        return std::nullopt;
    config.mode = std::move(*mode);
    // The closing brace has to be the end of the text. With anything behind it the short reading
    // is given up, and the parser decides about the whole text.
    if (take(QLatin1String("null}")))
        return text.isEmpty() ? std::optional(std::move(config)) : std::nullopt;
    if (!take(QLatin1String("\"")))
        return std::nullopt;
    config.source = plainString();
    if (!config.source || text != u"}")
        return std::nullopt;
    return config;
}

std::optional<CatchupConfig> decodeCatchup(const SqliteStatement &row, int column, SecretReferenceCodec &secrets)
{
    const std::optional<QString> text = optionalText(row, column);
    if (!text)
        return std::nullopt;
    // None means only that the text is not in the short form, not that it is broken: a document
    // with a correction, an escape or other spacing is then read by the JSON parser, and only that
    // one's verdict throws.
    std::optional<CatchupConfig> config = plainCatchup(*text);
    if (!config) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw FormatError(QStringLiteral("Stored catch-up configuration is not a JSON object"));
        config = CatchupConfig::fromJson(document.object());
    }
    // References are resolved after the JSON is decoded. In the stored document the marker stands
    // as an escape, and it becomes the U+0001 that restore looks for only once the string is
    // decoded.
    config->source = secrets.restore(config->source);
    return config;
}

// One text column of the current row as SQLite holds it (UTF-8), checked as requiredText and
// optionalText check it; absent for NULL.
struct StoredText {
    // Borrowed from the statement's current row: the bytes are SQLite's and last until the next
    // step, so whatever is kept of them has to be copied before that. Null only when the value is
    // absent.
    const char *bytes = nullptr;
    qsizetype size = 0;
    bool present = false;

    static StoredText of(const SqliteStatement &row, int column, bool nullable)
    {
        if (!holdsText(row, column, nullable))
            return {};
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row.handle(), column));
        // A null pointer from SQLite becomes an empty text, so that the comparison and the search
        // for the marker have a real address to read from.
        return {text ? text : "", sqlite3_column_bytes(row.handle(), column), true};
    }
    bool operator==(const StoredText &other) const
    {
        return size == other.size && std::memcmp(bytes, other.bytes, size_t(size)) == 0;
    }
    // Holds a secret's reference (the marker U+0001 is the byte 1 in UTF-8): restored, not copied.
    bool holdsReference() const { return present && std::memchr(bytes, 1, size_t(size)) != nullptr; }
    // The room to ask of a text block, in UTF-16 units. The byte count is an upper bound: an ASCII
    // character takes one byte and one unit, "é" two bytes and one unit, and a character past
    // U+FFFF four bytes and two units. Each present text counts one unit more.
    qsizetype units() const { return present ? size + 1 : 0; }
};

// The texts of one stored channel row (its channel's own ones side by side in the list's shared
// blocks), the catch-up settings of rows that store the same ones shared.
class ChannelReader {
public:
    void read(Channel &channel, const SqliteStatement &row, SecretReferenceCodec &secrets, RepeatedTexts &repeated)
    {
        // The columns are fetched first and made into texts later, since the room for all of them
        // is asked for as one sum. Their pointers stay good side by side because the statement
        // does not step in between.
        const StoredText id = StoredText::of(row, 0, false);
        const StoredText originalId = StoredText::of(row, 1, false);
        const StoredText normalizedId = StoredText::of(row, 2, false);
        const StoredText name = StoredText::of(row, 3, false);
        const StoredText streamUrl = StoredText::of(row, 4, false);
        channel.groupTitle = repeated.required(row, 5);
        const StoredText logoUrl = StoredText::of(row, 6, true);
        // A text equal to its neighbour is made only once. With the name, the original id and the
        // normalized id all "News", the block takes "News" once for the name and the other two
        // fields share it.
        const bool sameOriginal = originalId == name;
        const bool sameNormalized = normalizedId == originalId;
        const bool restoreStream = streamUrl.holdsReference();
        const bool restoreLogo = logoUrl.holdsReference();

        // Addresses that hold references are restored first, into buffers kept from row to row.
        if (restoreStream)
            restore(streamUrl, _restoredStream, secrets);
        if (restoreLogo)
            restore(logoUrl, _restoredLogo, secrets);

        // The sum has to cover everything added below, case by case: a repeated text counts
        // nothing, and a restored address counts with its restored length, which is known only
        // now. A text left out here but added below would outgrow the room asked for.
        TextBlock &block = _texts.blockFor(id.units() + name.units() + (sameOriginal ? 0 : originalId.units())
                                           + (sameNormalized ? 0 : normalizedId.units())
                                           + (restoreStream ? TextBlock::unitsFor(_restoredStream) : streamUrl.units())
                                           + (restoreLogo ? TextBlock::unitsFor(_restoredLogo) : logoUrl.units()));
        // When the block gives no text back, the bytes are decoded into a QString of its own
        // outside the block. The room counted for it then simply stays unused.
        const auto text = [&block](const StoredText &stored) {
            if (std::optional<QString> ascii = block.addAscii(stored.bytes, stored.size))
                return std::move(*ascii);
            return QString::fromUtf8(stored.bytes, stored.size);
        };
        channel.id = text(id);
        channel.name = text(name);
        // The order of these assignments matters: the original id may be the name's text, and the
        // normalized id the original id's, so each has to be set before the next one copies it.
        channel.originalId = sameOriginal ? channel.name : text(originalId);
        channel.normalizedId = sameNormalized ? channel.originalId : text(normalizedId);
        channel.streamUrl = restoreStream ? block.add(_restoredStream) : text(streamUrl);
        if (!logoUrl.present)
            channel.logoUrl = std::nullopt;
        else
            channel.logoUrl = restoreLogo ? block.add(_restoredLogo) : text(logoUrl);
        channel.sortOrder = optionalInt(row, 7);
        channel.catchup = catchup(row, secrets);
    }

private:
    void restore(const StoredText &stored, QString &out, SecretReferenceCodec &secrets)
    {
        // ASCII (the usual address) is widened into the kept buffer; anything else decoded anew.
        _stored.resize(stored.size);
        char16_t *to = reinterpret_cast<char16_t *>(_stored.data());
        // Gathers the bits of all bytes. Below 0x80 at the end, every byte was ASCII and the
        // widened units are already the text. Otherwise they are wrong (the bytes C3 A9 of "é"
        // would read as two characters), and the buffer is replaced by a proper decoding.
        unsigned char any = 0;
        for (qsizetype i = 0; i < stored.size; ++i) {
            any |= static_cast<unsigned char>(stored.bytes[i]);
            to[i] = static_cast<unsigned char>(stored.bytes[i]);
        }
        if (any >= 0x80)
            _stored = QString::fromUtf8(stored.bytes, stored.size);
        out.resize(0); // keeps its room
        secrets.restoreInto(_stored, out);
    }

    // Keyed by the stored bytes, references included, so equal stored settings are parsed and
    // restored once and then share one object. A configuration that cannot be read throws before
    // anything is put into the table.
    SharedOptional<CatchupConfig> catchup(const SqliteStatement &row, SecretReferenceCodec &secrets)
    {
        const StoredText stored = StoredText::of(row, 8, true);
        if (!stored.present)
            return std::nullopt;
        // Borrows the row's bytes for the search alone; the key inserted below is a copy, because
        // the next step takes these bytes away.
        const QByteArray key = QByteArray::fromRawData(stored.bytes, stored.size);
        if (const auto found = _catchups.constFind(key); found != _catchups.cend())
            return *found;
        SharedOptional<CatchupConfig> config = decodeCatchup(row, 8, secrets);
        if (_catchups.size() < kept)
            _catchups.insert(QByteArray(stored.bytes, stored.size), config);
        return config;
    }

    // Past this many different settings (a catch-up address per channel) no more are kept.
    static constexpr qsizetype kept = 4096;
    QHash<QByteArray, SharedOptional<CatchupConfig>> _catchups;
    // Buffers for addresses with references: _stored takes the widened input of restore, the other
    // two its results. Stream and logo need one each, as both results have to last until the block
    // has taken them.
    QString _stored, _restoredStream, _restoredLogo;
    TextArena _texts;
};

// The stored form of each catch-up configuration of one save: channels that share their settings
// (one object behind their catch-up field) or hold equal ones one after the other share its stored
// text too, made once.
class CatchupTexts {
public:
    // Tries two shortcuts before it encodes: the same object as last time, then an equal value.
    // Only the latest settings are remembered, so a list that alternates between two different
    // ones is encoded anew at every change.
    std::optional<QString> of(const SharedOptional<CatchupConfig> &catchup, const SecretReferenceCodec &secrets)
    {
        if (!catchup)
            return std::nullopt;
        // Compares addresses only. That holds because the channels being saved keep their settings
        // alive: a freed object's address could come back with other settings behind it, and their
        // rows would get the old text.
        if (&*catchup == _last)
            return _text;
        if (!_lastValue || !same(*catchup, *_lastValue)) {
            if (catchup->source) {
                // Redaction works on a copy, so the channel keeps its real source. _lastValue
                // below takes the unredacted settings too, since the next channel's settings are
                // compared in that form.
                CatchupConfig redacted = *catchup;
                redacted.source = secrets.redact(redacted.source);
                _text = encodeCatchup(redacted);
            } else {
                _text = encodeCatchup(catchup);
            }
            _lastValue = *catchup;
        }
        // Moved on also after a merely equal object, so that the channels sharing that object take
        // the address shortcut from here on.
        _last = &*catchup;
        return _text;
    }

private:
    // Equal in everything the stored text shows; a correction of minus zero or NaN is told apart.
    static bool same(const CatchupConfig &a, const CatchupConfig &b)
    {
        return a.days == b.days && a.correction == b.correction && std::signbit(a.correction) == std::signbit(b.correction)
            && a.mode == b.mode && a.source == b.source;
    }

    const CatchupConfig *_last = nullptr; // the settings _text stands for; alive while the save runs
    std::optional<CatchupConfig> _lastValue;
    std::optional<QString> _text;
};

// Binds an address as it is stored, its secrets replaced by references: written as UTF-8 straight
// into the parameter's buffer.
void bindAddress(SqliteStatement &statement, int index, const QString &address, const SecretReferenceCodec &secrets)
{
    // The callback returns the number of bytes written. The buffer's own size would not do: it
    // never shrinks, so after a longer address it still holds the tail of that one behind the
    // current text.
    statement.bindWritten(index, [&](std::vector<char> &buffer) { return secrets.redactUtf8(address, buffer); });
}

void bindAddress(SqliteStatement &statement, int index, const std::optional<QString> &address,
                 const SecretReferenceCodec &secrets)
{
    // NULL has to be bound outright. A statement run again keeps its earlier parameters, so a row
    // without an address would otherwise be stored with the one of the row before.
    if (address)
        bindAddress(statement, index, *address, secrets);
    else
        statement.bindNull(index);
}

// The parameters of the channel columns in a statement that binds them by their names (":channel_id",
// ":name" and so on), looked up once, so that a bulk insert binds every row without searching.
struct ChannelParameters {
    // The names fit because namedValues makes each placeholder from its column's name. The indices
    // belong to this one statement; another needs a set of its own.
    explicit ChannelParameters(const SqliteStatement &statement)
        : id(statement.parameterIndex(":channel_id")), originalId(statement.parameterIndex(":original_id")),
          normalizedId(statement.parameterIndex(":normalized_id")), name(statement.parameterIndex(":name")),
          streamUrl(statement.parameterIndex(":stream_url")), groupTitle(statement.parameterIndex(":group_title")),
          logoUrl(statement.parameterIndex(":logo_url")), sortOrder(statement.parameterIndex(":sort_order")),
          catchup(statement.parameterIndex(":catchup_json"))
    {
    }
    int id, originalId, normalizedId, name, streamUrl, groupTitle, logoUrl, sortOrder, catchup;
};

// Binds the nine channel columns.
void bindChannel(SqliteStatement &statement, const ChannelParameters &columns, const QString &id,
                 const Channel &channel, const SecretReferenceCodec &secrets, CatchupTexts &catchups)
{
    // The id comes apart from the channel: a favourite is stored under the id its caller gives,
    // which need not be the one in the channel's data.
    statement.bind(columns.id, id)
        .bind(columns.originalId, channel.originalId)
        .bind(columns.normalizedId, channel.normalizedId)
        .bind(columns.name, channel.name)
        .bind(columns.groupTitle, channel.groupTitle);
    bindAddress(statement, columns.streamUrl, channel.streamUrl, secrets);
    bindAddress(statement, columns.logoUrl, channel.logoUrl, secrets);
    if (channel.sortOrder)
        statement.bind(columns.sortOrder, *channel.sortOrder);
    else
        statement.bindNull(columns.sortOrder);
    // Settings without a value are bound as an empty optional, like the other optional texts bound
    // this way, so the caller need not tell the cases apart.
    statement.bind(columns.catchup, catchups.of(channel.catchup, secrets));
}

void bindChannel(SqliteStatement &statement, const QString &id, const Channel &channel,
                 const SecretReferenceCodec &secrets)
{
    // For a single row: the indices are looked up and the catch-up text is made for this call
    // alone. A loop over many rows should keep both objects outside and call the overload above.
    CatchupTexts catchups;
    bindChannel(statement, ChannelParameters(statement), id, channel, secrets, catchups);
}

std::optional<QString> readArtwork(const SqliteStatement &row, int column, SecretReferenceCodec &secrets)
{
    // Restored before artworkUrl sees it, so that it judges the address as it was given and not
    // one with a marker in the middle. A NULL column never reaches it.
    const std::optional<QString> text = secrets.restore(optionalText(row, column));
    if (!text)
        return std::nullopt;
    return artworkUrl(QJsonValue(*text));
}

void readMediaItem(MediaItem &item, const SqliteStatement &row, SecretReferenceCodec &secrets, RepeatedTexts &repeated)
{
    // Columns are read by position, 0 to 11. The favourites query spells out its own list instead
    // of using mediaColumns, so a new or moved column has to be changed there as well.
    item.id = requiredText(row, 0);
    item.sourceId = requiredText(row, 1);
    // Only the exact text "series" gives a series; every other text reads as a movie, while NULL
    // or a number throws.
    item.type = requiredText(row, 2) == QLatin1String("series") ? MediaItemType::series : MediaItemType::movie;
    item.title = requiredText(row, 3);
    item.category = repeated.required(row, 4);
    item.playbackUrl = secrets.restore(optionalText(row, 5));
    item.posterUrl = readArtwork(row, 6, secrets);
    item.backdropUrl = readArtwork(row, 7, secrets);
    item.year = repeated.optional(row, 8);
    item.rating = repeated.optional(row, 9);
    item.plot = optionalText(row, 10);
    item.tmdbId = optionalText(row, 11);
}

// The parameters of the media columns, by their names (":media_id" and so on), looked up once.
struct MediaParameters {
    // Every column of mediaColumns needs its entry here and its binding in bindMediaItem: a
    // parameter that is never bound is stored as NULL.
    explicit MediaParameters(const SqliteStatement &statement)
        : id(statement.parameterIndex(":media_id")), sourceId(statement.parameterIndex(":source_id")),
          type(statement.parameterIndex(":media_type")), title(statement.parameterIndex(":title")),
          category(statement.parameterIndex(":category")), playbackUrl(statement.parameterIndex(":playback_url")),
          posterUrl(statement.parameterIndex(":poster_url")), backdropUrl(statement.parameterIndex(":backdrop_url")),
          year(statement.parameterIndex(":year")), rating(statement.parameterIndex(":rating")),
          plot(statement.parameterIndex(":plot")), tmdbId(statement.parameterIndex(":tmdb_id"))
    {
    }
    int id, sourceId, type, title, category, playbackUrl, posterUrl, backdropUrl, year, rating, plot, tmdbId;
};

// Binds the twelve media columns.
void bindMediaItem(SqliteStatement &statement, const MediaParameters &columns, const QString &id,
                   const MediaItem &item, const SecretReferenceCodec &secrets)
{
    // As with channels, the row is stored under the id passed in, not under item.id. The type is
    // written by mediaItemTypeName, the same function that the catalogue queries use for their
    // condition, so the two always match.
    statement.bind(columns.id, id)
        .bind(columns.sourceId, item.sourceId)
        .bind(columns.type, mediaItemTypeName(item.type))
        .bind(columns.title, item.title)
        .bind(columns.category, item.category)
        .bind(columns.year, item.year)
        .bind(columns.rating, item.rating)
        .bind(columns.plot, item.plot)
        .bind(columns.tmdbId, item.tmdbId);
    bindAddress(statement, columns.playbackUrl, item.playbackUrl, secrets);
    bindAddress(statement, columns.posterUrl, item.posterUrl, secrets);
    bindAddress(statement, columns.backdropUrl, item.backdropUrl, secrets);
}

void bindMediaItem(SqliteStatement &statement, const QString &id, const MediaItem &item,
                   const SecretReferenceCodec &secrets)
{
    bindMediaItem(statement, MediaParameters(statement), id, item, secrets);
}

// `first` moves all five columns along: the episode query puts the series id in column 0 and
// passes 1, the other queries start at 0.
PlaybackProgress readProgress(const SqliteStatement &row, int first = 0)
{
    PlaybackProgress progress;
    progress.mediaId = requiredText(row, first);
    progress.positionMs = row.columnInt64(first + 1);
    progress.durationMs = row.columnInt64(first + 2);
    // Only the integer 1 counts as completed; NULL, a text or another number reads as not
    // completed and does not fail the row.
    progress.isCompleted = row.columnType(first + 3) == SQLITE_INTEGER && row.columnInt64(first + 3) == 1;
    // An unreadable time reads as the epoch rather than failing the whole read.
    progress.updatedAt = parseMetadataTimestamp(row.columnText(first + 4)).value_or(0);
    return progress;
}

// ":a, :b" for the columns "a, b": each value is bound under its column's name.
QString namedValues(const QString &columns)
{
    // Splits at a comma and one space, so the column lists have to be written just so: "a,b" would
    // stay one name and give one broken placeholder.
    QStringList names = columns.split(QStringLiteral(", "));
    for (QString &name : names)
        name.prepend(QLatin1Char(':'));
    return names.join(QStringLiteral(", "));
}

// `count` copies of `group`, comma-separated, its "%1" numbered 0 to count - 1 (":id%1" gives
// ":id0,:id1,..."): the values of a list, each under a name of its own.
QString numberedList(qsizetype count, const QString &group)
{
    QStringList parts;
    parts.reserve(count);
    // Every "%1" of the group gets the same number: "(:series%1,:low%1,:high%1)" gives
    // "(:series2,:low2,:high2)" for the third copy. The names have to agree with those
    // numberedName makes, as the values are bound by them.
    for (qsizetype i = 0; i < count; ++i)
        parts.append(group.arg(i));
    return parts.join(QLatin1Char(','));
}

// The name of the list value `index` of `prefix` (":id" and 3 give ":id3").
QByteArray numberedName(const char *prefix, qsizetype index)
{
    return QByteArray(prefix) + QByteArray::number(index);
}

QStringList distinct(const QStringList &ids)
{
    // Keeps the first of each id, in the order given: "a", "b", "a" gives "a", "b". Repeated ids
    // would use up bound values and, in the episode query, search for the same series more than
    // once.
    QStringList result;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            result.append(id);
        }
    }
    return result;
}

// "INSERT INTO table (columns..., timeColumn) VALUES (...) ON CONFLICT(first column) DO UPDATE SET" every
// column but the key, and the time column too when `updateTime` (a recent entry moves to the front; a
// favourite keeps its creation time).
QString upsertSql(const char *table, const char *columns, const char *timeColumn, bool updateTime)
{
    const QStringList names = QString::fromLatin1(columns).split(QStringLiteral(", "));
    QStringList updates;
    // Starts at 1 because the first name is the conflict key. The column lists therefore have to
    // begin with the id, as channelColumns and mediaColumns do.
    for (qsizetype i = 1; i < names.size(); ++i)
        updates << names[i] + QStringLiteral(" = excluded.") + names[i];
    if (updateTime)
        updates << QString::fromLatin1(timeColumn) + QStringLiteral(" = excluded.") + QString::fromLatin1(timeColumn);
    // "%3" stands twice, as the column and as its parameter, so callers bind the time under
    // ":created_at" or whatever the column is called. For the columns "media_id, title" and
    // "created_at" without updateTime this ends in VALUES (:media_id, :title, :created_at) ON
    // CONFLICT(media_id) DO UPDATE SET title = excluded.title.
    return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, :%3) ON CONFLICT(%5) DO UPDATE SET %6")
        .arg(QLatin1String(table), QLatin1String(columns), QLatin1String(timeColumn),
             namedValues(QString::fromLatin1(columns)), names[0], updates.join(QStringLiteral(", ")));
}

// A larger page cache for one big write, given back when the write ends: the pages the write
// replaces and fills stay in memory until its commit instead of spilling to the file and being read
// back. About a third of a kibibyte per row, never less than SQLite's own 2 MiB nor more than 32 MiB.
// The file it writes is the same whatever the cache holds.
class BulkWriteCache {
public:
    BulkWriteCache(SqliteConnection &db, qsizetype rows) : _db(db)
    {
        // 30,000 rows ask for 10,000 KiB; 120,000 rows would ask for 40,000 and get the upper
        // limit of 32,768.
        const qsizetype kib = std::clamp<qsizetype>(rows / 3, 0, 32 * 1024);
        auto current = _db.prepare(QStringLiteral("PRAGMA cache_size"));
        if (!current.step())
            return;
        _previous = current.columnInt64(0);
        // A negative size is in kibibytes; a positive one in pages (taken as 4 KiB each).
        const qint64 previousKib = *_previous < 0 ? -*_previous : *_previous * 4;
        // The cache is only ever raised. At a size of -2000 (2,000 KiB) a save of 6,000 rows asks
        // for 2,000 and leaves it alone; emptying _previous tells the destructor that there is
        // nothing to give back.
        if (kib <= previousKib) {
            _previous.reset();
            return;
        }
        _db.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kib));
    }
    ~BulkWriteCache()
    {
        if (!_previous)
            return;
        // An exception must not leave a destructor, least of all while another one is already on
        // its way out of a failed save: the program would end.
        try {
            _db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(*_previous));
        } catch (...) {
            // Only memory: the larger cache stays until the connection closes.
        }
    }
    BulkWriteCache(const BulkWriteCache &) = delete;
    BulkWriteCache &operator=(const BulkWriteCache &) = delete;

private:
    SqliteConnection &_db;
    std::optional<qint64> _previous;
};

// The rows of `query`, read into the list in place; `expected` (a count taken before) saves regrowing.
template <typename T, typename Read>
QList<T> readRows(SqliteStatement &query, SecretReferenceCodec &secrets, qsizetype expected, Read read)
{
    QList<T> rows;
    rows.reserve(expected);
    // Comes after reserve, since the advice is meant for the block that reserve allocates. With
    // the default `expected` of 0 there is no count to go by, and the list just grows as rows
    // arrive.
    adviseHugePages(rows.constData(), std::size_t(rows.capacity()) * sizeof(T));
    RepeatedTexts repeated;
    while (query.step()) {
        try {
            // The new element is filled where it lies in the list, so no finished row has to be
            // moved. When a row cannot be read, the half-filled element is taken out and the whole
            // read fails: the caller gets no shortened list.
            read(rows.emplace_back(), query, secrets, repeated);
        } catch (...) {
            rows.removeLast();
            throw;
        }
    }
    return rows;
}

QList<Channel> readChannels(SqliteStatement &query, SecretReferenceCodec &secrets, qsizetype expected = 0)
{
    // One reader lasts for the whole query, so its buffers, its table of catch-up settings and its
    // text blocks serve all rows. A reader for each row would share nothing between them.
    ChannelReader reader;
    return readRows<Channel>(query, secrets, expected,
                             [&reader](Channel &channel, const SqliteStatement &row, SecretReferenceCodec &codec,
                                       RepeatedTexts &repeated) { reader.read(channel, row, codec, repeated); });
}

QList<MediaItem> readMediaItems(SqliteStatement &query, SecretReferenceCodec &secrets, qsizetype expected = 0)
{
    return readRows<MediaItem>(query, secrets, expected, readMediaItem);
}

// The number of rows of a catalogue, to make room for them before reading.
qsizetype countRows(SqliteConnection &db, const QString &sql, const QString &profileId,
                    const std::optional<QString> &type = std::nullopt)
{
    // Only a hint for reserve: a count that no longer fits when the rows are read costs some
    // memory or a regrowth, but no row. `type` has to be given exactly when the SQL names
    // :media_type.
    auto count = db.prepare(sql);
    count.bind(":source_profile_id", profileId);
    if (type)
        count.bind(":media_type", *type);
    return count.step() ? qsizetype(count.columnInt64(0)) : 0;
}

// The query has to give the id in its first column. A value there that is not a text makes the
// whole load throw.
QSet<QString> loadIdSet(SqliteConnection &db, const char *sql)
{
    QSet<QString> ids;
    auto query = db.prepare(QString::fromLatin1(sql));
    while (query.step())
        ids.insert(requiredText(query, 0));
    return ids;
}

} // namespace

// The section under which the sync status of a media catalogue is kept; live channels use
// "live_tv". Loading a snapshot needs the same name that the save wrote, so a changed name would
// orphan the stored rows.
QString catalogSectionForMediaType(MediaItemType type)
{
    return type == MediaItemType::movie ? QStringLiteral("movies") : QStringLiteral("series");
}

SqliteMetadataBackend SqliteMetadataBackend::openPath(const QString &path, const Clock &clock)
{
    SqliteConnection db = SqliteConnection::open(path);
    // Runs before the backend exists, so its methods can count on the current tables. If it
    // throws, `db` closes the file on the way out.
    migrateMetadataSchema(db);
    return SqliteMetadataBackend(std::move(db), clock);
}

void SqliteMetadataBackend::close()
{
    _db.close();
}

QString SqliteMetadataBackend::now()
{
    // Every stamp is at least a microsecond later than the one before: with 100 written last, a
    // clock that reads 100 or has gone back to 90 gives 101. Two entries written by this object
    // thus never tie in the lists ordered by time.
    _lastWritten = std::max(_clock->nowMicros(), _lastWritten + 1);
    return formatMetadataTimestamp(_lastWritten);
}

// `sql` has to name `parameter` as its only placeholder. A value that matches no row is no error.
// No transaction is opened here, so several calls belong together only when the caller opens one
// around them.
void SqliteMetadataBackend::runDelete(const char *sql, const char *parameter, const QString &value)
{
    auto statement = _db.prepare(QString::fromLatin1(sql));
    statement.bind(parameter, value);
    statement.execute();
}

// --- Settings -----------------------------------------------------------------------------------------

std::optional<QString> SqliteMetadataBackend::readAppSetting(const QString &key)
{
    auto query = _db.prepare(QStringLiteral("SELECT value FROM app_settings WHERE key = :key"));
    query.bind(":key", key);
    // A missing key gives none, whereas a stored value that is not a text throws.
    if (!query.step())
        return std::nullopt;
    return _secrets.restore(requiredText(query, 0));
}

void SqliteMetadataBackend::writeAppSetting(const QString &key, const QString &value)
{
    auto statement = _db.prepare(QStringLiteral(
        "INSERT INTO app_settings (key, value) VALUES (:key, :value) ON CONFLICT(key) DO UPDATE SET "
        "value = excluded.value"));
    // Values may hold addresses, such as the favourites sync's stored entries.
    statement.bind(":key", key).bind(":value", _secrets.redactText(value));
    statement.execute();
}

void SqliteMetadataBackend::deleteAppSetting(const QString &key)
{
    runDelete("DELETE FROM app_settings WHERE key = :key", ":key", key);
}

void SqliteMetadataBackend::setOnboardingComplete(bool complete)
{
    writeAppSetting(onboardingKey, complete ? QStringLiteral("true") : QStringLiteral("false"));
}

bool SqliteMetadataBackend::isOnboardingComplete()
{
    // A setting that was never written reads as none, which is not equal to "true", so a new
    // database counts as not complete.
    return readAppSetting(onboardingKey) == QStringLiteral("true");
}

QSet<QString> SqliteMetadataBackend::referencedSecretRefs()
{
    // Every text column of every table: a reference may stand in any stored text.
    const auto quoted = [](QString name) { return QString(u'"') + name.replace(u'"', QLatin1String("\"\"")) + u'"'; };
    // Tables and columns are asked of the database itself, so a column added to the schema later
    // is searched without a change here.
    QStringList tables;
    {
        // In LIKE an underscore stands for any one character, hence the escape: without it a table
        // called "sqlites" would be left out along with SQLite's own "sqlite_" tables.
        auto query = _db.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
        while (query.step())
            tables.append(query.columnText(0));
    }
    QSet<QString> refs;
    for (const QString &table : std::as_const(tables)) {
        QStringList columns;
        {
            auto info = _db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
            while (info.step())
                columns.append(info.columnText(1));
        }
        for (const QString &column : std::as_const(columns)) {
            // A JSON document (a catch-up setting) may hold the marker escaped.
            auto query = _db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE typeof(%1) = 'text' AND "
                                                    "(instr(%1, char(1)) > 0 OR instr(%1, '\\u0001') > 0)")
                                         .arg(quoted(column), quoted(table)));
            while (query.step()) {
                QString text = query.columnText(0);
                // Turns the escaped marker into the real one, so that collectReferences finds both
                // spellings. The changed text serves this search alone and is never written back.
                text.replace(QLatin1String("\\u0001"), QString(QChar(1)));
                SecretReferenceCodec::collectReferences(text, refs);
            }
        }
    }
    return refs;
}

// --- Playlist sources --------------------------------------------------------------------------------

QList<SourceProfile> SqliteMetadataBackend::loadProfiles(const QHash<QString, SourceProfileSecret> &secretsByProfileId,
                                                         bool withoutUnreadableAddresses)
{
    // Reads an address column and puts its secrets back. With withoutUnreadableAddresses a failed
    // restore costs just that address, and the profile still loads without it. The column's type
    // is checked outside the try, so a malformed row throws in either mode.
    const auto address = [this, withoutUnreadableAddresses](const SqliteStatement &row, int column) {
        const std::optional<QString> stored = optionalText(row, column);
        try {
            return _secrets.restore(stored);
        } catch (...) {
            if (!withoutUnreadableAddresses)
                throw;
            return std::optional<QString>();
        }
    };
    QList<SourceProfile> profiles;
    auto query = _db.prepare(QStringLiteral("SELECT id, name, playlist_url, local_file_path, epg_url, user_agent, "
                                            "referer, origin FROM source_profiles ORDER BY updated_at DESC"));
    while (query.step()) {
        SourceProfile profile;
        profile.id = requiredText(query, 0);
        profile.name = requiredText(query, 1);
        const auto secret = secretsByProfileId.constFind(profile.id);
        profile.playlistUrl = address(query, 2);
        profile.localFilePath = optionalText(query, 3);
        profile.epgUrl = address(query, 4);
        profile.userAgent = optionalText(query, 5);
        profile.referer = optionalText(query, 6);
        profile.origin = optionalText(query, 7);
        // User name, password and token come from the caller's map alone, as the table has no
        // columns for them here. A profile missing from the map still loads, with these fields
        // left as they were.
        if (secret != secretsByProfileId.cend()) {
            profile.username = secret->username;
            profile.password = secret->password;
            profile.accessToken = secret->token;
        }
        profiles.append(std::move(profile));
    }
    return profiles;
}

void SqliteMetadataBackend::saveProfile(const SourceProfile &profile)
{
    // On insert both times take the one value bound as :updated_at. created_at is not in the
    // update list, so saving a profile again keeps its creation time, while the new updated_at
    // moves it to the front of loadProfiles.
    auto statement = _db.prepare(QStringLiteral(
        "INSERT INTO source_profiles (id, name, playlist_url, local_file_path, epg_url, user_agent, referer, origin, "
        "created_at, updated_at) VALUES (:id, :name, :playlist_url, :local_file_path, :epg_url, :user_agent, :referer, "
        ":origin, :updated_at, :updated_at) ON CONFLICT(id) DO UPDATE SET "
        "name = excluded.name, playlist_url = excluded.playlist_url, local_file_path = excluded.local_file_path, "
        "epg_url = excluded.epg_url, user_agent = excluded.user_agent, referer = excluded.referer, "
        "origin = excluded.origin, updated_at = excluded.updated_at"));
    // The profile's secrets never reach the file, also not inside its addresses.
    statement.bind(":id", profile.id)
        .bind(":name", profile.name)
        .bind(":playlist_url", _secrets.redact(profile.playlistUrl))
        .bind(":local_file_path", profile.localFilePath)
        .bind(":epg_url", _secrets.redact(profile.epgUrl))
        .bind(":user_agent", profile.userAgent)
        .bind(":referer", profile.referer)
        .bind(":origin", profile.origin)
        .bind(":updated_at", now());
    statement.execute();
}

void SqliteMetadataBackend::deleteProfile(const QString &id)
{
    // One transaction: an interrupted delete must not leave catalogue rows of a profile that is gone.
    SqliteTransaction transaction(_db, SqliteTransaction::Mode::Immediate);
    // The profile and its three kinds of catalogue rows go together. No statement here names
    // favourites, recents or progress, so entries that came from this profile are not removed by
    // it.
    runDelete("DELETE FROM source_profiles WHERE id = :id", ":id", id);
    runDelete("DELETE FROM cached_channels WHERE source_profile_id = :source_profile_id", ":source_profile_id", id);
    runDelete("DELETE FROM cached_media WHERE source_profile_id = :source_profile_id", ":source_profile_id", id);
    runDelete("DELETE FROM catalog_sync_status WHERE source_profile_id = :source_profile_id", ":source_profile_id", id);
    transaction.commit();
}

// --- Catalogue caches --------------------------------------------------------------------------------

QList<Channel> SqliteMetadataBackend::loadCachedChannels(const QString &profileId)
{
    // Groups and names are compared without regard to ASCII case, and a NULL sort_order comes
    // first. inStoredOrder sorts a list in memory by the same four keys, so the two have to be
    // changed together.
    auto query = _db.prepare(QStringLiteral("SELECT %1 FROM cached_channels WHERE "
                                            "source_profile_id = :source_profile_id ORDER BY group_title COLLATE NOCASE, sort_order, name COLLATE NOCASE, "
                                            "channel_id")
                                 .arg(QLatin1String(channelColumns)));
    query.bind(":source_profile_id", profileId);
    return readChannels(query, _secrets,
                        countRows(_db,
                                  QStringLiteral("SELECT count(*) FROM cached_channels WHERE source_profile_id = "
                                                 ":source_profile_id"),
                                  profileId));
}

void SqliteMetadataBackend::saveCachedChannels(const QString &profileId, const QList<Channel> &channels)
{
    {
        // Declared before the transaction and so destroyed after it: the larger cache lasts until
        // the commit is done. The extra block ends both before the setting below is written.
        const BulkWriteCache cache(_db, channels.size());
        // IMMEDIATE takes the write lock up front, so a second connection waits (busy time-out)
        // instead of meeting a lock upgrade it could never win.
        SqliteTransaction transaction(_db, SqliteTransaction::Mode::Immediate);
        // Removal and inserts share the transaction, so another connection sees either the old
        // catalogue or the new one, never a half-filled one. An empty list is valid and leaves the
        // profile without channels.
        runDelete("DELETE FROM cached_channels WHERE source_profile_id = :source_profile_id",
                  ":source_profile_id", profileId);
        {
            auto insert = _db.prepare(QStringLiteral("INSERT INTO cached_channels (source_profile_id, %1) "
                                                     "VALUES (:source_profile_id, %2)")
                                          .arg(QLatin1String(channelColumns),
                                               namedValues(QString::fromLatin1(channelColumns))));
            // Bound once for all rows: running the statement again keeps its parameters, and
            // bindChannel sets only the nine channel columns.
            insert.bind(":source_profile_id", profileId);
            const ChannelParameters columns(insert);
            CatchupTexts catchups;
            for (const Channel &channel : channels) {
                // A plain INSERT, so the ids have to be unique within the list: a second channel
                // with the same id breaks the table's key and makes the save throw before its
                // commit.
                bindChannel(insert, columns, channel.id, channel, _secrets, catchups);
                insert.execute();
            }
        }
        // Part of the same transaction, so the stored count and time never describe a catalogue
        // that was not saved.
        saveCatalogSyncStatus(profileId, QStringLiteral("live_tv"), static_cast<int>(channels.size()));
        transaction.commit();
    }
    // Written after the commit as a change of its own. An interruption in between leaves the
    // catalogue saved without this mark, but a save that fails does not set it.
    writeAppSetting(QStringLiteral("catchup_metadata:") + profileId, QStringLiteral("1"));
}

namespace {

// Where a UTF-16 unit falls in code point order: the units of a surrogate pair (a code point past
// U+FFFF) after every other unit, as UTF-8 bytes order them.
char16_t codePointRank(char16_t unit)
{
    // Surrogates D800 to DFFF move up to F800 to FFFF, and E000 to FFFF move down to D800 to F7FF.
    // U+FF5E becomes F75E, and D83D, the first unit of U+1F600, becomes F83D, so U+1F600 sorts
    // later, as its UTF-8 bytes do; the plain units would say the opposite.
    if (unit < 0xD800)
        return unit;
    return unit < 0xE000 ? char16_t(unit + 0x2000) : char16_t(unit - 0x800);
}

// Two texts as SQLite orders their UTF-8 forms: BINARY, or NOCASE (ASCII letters folded) when `fold`.
int compareStoredText(QStringView a, QStringView b, bool fold)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Only ASCII letters are folded, as NOCASE does, so "É" and "é" stay different. The
        // direction matters too: "_" (5F) comes before "A" folded to "a" (61), but would come
        // after it if letters were folded to upper case.
        if (fold) {
            if (x >= u'A' && x <= u'Z')
                x = char16_t(x + (u'a' - u'A'));
            if (y >= u'A' && y <= u'Z')
                y = char16_t(y + (u'a' - u'A'));
            if (x == y)
                continue;
        }
        // The first unit that differs decides. A pair of surrogates with an equal first half is
        // settled by its second half on the next round.
        return codePointRank(x) < codePointRank(y) ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter comes first: "News" before "News
    // 2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QList<Channel> SqliteMetadataBackend::inStoredOrder(QList<Channel> channels)
{
    // The ids of one saved catalogue are unique (the table's key), so the order is total.
    std::sort(channels.begin(), channels.end(), [](const Channel &a, const Channel &b) {
        // A result other than zero decides; zero passes on to the next key. The groups "news" and
        // "News" count as equal, so their channels are mixed by sort order, then by name, then by
        // id.
        if (const int group = compareStoredText(a.groupTitle, b.groupTitle, true))
            return group < 0;
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder; // absent (NULL) first
        if (const int name = compareStoredText(a.name, b.name, true))
            return name < 0;
        return compareStoredText(a.id, b.id, false) < 0;
    });
    return channels;
}

QList<MediaItem> SqliteMetadataBackend::loadCachedMedia(const QString &profileId, MediaItemType type)
{
    auto query = _db.prepare(QStringLiteral("SELECT %1 FROM cached_media WHERE source_profile_id = :source_profile_id "
                                            "AND media_type = :media_type ORDER BY category COLLATE NOCASE, "
                                            "title COLLATE NOCASE")
                                 .arg(QLatin1String(mediaColumns)));
    query.bind(":source_profile_id", profileId).bind(":media_type", mediaItemTypeName(type));
    // The count repeats the condition of the query above, profile and type, so the room made fits
    // the list that is read.
    return readMediaItems(query, _secrets,
                          countRows(_db,
                                    QStringLiteral("SELECT count(*) FROM cached_media WHERE source_profile_id = "
                                                   ":source_profile_id AND media_type = :media_type"),
                                    profileId, mediaItemTypeName(type)));
}

void SqliteMetadataBackend::saveCachedMedia(const QString &profileId, MediaItemType type,
                                            const QList<MediaItem> &items)
{
    SqliteTransaction transaction(_db, SqliteTransaction::Mode::Immediate);
    {
        // Clears only one type, so the other type's catalogue of this profile stays. The new rows
        // store each item's own type, so `items` has to hold items of `type` alone for the next
        // save to replace them all.
        auto remove = _db.prepare(
            QStringLiteral("DELETE FROM cached_media WHERE source_profile_id = :source_profile_id AND "
                           "media_type = :media_type"));
        remove.bind(":source_profile_id", profileId).bind(":media_type", mediaItemTypeName(type));
        remove.execute();
    }
    {
        auto insert = _db.prepare(QStringLiteral("INSERT INTO cached_media (source_profile_id, %1) "
                                                 "VALUES (:source_profile_id, %2)")
                                      .arg(QLatin1String(mediaColumns),
                                           namedValues(QString::fromLatin1(mediaColumns))));
        insert.bind(":source_profile_id", profileId);
        const MediaParameters columns(insert);
        for (const MediaItem &item : items) {
            bindMediaItem(insert, columns, item.id, item, _secrets);
            insert.execute();
        }
    }
    // Movies and series have a section each, so saving one leaves the other's count and time as
    // they were.
    saveCatalogSyncStatus(profileId, catalogSectionForMediaType(type), static_cast<int>(items.size()));
    transaction.commit();
}

// Keeps one row for each profile and section, overwritten by the next save. It opens no
// transaction of its own: the catalogue saves call it inside theirs, so that rows and status are
// committed together.
void SqliteMetadataBackend::saveCatalogSyncStatus(const QString &profileId, const QString &section, int count)
{
    auto statement = _db.prepare(QStringLiteral(
        "INSERT INTO catalog_sync_status (source_profile_id, section, item_count, last_synced_at) "
        "VALUES (:source_profile_id, :section, :item_count, :last_synced_at) "
        "ON CONFLICT(source_profile_id, section) DO UPDATE SET item_count = excluded.item_count, "
        "last_synced_at = excluded.last_synced_at"));
    statement.bind(":source_profile_id", profileId)
        .bind(":section", section)
        .bind(":item_count", count)
        .bind(":last_synced_at", now());
    statement.execute();
}

CatalogCacheSnapshot SqliteMetadataBackend::loadCatalogCacheSnapshot(const QString &profileId, const QString &section)
{
    auto query = _db.prepare(QStringLiteral(
        "SELECT item_count, last_synced_at FROM catalog_sync_status WHERE source_profile_id = :source_profile_id "
        "AND section = :section"));
    query.bind(":source_profile_id", profileId).bind(":section", section);
    // No row means that no save of this section is on record for the profile, which differs from a
    // saved catalogue of zero items: that one has a row, with a count of 0 and a time.
    if (!query.step())
        return CatalogCacheSnapshot::empty();
    CatalogCacheSnapshot snapshot;
    snapshot.itemCount = static_cast<int>(query.columnInt64(0));
    // An unreadable time does not fail the load: the count is still returned, just without a time.
    snapshot.lastSyncedAt = parseMetadataTimestamp(query.columnText(1));
    return snapshot;
}

// --- Favourites --------------------------------------------------------------------------------------

QSet<QString> SqliteMetadataBackend::loadFavoriteChannelIds()
{
    // Takes every row, also those saved with an id alone, so it can give more ids than
    // loadFavoriteChannels gives channels.
    return loadIdSet(_db, "SELECT channel_id FROM favorite_channels");
}

QList<Channel> SqliteMetadataBackend::loadFavoriteChannels()
{
    // Rows saved with only an id (no channel data) count as favourites but cannot be shown.
    auto query = _db.prepare(
        QStringLiteral("SELECT %1 FROM favorite_channels WHERE channel_id IS NOT NULL AND original_id IS NOT NULL AND normalized_id IS NOT NULL "
                       "AND name IS NOT NULL AND stream_url IS NOT NULL AND group_title IS NOT NULL "
                       "ORDER BY created_at DESC, rowid DESC")
            .arg(QLatin1String(channelColumns)));
    return readChannels(query, _secrets);
}

void SqliteMetadataBackend::setFavoriteChannel(const QString &channelId, bool favorite,
                                               const std::optional<Channel> &channel)
{
    if (!favorite) {
        runDelete("DELETE FROM favorite_channels WHERE channel_id = :channel_id", ":channel_id", channelId);
        return;
    }
    // With an id alone, OR IGNORE leaves an existing row as it is, channel data and creation time
    // included. A row made this way has no data until a later call brings the channel, which the
    // upsert below then fills in.
    if (!channel) {
        auto statement = _db.prepare(
            QStringLiteral("INSERT OR IGNORE INTO favorite_channels (channel_id, created_at) VALUES (:channel_id, "
                           ":created_at)"));
        statement.bind(":channel_id", channelId).bind(":created_at", now());
        statement.execute();
        return;
    }
    auto statement = _db.prepare(upsertSql("favorite_channels", channelColumns, "created_at", false));
    bindChannel(statement, channelId, *channel, _secrets);
    // Has to be bound for the insert, but an existing favourite keeps its old time: the upsert was
    // made without updateTime.
    statement.bind(":created_at", now());
    statement.execute();
}

void SqliteMetadataBackend::clearFavoriteChannels()
{
    _db.exec(QStringLiteral("DELETE FROM favorite_channels"));
}

QSet<QString> SqliteMetadataBackend::loadFavoriteMediaIds()
{
    return loadIdSet(_db, "SELECT media_id FROM favorite_media");
}

QList<MediaItem> SqliteMetadataBackend::loadFavoriteMediaItems()
{
    // Rows from before source ids were kept use the media id as their source id.
    auto query = _db.prepare(QStringLiteral(
        "SELECT media_id, COALESCE(source_id, media_id), media_type, title, category, playback_url, poster_url, "
        "backdrop_url, year, rating, plot, tmdb_id FROM favorite_media ORDER BY created_at DESC, rowid DESC"));
    return readMediaItems(query, _secrets);
}

void SqliteMetadataBackend::setFavoriteMediaItem(const QString &mediaId, bool favorite,
                                                 const std::optional<MediaItem> &item)
{
    if (!favorite) {
        runDelete("DELETE FROM favorite_media WHERE media_id = :media_id", ":media_id", mediaId);
        return;
    }
    // Here favourites differ from channels: a media item without its data is not stored, and the
    // call changes nothing.
    if (!item)
        return;
    auto statement = _db.prepare(upsertSql("favorite_media", mediaColumns, "created_at", false));
    bindMediaItem(statement, mediaId, *item, _secrets);
    statement.bind(":created_at", now());
    statement.execute();
}

void SqliteMetadataBackend::clearFavoriteMedia()
{
    _db.exec(QStringLiteral("DELETE FROM favorite_media"));
}

// --- Recents -----------------------------------------------------------------------------------------

QList<Channel> SqliteMetadataBackend::loadRecentChannels(int limit)
{
    auto query = _db.prepare(QStringLiteral("SELECT %1 FROM recent_channels ORDER BY last_watched_at DESC LIMIT :limit")
                                 .arg(QLatin1String(channelColumns)));
    // The limit cuts only what is read, as saveRecentChannel itself removes no older rows. SQLite
    // takes a negative limit as none at all.
    query.bind(":limit", limit);
    return readChannels(query, _secrets);
}

void SqliteMetadataBackend::saveRecentChannel(const Channel &channel)
{
    // Watching a channel again updates its one row, the time included. Since now() always rises,
    // that row then comes first in loadRecentChannels.
    auto statement = _db.prepare(upsertSql("recent_channels", channelColumns, "last_watched_at", true));
    bindChannel(statement, channel.id, channel, _secrets);
    statement.bind(":last_watched_at", now());
    statement.execute();
}

void SqliteMetadataBackend::clearRecentChannels()
{
    _db.exec(QStringLiteral("DELETE FROM recent_channels"));
}

QList<MediaItem> SqliteMetadataBackend::loadRecentMediaItems(int limit)
{
    auto query = _db.prepare(QStringLiteral("SELECT %1 FROM recent_media ORDER BY last_opened_at DESC LIMIT :limit")
                                 .arg(QLatin1String(mediaColumns)));
    query.bind(":limit", limit);
    return readMediaItems(query, _secrets);
}

void SqliteMetadataBackend::saveRecentMediaItem(const MediaItem &item)
{
    auto statement = _db.prepare(upsertSql("recent_media", mediaColumns, "last_opened_at", true));
    bindMediaItem(statement, item.id, item, _secrets);
    statement.bind(":last_opened_at", now());
    statement.execute();
}

void SqliteMetadataBackend::clearRecentMediaItems(const std::optional<QString> &mediaType)
{
    if (!mediaType) {
        _db.exec(QStringLiteral("DELETE FROM recent_media"));
        return;
    }
    // Compared with the stored text, so the type has to be spelled as mediaItemTypeName writes it;
    // any other spelling deletes nothing.
    runDelete("DELETE FROM recent_media WHERE media_type = :media_type", ":media_type", *mediaType);
}

// --- Playback progress -------------------------------------------------------------------------------

std::optional<PlaybackProgress> SqliteMetadataBackend::loadPlaybackProgress(const QString &mediaId)
{
    auto query = _db.prepare(QStringLiteral("SELECT %1 FROM playback_progress WHERE media_id = :media_id")
                                 .arg(QLatin1String(progressColumns)));
    query.bind(":media_id", mediaId);
    if (!query.step())
        return std::nullopt;
    return readProgress(query);
}

QHash<QString, PlaybackProgress> SqliteMetadataBackend::loadPlaybackProgressBatch(const QStringList &mediaIds)
{
    QHash<QString, PlaybackProgress> result;
    const QStringList ids = distinct(mediaIds);
    // Chunked: one statement may bind only so many values.
    for (qsizetype start = 0; start < ids.size(); start += progressChunkSize) {
        // The last chunk takes what is left: with a chunk size of 500, 1,200 ids would be asked
        // for in 500, 500 and 200. An empty list runs no statement at all.
        const qsizetype count = std::min<qsizetype>(progressChunkSize, ids.size() - start);
        auto query = _db.prepare(QStringLiteral("SELECT %1 FROM playback_progress WHERE media_id IN (%2)")
                                     .arg(QLatin1String(progressColumns),
                                          numberedList(count, QStringLiteral(":id%1"))));
        // The numbering starts at 0 again in every chunk, matching the placeholders just made,
        // while `start + i` walks through the whole list.
        for (qsizetype i = 0; i < count; ++i)
            query.bind(numberedName(":id", i).constData(), ids.at(start + i));
        while (query.step()) {
            PlaybackProgress progress = readProgress(query);
            // Ids without saved progress give no row, so they are missing from the result rather
            // than present with zeros.
            result.insert(progress.mediaId, std::move(progress));
        }
    }
    return result;
}

QHash<QString, PlaybackProgress> SqliteMetadataBackend::loadSavedPlaybackProgress()
{
    QHash<QString, PlaybackProgress> result;
    auto query = _db.prepare(QStringLiteral("SELECT %1 FROM playback_progress").arg(QLatin1String(progressColumns)));
    while (query.step()) {
        PlaybackProgress progress = readProgress(query);
        result.insert(progress.mediaId, std::move(progress));
    }
    return result;
}

QHash<QString, PlaybackProgress> SqliteMetadataBackend::loadLatestEpisodeProgressBatch(const QStringList &seriesIds)
{
    QHash<QString, PlaybackProgress> result;
    const QStringList ids = distinct(seriesIds);
    // Each id binds three values here, against one in loadPlaybackProgressBatch, which is why this
    // loop has a chunk size of its own.
    for (qsizetype start = 0; start < ids.size(); start += episodeChunkSize) {
        const qsizetype count = std::min<qsizetype>(episodeChunkSize, ids.size() - start);
        // Each series id comes with the range ["episode_<id>_", "episode_<id>`"): the grave accent is the
        // character after "_", so the range holds exactly the ids that begin with the prefix.
        auto query = _db.prepare(
            QStringLiteral("WITH requested(series_id, low, high) AS (VALUES %1) "
                           "SELECT r.series_id, p.media_id, p.position_ms, p.duration_ms, p.is_completed, p.updated_at "
                           "FROM requested r JOIN playback_progress p ON p.media_id = ("
                           "SELECT media_id FROM playback_progress WHERE media_id >= r.low AND media_id < r.high "
                           "ORDER BY updated_at DESC, media_id DESC LIMIT 1)")
                .arg(numberedList(count, QStringLiteral("(:series%1,:low%1,:high%1)"))));
        // For the series "42" the range runs from "episode_42_" up to but not including
        // "episode_42`". "episode_42_7" lies inside it; "episode_421_1" does not, as "1" sorts
        // before "_" and puts it below the lower end.
        for (qsizetype i = 0; i < count; ++i) {
            const QString &id = ids.at(start + i);
            query.bind(numberedName(":series", i).constData(), id)
                .bind(numberedName(":low", i).constData(), QStringLiteral("episode_") + id + QLatin1Char('_'))
                .bind(numberedName(":high", i).constData(), QStringLiteral("episode_") + id + QLatin1Char('`'));
        }
        // Column 0 is the series id and becomes the key, while the progress read from column 1 on
        // keeps the episode's own media id. A series without any saved episode finds nothing to
        // join and is missing from the result.
        while (query.step())
            result.insert(requiredText(query, 0), readProgress(query, 1));
    }
    return result;
}

std::optional<PlaybackProgress> SqliteMetadataBackend::loadLatestEpisodeProgress(const QString &seriesId)
{
    // Goes through the batch with a list of one, so both ways pick the latest episode by the same
    // rule: the newest time, then the greater media id.
    const auto batch = loadLatestEpisodeProgressBatch({seriesId});
    const auto found = batch.constFind(seriesId);
    if (found == batch.cend())
        return std::nullopt;
    return *found;
}

void SqliteMetadataBackend::savePlaybackProgress(const PlaybackProgress &progress)
{
    // Stored with the time the progress brings along, not with now(). Nothing compares it with the
    // stored time, so the last call wins even when it carries an older one.
    auto statement = _db.prepare(QStringLiteral(
        "INSERT INTO playback_progress (media_id, position_ms, duration_ms, is_completed, updated_at) "
        "VALUES (:media_id, :position_ms, :duration_ms, :is_completed, :updated_at) ON CONFLICT(media_id) DO UPDATE "
        "SET position_ms = excluded.position_ms, "
        "duration_ms = excluded.duration_ms, is_completed = excluded.is_completed, updated_at = excluded.updated_at"));
    statement.bind(":media_id", progress.mediaId)
        .bind(":position_ms", progress.positionMs)
        .bind(":duration_ms", progress.durationMs)
        .bind(":is_completed", progress.isCompleted ? 1 : 0)
        .bind(":updated_at", formatMetadataTimestamp(progress.updatedAt));
    statement.execute();
}

void SqliteMetadataBackend::clearPlaybackProgress(const QString &mediaId)
{
    runDelete("DELETE FROM playback_progress WHERE media_id = :media_id", ":media_id", mediaId);
}

} // namespace kestro
