/*
 * Decodes a provider's details answer and merges it field by field with the item the caller
 * already holds. The body is parsed, unwrapped once if it is itself a JSON string, checked for a
 * rejected login and for a usable shape, and only then read. Movies get their address from
 * moviePlaybackUrl; seasonsOf walks the "episodes" member and hands each entry to episodeOf. The
 * decoded value and the text it came from travel together, because the order of the seasons is
 * read from the text. Nothing is kept between calls.
 */
#include "features/playlists/data/xtream_details_parser.h"

#include "core/json/json_fields.h"
#include "core/json/json_object_array_reader.h"
#include "core/network/json_value.h"
#include "features/library/domain/artwork_url.h"
#include "features/library/domain/rating.h"
#include "features/player/domain/stream_address_policy.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "ports/errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <initializer_list>

namespace kestro {

namespace {

using Texts = std::initializer_list<std::optional<QString>>;

// The first text that, trimmed, is neither empty nor "[]".
std::optional<QString> firstNonEmpty(Texts texts)
{
    // The order at the call is the order of preference, and the trimmed form is returned: {" ",
    // "[]", " Drama "} gives "Drama".
    for (const auto &text : texts) {
        if (!text)
            continue;
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty() && trimmed != u"[]")
            return trimmed;
    }
    return std::nullopt;
}

// A text field: a boolean there (a panel's "plot": false) is no text, as null is not.
QString textOf(const QJsonObject &object, const char *key) { return json::textFieldOrEmpty(object.value(QLatin1String(key))); }

bool has(const QJsonObject &object, const char *key) { return !json::isAbsent(object.value(QLatin1String(key))); }

// The value of the first key present in the object; undefined when none is.
QJsonValue firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // Presence decides, not usable text: a key that counts as present wins even if its value later
    // yields no text. firstNonEmpty is the one that skips blanks.
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!json::isAbsent(value))
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// `key` of the first object that has it; undefined when none does.
QJsonValue eitherOf(const QJsonObject &first, const QJsonObject &second, const char *key)
{
    const QJsonValue value = first.value(QLatin1String(key));
    return json::isAbsent(value) ? second.value(QLatin1String(key)) : value;
}

// Goes through the text form, so a number and a text such as " 3 " read alike. Text that is no
// whole number, or one outside the range of int, gives none.
std::optional<int> integerOf(const QJsonValue &value)
{
    const auto text = json::textForm(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int number = text->trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// The first value that is a stream address the player may open, as an address text.
std::optional<QString> firstDirectStreamUrl(std::initializer_list<QJsonValue> values)
{
    // Earlier values win; one that fails a check is passed over, so a bad first entry does not
    // hide a good later one.
    for (const QJsonValue &value : values) {
        const QString text = json::textOrEmpty(value).trimmed();
        if (text.isEmpty())
            continue;
        const QUrl url(text);
        // Scheme and host are both required, so a relative "/movie/1.mp4" is skipped and a caller
        // can still build an address from the id.
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || !isPermittedStreamAddress(text))
            continue;
        return url.toString(QUrl::FullyEncoded);
    }
    return std::nullopt;
}

// Lets an optional text stand in the same list as raw JSON values; none becomes undefined.
QJsonValue jsonText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Undefined);
}

// A ready address is preferred, the item's own first, then those in `info`, then those in
// `movieData`. Only when none is accepted is one built from the stream id and extension.
std::optional<QString> moviePlaybackUrl(const XtreamCredentials &credentials, const MediaItem &item,
                                        const QJsonObject &info, const QJsonObject &movieData)
{
    const auto v = [](const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)); };
    if (auto direct = firstDirectStreamUrl({jsonText(item.playbackUrl), v(info, "direct_source"), v(info, "stream_url"),
                                            v(info, "movie_url"), v(info, "url"), v(movieData, "direct_source"),
                                            v(movieData, "stream_url"), v(movieData, "movie_url"), v(movieData, "url"),
                                            v(movieData, "stream_source")}))
        return direct;
    // The item's own id is used only when "stream_id" is absent; a present one that gives empty
    // text ends without an address.
    const QString streamId = has(movieData, "stream_id") ? textOf(movieData, "stream_id") : item.sourceId;
    if (streamId.isEmpty())
        return std::nullopt;
    // The closing "mp4" guarantees a result, which the dereference relies on; keep a non-blank
    // literal last.
    const QString extension = *firstNonEmpty({textOf(info, "container_extension"), textOf(movieData, "container_extension"),
                                              QStringLiteral("mp4")});
    return credentials.movieUrl(streamId, extension);
}

// Fields may sit on the episode itself or in its nested "info", and which place is asked first
// differs by field. An "info" that is no object counts as empty, so the episode's own fields still
// serve.
MediaEpisode episodeOf(const XtreamCredentials &credentials, const QString &seasonKey, const QJsonObject &element)
{
    const QJsonValue infoValue = element.value(QLatin1String("info"));
    const QJsonObject info = infoValue.isObject() ? infoValue.toObject() : QJsonObject();
    const auto v = [](const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)); };

    MediaEpisode episode;
    const QString rawId = json::textOrEmpty(firstPresent(element, {"id", "episode_id", "stream_id", "episode_num"})).trimmed();
    const QJsonValue title = eitherOf(element, info, "title");
    const std::optional<QString> titleText = json::textField(title);
    // The made-up id only names the episode: season "2" with title "Pilot" gives
    // "episode_2_Pilot". rawId stays empty, so no address is built from it below.
    episode.id = !rawId.isEmpty() ? rawId : QStringLiteral("episode_") + seasonKey + u'_' + titleText.value_or(QStringLiteral("unknown"));
    episode.title = titleText.value_or(QStringLiteral("Episode"));
    // A duration text wins over the seconds; with none, "duration_secs" of 90 gives "01:30".
    episode.duration = firstNonEmpty({textOf(info, "duration"),
                                      xtreamEpisodeSecondsLabel(json::textForm(eitherOf(info, element, "duration_secs")))});
    episode.rating = ratingOnTen(eitherOf(info, element, "rating"), eitherOf(info, element, "rating_5based"));
    episode.plot = firstNonEmpty({textOf(info, "plot")});
    episode.artwork = firstNonEmpty({textOf(info, "movie_image"), textOf(info, "cover_big"), textOf(info, "cover"),
                                     textOf(element, "movie_image"), textOf(element, "cover_big"), textOf(element, "cover")});
    const QJsonValue season = element.value(QLatin1String("season"));
    // An absent "season" takes the key the episode was listed under, so key "2" gives 2 and a key
    // that is no number gives none. A present but unreadable "season" does not fall back to the
    // key.
    episode.season = integerOf(json::isAbsent(season) ? QJsonValue(seasonKey) : season);
    episode.episode = integerOf(element.value(QLatin1String("episode_num")));

    episode.url = firstDirectStreamUrl({v(element, "direct_source"), v(element, "stream_url"), v(element, "movie_url"),
                                        v(element, "url"), v(info, "direct_source"), v(info, "stream_url"),
                                        v(info, "movie_url"), v(info, "url")});
    // Reached only when no direct address was accepted, and it needs an id the provider sent.
    if (!episode.url && !rawId.isEmpty()) {
        const QString extension = *firstNonEmpty({textOf(info, "container_extension"),
                                                  textOf(element, "container_extension"), QStringLiteral("mp4")});
        episode.url = credentials.seriesEpisodeUrl(rawId, extension);
    }
    return episode;
}

// `text` must be the JSON that `answer` was decoded from. It supplies the order of the season
// keys; if that cannot be read, the object's own sorted order is used, in which "10" comes before
// "2".
QList<MediaSeason> seasonsOf(const XtreamCredentials &credentials, const QJsonObject &answer, const QByteArray &text)
{
    const QJsonValue episodes = answer.value(QLatin1String("episodes"));
    QJsonObject byKey;
    QStringList keys;
    if (episodes.isObject()) {
        byKey = episodes.toObject();
        // The provider's order of the seasons, which QJsonObject does not keep.
        keys = jsonMemberNamesInOrder(text, "episodes").value_or(byKey.keys());
    } else if (episodes.isArray()) {
        // Seasons numbered 0..n come as a list (what an object keyed 0, 1, ... becomes in some
        // panels' JSON): each keyed by its position.
        const QJsonArray list = episodes.toArray();
        // A list of two seasons gives the keys "0" and "1", hence "Season 0" and "Season 1".
        for (qsizetype i = 0; i < list.size(); ++i) {
            keys.append(QString::number(i));
            byKey.insert(keys.last(), list.at(i));
        }
    } else {
        return {};
    }
    QList<MediaSeason> seasons;
    for (const QString &key : keys) {
        const QJsonValue list = byKey.value(key);
        // A key whose value is no list yields no season, while an empty list yields a season
        // without episodes.
        if (!list.isArray())
            continue;
        MediaSeason season;
        season.name = QStringLiteral("Season ") + key;
        for (const QJsonValue &element : list.toArray()) {
            if (element.isObject())
                season.episodes.append(episodeOf(credentials, key, element.toObject()));
        }
        seasons.append(season);
    }
    return seasons;
}

} // namespace

std::optional<QString> xtreamEpisodeSecondsLabel(const std::optional<QString> &seconds)
{
    if (!seconds)
        return std::nullopt;
    bool ok = false;
    const qint64 value = seconds->trimmed().toLongLong(&ok);
    // Zero and below give none, so an unknown length shows as missing and not as "00:00".
    if (!ok || value <= 0)
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(value / 60, 2, 10, QLatin1Char('0')).arg(value % 60, 2, 10, QLatin1Char('0'));
}

MediaDetails parseXtreamDetails(const XtreamCredentials &credentials, const MediaItem &item, const QString &body)
{
    QByteArray text = body.trimmed().toUtf8();
    std::optional<QJsonValue> decoded = parseJsonValue(text);
    // Unwrapped once only. `text` is replaced along with `decoded`, since the login check and the
    // season order below both read it.
    if (decoded && decoded->isString()) {
        // A details object sent as an encoded JSON string.
        text = decoded->toString().trimmed().toUtf8();
        decoded = parseJsonValue(text);
    }
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid details JSON"));
    // Comes before the shape check, so a rejection is reported as such and not as a missing
    // details object.
    throwIfXtreamLoginRejected(text);
    const QJsonObject answer = decoded->toObject();
    // toObject() gives an empty object for any other kind of value, so the kind is tested here.
    // One of the three members is enough.
    if (!decoded->isObject() || !(has(answer, "info") || has(answer, "episodes") || has(answer, "movie_data")))
        throw FormatError(QStringLiteral("Missing details object"));

    const QJsonValue infoValue = answer.value(QLatin1String("info"));
    // Without an "info" object the fields are looked up on the answer itself.
    const QJsonObject info = infoValue.isObject() ? infoValue.toObject() : answer;
    const QJsonValue movieValue = answer.value(QLatin1String("movie_data"));
    const QJsonObject movieData = movieValue.isObject() ? movieValue.toObject() : QJsonObject();
    const auto v = [&info](const char *key) { return info.value(QLatin1String(key)); };

    MediaItem merged = item;
    merged.playbackUrl = item.type == MediaItemType::movie ? moviePlaybackUrl(credentials, item, info, movieData)
                                                           : item.playbackUrl;
    // What the item already has wins over the answer for artwork, year, plot and tmdbId; the
    // answer only fills gaps.
    merged.posterUrl = firstNonEmpty({artworkUrl(jsonText(item.posterUrl)), artworkUrl(v("movie_image")),
                                      artworkUrl(v("cover_big")), artworkUrl(v("cover"))});
    merged.backdropUrl = firstNonEmpty({artworkUrl(jsonText(item.backdropUrl)), artworkUrl(v("backdrop_path"))});
    // Movie info spells it "releasedate", series info "releaseDate".
    const std::optional<QString> released = firstNonEmpty({textOf(info, "releasedate"), textOf(info, "releaseDate")});
    // Only the part before the first '-' is kept: "2019-05-17" gives "2019".
    merged.year = firstNonEmpty({item.year, released ? std::optional<QString>(released->section(u'-', 0, 0)) : std::nullopt,
                                 textOf(info, "year")});
    // The other way round from its neighbours: the answer's rating replaces the item's, which
    // serves only when the answer has none.
    merged.rating = firstNonEmpty({ratingOnTen(v("rating"), v("rating_5based")), item.rating});
    merged.plot = firstNonEmpty({item.plot, textOf(info, "plot")});
    merged.tmdbId = firstNonEmpty({item.tmdbId, textOf(info, "tmdb"), textOf(info, "tmdb_id")});

    MediaDetails details;
    details.item = merged;
    details.genre = firstNonEmpty({textOf(info, "genre")});
    details.director = firstNonEmpty({textOf(info, "director")});
    details.duration = firstNonEmpty({textOf(info, "duration"), textOf(info, "episode_run_time")});
    details.releaseDate = released;
    details.seasons = seasonsOf(credentials, answer, text);
    return details;
}

} // namespace kestro
