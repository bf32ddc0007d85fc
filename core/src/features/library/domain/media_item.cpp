/*
 * Converts item types to text and back; the reader must accept exactly the names the writer
 * produces.
 */
#include "features/library/domain/media_item.h"

namespace kestro {

QString mediaItemTypeName(MediaItemType type)
{
    return type == MediaItemType::series ? QStringLiteral("series") : QStringLiteral("movie");
}

QString mediaItemTypeText(MediaItemType type)
{
    return QStringLiteral("MediaItemType.") + mediaItemTypeName(type);
}

std::optional<MediaItemType> mediaItemTypeFromName(const QString &name)
{
    // The match is exact and case-sensitive: "Movie" and the prefixed "MediaItemType.movie" both
    // give none.
    if (name == QLatin1String("movie"))
        return MediaItemType::movie;
    if (name == QLatin1String("series"))
        return MediaItemType::series;
    return std::nullopt;
}

} // namespace kestro
