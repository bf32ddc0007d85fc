#pragma once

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

} // namespace kestro
