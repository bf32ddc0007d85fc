/*
 * Turns playback state into CBOR maps for the floating player and back. floatingPayload() writes
 * the source, position, volume and tracks on top of the episode session from
 * encodeEpisodeSession(); isPlayableFloatingPayload() tells whether such a map has what playing
 * needs, and decodeEpisodeSession() puts the series and queue back into a state. For the return,
 * floatingReturnArguments() carries position, playing and episode index, and returningEpisode()
 * makes a source from that index. Optional fields travel as null, which the payload readers turn
 * back into an empty optional.
 */
#include "features/player/application/floating_session.h"

#include <QCborArray>

#include <cmath>

namespace kestro {

namespace {

// Writes an explicit null rather than leaving the key out, so the map keeps the same keys whether
// or not the value is set.
QCborValue textOrNull(const std::optional<QString> &value)
{
    return value ? QCborValue(*value) : QCborValue(QCborValue::Null);
}

QCborValue integerOrNull(const std::optional<int> &value)
{
    return value ? QCborValue(qint64(*value)) : QCborValue(QCborValue::Null);
}

std::optional<int> payloadInt(const QCborMap &map, const QString &key)
{
    const std::optional<qint64> value = payloadInteger(map, key);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

} // namespace

std::optional<QString> payloadText(const QCborMap &map, const QString &key)
{
    const QCborValue value = map.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<qint64> payloadInteger(const QCborMap &map, const QString &key)
{
    const QCborValue value = map.value(key);
    if (value.isInteger())
        return value.toInteger();
    // Accepts numbers that arrive as doubles: 2.6 becomes 3. Infinity and NaN are kept out because
    // rounding them to an integer has no defined result.
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return qint64(std::llround(value.toDouble()));
    return std::nullopt;
}

QCborMap encodeEpisodeSession(const PlaybackViewState &state)
{
    QCborMap map;
    map.insert(QStringLiteral("episodeIndex"), integerOrNull(state.activeEpisodeIndex));
    // Without a series the key is left out, and decodeEpisodeSession() looks for just that key.
    if (state.seriesItem) {
        const MediaItem &series = *state.seriesItem;
        QCborMap item;
        item.insert(QStringLiteral("id"), series.id);
        item.insert(QStringLiteral("sourceId"), series.sourceId);
        item.insert(QStringLiteral("title"), series.title);
        item.insert(QStringLiteral("category"), series.category);
        item.insert(QStringLiteral("tmdbId"), textOrNull(series.tmdbId));
        map.insert(QStringLiteral("series"), item);
    }
    QCborArray episodes;
    for (const MediaEpisode &episode : state.episodeQueue) {
        QCborMap entry;
        entry.insert(QStringLiteral("id"), episode.id);
        entry.insert(QStringLiteral("title"), episode.title);
        entry.insert(QStringLiteral("url"), textOrNull(episode.url));
        entry.insert(QStringLiteral("season"), integerOrNull(episode.season));
        entry.insert(QStringLiteral("episode"), integerOrNull(episode.episode));
        episodes.append(entry);
    }
    map.insert(QStringLiteral("episodes"), episodes);
    return map;
}

PlaybackViewStatePtr decodeEpisodeSession(const PlaybackViewStatePtr &state, const QCborMap &payload)
{
    const QCborValue seriesValue = payload.value(QStringLiteral("series"));
    // Returns the very same state pointer, so a queue and index in the payload are ignored too.
    if (!seriesValue.isMap())
        return state;
    const QCborMap seriesMap = seriesValue.toMap();
    MediaItem series;
    series.type = MediaItemType::series;
    series.id = payloadText(seriesMap, QStringLiteral("id")).value_or(QString());
    series.sourceId = payloadText(seriesMap, QStringLiteral("sourceId")).value_or(QString());
    series.title = payloadText(seriesMap, QStringLiteral("title")).value_or(QString());
    series.category = payloadText(seriesMap, QStringLiteral("category")).value_or(QString());
    series.tmdbId = payloadText(seriesMap, QStringLiteral("tmdbId"));

    QList<MediaEpisode> queue;
    const QCborArray episodes = payload.value(QStringLiteral("episodes")).toArray();
    for (const QCborValue &value : episodes) {
        // An entry that is not a map reads as an empty map and still adds an episode with empty id
        // and title, so the indexes of the later entries keep matching episodeIndex.
        const QCborMap entry = value.toMap();
        MediaEpisode episode;
        episode.id = payloadText(entry, QStringLiteral("id")).value_or(QString());
        episode.title = payloadText(entry, QStringLiteral("title")).value_or(QString());
        episode.url = payloadText(entry, QStringLiteral("url"));
        episode.season = payloadInt(entry, QStringLiteral("season"));
        episode.episode = payloadInt(entry, QStringLiteral("episode"));
        queue.append(episode);
    }
    PlaybackViewStateChange change;
    change.seriesItem = series;
    change.updateSeriesItem = true;
    change.episodeQueue = queue;
    change.updateEpisodeQueue = true;
    change.activeEpisodeIndex = payloadInt(payload, QStringLiteral("episodeIndex"));
    // The index may be empty, and an empty optional alone could not say whether to clear the old
    // index or keep it; the flag marks it as a change.
    change.updateActiveEpisodeIndex = true;
    return state->copyWith(change);
}

PlaybackViewStatePtr returningEpisode(const PlaybackViewStatePtr &state, const QCborValue &indexValue)
{
    // Only a CBOR integer counts here, unlike in payloadInteger(), so 2.0 leaves the state as it
    // is; so does the null that floatingReturnArguments() writes for no index.
    if (!indexValue.isInteger() || !state->source || !state->seriesItem)
        return state;
    const qint64 index = indexValue.toInteger();
    // For a queue of 10, indexes 0 to 9 pass; the check must come before at(), which requires a
    // valid index.
    if (index < 0 || index >= state->episodeQueue.size())
        return state;
    const MediaEpisode &episode = state->episodeQueue.at(index);
    const MediaItem &series = *state->seriesItem;
    const PlaybackSource &current = *state->source;
    auto source = std::make_shared<PlaybackSource>();
    // For a series with id 42 and an episode with id 7 this is episode_42_7.
    source->id = QStringLiteral("episode_") + series.id + QLatin1Char('_') + episode.id;
    source->kind = PlaybackSourceKind::episode;
    source->url = episode.url.value_or(QString());
    source->title = episode.title;
    // The session map carries no headers or artwork per episode, so these are taken over from the
    // source that was current.
    source->headers = current.headers;
    source->posterUrl = current.posterUrl;
    source->backdropUrl = current.backdropUrl;
    source->tmdbId = current.tmdbId;
    source->subtitle = series.title;
    source->parentMediaId = series.id;
    source->seasonNumber = episode.season ? episode.season : current.seasonNumber;
    // Without a number of its own the episode counts by its place in the queue: index 2 becomes
    // episode 3.
    source->episodeNumber = episode.episode ? episode.episode : std::optional<int>(int(index) + 1);
    PlaybackViewStateChange change;
    change.source = source;
    change.updateSource = true;
    change.activeEpisodeIndex = int(index);
    change.updateActiveEpisodeIndex = true;
    return state->copyWith(change);
}

QCborMap floatingPayload(const PlaybackViewState &state, const QString &localeCode)
{
    QCborMap map = encodeEpisodeSession(state);
    // Without a source none of the keys below are written, url, id, kind and title among them, so
    // isPlayableFloatingPayload() refuses the map.
    if (const PlaybackSourcePtr &source = state.source) {
        map.insert(QStringLiteral("id"), source->id);
        map.insert(QStringLiteral("kind"), playbackSourceKindName(source->kind));
        map.insert(QStringLiteral("url"), source->url);
        map.insert(QStringLiteral("title"), source->title);
        map.insert(QStringLiteral("subtitle"), textOrNull(source->subtitle));
        QCborMap headers;
        for (auto it = source->headers.cbegin(); it != source->headers.cend(); ++it)
            headers.insert(it.key(), it.value());
        map.insert(QStringLiteral("headers"), headers);
        map.insert(QStringLiteral("parentMediaId"), textOrNull(source->parentMediaId));
        map.insert(QStringLiteral("tmdbId"), textOrNull(source->tmdbId));
        map.insert(QStringLiteral("seasonNumber"), integerOrNull(source->seasonNumber));
        map.insert(QStringLiteral("episodeNumber"), integerOrNull(source->episodeNumber));
    }
    // Microseconds become whole milliseconds, the rest cut off: 90500700 is sent as 90500.
    map.insert(QStringLiteral("position"), qint64(state.position.count() / 1000));
    map.insert(QStringLiteral("volume"), state.volume);
    map.insert(QStringLiteral("playing"), state.isPlaying);
    map.insert(QStringLiteral("locale"), localeCode);
    map.insert(QStringLiteral("audio"),
               state.selectedAudioTrack ? QCborValue(state.selectedAudioTrack->id) : QCborValue(QCborValue::Null));
    // The three subtitle keys are set together: either they describe one track or they are null.
    if (state.selectedSubtitleTrack) {
        map.insert(QStringLiteral("subtitleTrack"), state.selectedSubtitleTrack->id);
        map.insert(QStringLiteral("subtitleUri"), state.selectedSubtitleTrack->uri);
        map.insert(QStringLiteral("subtitleData"), state.selectedSubtitleTrack->data);
    } else {
        map.insert(QStringLiteral("subtitleTrack"), QCborValue(QCborValue::Null));
        map.insert(QStringLiteral("subtitleUri"), QCborValue(QCborValue::Null));
        map.insert(QStringLiteral("subtitleData"), QCborValue(QCborValue::Null));
    }
    return map;
}

QCborMap floatingReturnArguments(std::chrono::microseconds position, bool playing, std::optional<int> episodeIndex)
{
    QCborMap map;
    map.insert(QStringLiteral("position"), qint64(position.count() / 1000));
    map.insert(QStringLiteral("playing"), playing);
    map.insert(QStringLiteral("episodeIndex"), integerOrNull(episodeIndex));
    return map;
}

// Looks at types and at the kind's name, not at other values: an empty title passes, a null volume
// does not.
bool isPlayableFloatingPayload(const QCborMap &payload)
{
    for (const char *key : {"url", "title", "id", "kind"}) {
        if (!payload.value(QLatin1String(key)).isString())
            return false;
    }
    for (const char *key : {"position", "volume"}) {
        const QCborValue value = payload.value(QLatin1String(key));
        if (!value.isInteger() && !value.isDouble())
            return false;
    }
    // The headers map may be empty but must be there, as floatingPayload() writes it even for a
    // source without headers; a kind name that is not known is refused.
    return payload.value(QStringLiteral("headers")).isMap()
        && playbackSourceKindFromName(payload.value(QStringLiteral("kind")).toString()).has_value();
}

} // namespace kestro
