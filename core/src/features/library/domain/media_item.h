#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace kestro {

enum class MediaItemType { movie, series };

// "movie" or "series": the form ids, cache keys, database columns and service requests use.
QString mediaItemTypeName(MediaItemType type);
// "MediaItemType.movie" / "MediaItemType.series".
QString mediaItemTypeText(MediaItemType type);
// Reads a value name back; none for any other text.
std::optional<MediaItemType> mediaItemTypeFromName(const QString &name);

// One movie or series of a playlist's catalog.
struct MediaItem {
    QString id{};       // identity within the playlist
    QString sourceId{}; // the provider's id of the title
    MediaItemType type = MediaItemType::movie;
    QString title{};
    QString category{};
    std::optional<QString> playbackUrl{};
    std::optional<QString> posterUrl{};
    std::optional<QString> backdropUrl{};
    std::optional<QString> year{};
    std::optional<QString> rating{}; // ten-point scale, two decimals (see ratingOnTen)
    std::optional<QString> plot{};
    std::optional<QString> tmdbId{};

    // Identity only: a refreshed copy with new artwork or texts equals the old one.
    friend bool operator==(const MediaItem &a, const MediaItem &b)
    {
        return a.id == b.id && a.type == b.type && a.sourceId == b.sourceId;
    }
};

inline size_t qHash(const MediaItem &item, size_t seed = 0) noexcept
{
    return qHashMulti(seed, item.id, static_cast<int>(item.type), item.sourceId);
}

} // namespace kestro

template <>
struct std::hash<kestro::MediaItem> {
    size_t operator()(const kestro::MediaItem &item) const noexcept { return kestro::qHash(item); }
};
