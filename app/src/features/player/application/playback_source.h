#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace kestro {

// What a source is; the names cross window boundaries as text.
enum class PlaybackSourceKind { live, movie, episode, catchup };

QString playbackSourceKindName(PlaybackSourceKind kind);
std::optional<PlaybackSourceKind> playbackSourceKindFromName(const QString &name);

// How the picture fills the surface, in cycling order.
enum class PlaybackDisplayMode { ratio16x9, stretch, cover };

PlaybackDisplayMode nextDisplayMode(PlaybackDisplayMode mode);

using PlaybackHeaders = QMap<QString, QString>;

// What is being played. Sources are shared as immutable objects and compared by identity: two sources
// with equal fields are different sources.
struct PlaybackSource {
    QString id; // the key under which progress is saved
    PlaybackSourceKind kind = PlaybackSourceKind::live;
    QString url;
    QString title;
    PlaybackHeaders headers;
    std::optional<QString> subtitle;
    std::optional<QString> parentMediaId;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl; // a live channel's logo
    std::optional<QString> tmdbId;
    std::optional<int> seasonNumber;
    std::optional<int> episodeNumber;
};

using PlaybackSourcePtr = std::shared_ptr<const PlaybackSource>;

// One audio track as the engine reports it; "auto" and "no" are the engine's pseudo-tracks.
struct PlaybackAudioTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec{}; // as the engine names it ("aac", "opus", ...)

    // Two tracks are the same track when their ids are equal.
    friend bool operator==(const PlaybackAudioTrack &a, const PlaybackAudioTrack &b) { return a.id == b.id; }
};

// One subtitle track. With `uri` the id is the address or path of an external subtitle file; with `data`
// the id is the subtitle text itself.
struct PlaybackSubtitleTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    bool uri = false;
    bool data = false;

    friend bool operator==(const PlaybackSubtitleTrack &a, const PlaybackSubtitleTrack &b) { return a.id == b.id; }
};

// Track lists are the same when they have the same ids in the same order; titles and languages do not count.
template <typename Track>
bool sameTrackIds(const QList<Track> &a, const QList<Track> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

} // namespace kestro
