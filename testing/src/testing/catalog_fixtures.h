/*
 * Builds filled-in Channel and MediaItem values whose titles and addresses are derived from the
 * id, so distinct ids give distinct records and a test can predict their fields.
 */
#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"

// Small channels and titles for store and repository tests.
namespace kestro::testing {

inline Channel testChannel(const QString &id, const QString &group = QStringLiteral("News"),
                           std::optional<int> sortOrder = 1)
{
    // For the id a this gives orig.a, origa and Channel a, with a stream path ending in live/a.ts.
    return Channel(id, QStringLiteral("orig.") + id, QStringLiteral("orig") + id, QStringLiteral("Channel ") + id,
                   QStringLiteral("http://tv.example/live/") + id + QStringLiteral(".ts"), group,
                   QStringLiteral("http://img.example/") + id + QStringLiteral(".png"), sortOrder, std::nullopt);
}

inline MediaItem testMedia(const QString &id, MediaItemType type = MediaItemType::movie,
                           const QString &category = QStringLiteral("Drama"))
{
    MediaItem item;
    item.id = id;
    item.sourceId = QStringLiteral("src-") + id;
    item.type = type;
    item.title = QStringLiteral("Title ") + id;
    item.category = category;
    item.playbackUrl = QStringLiteral("http://tv.example/movie/") + id + QStringLiteral(".mkv");
    item.posterUrl = QStringLiteral("http://img.example/p") + id + QStringLiteral(".jpg");
    item.year = QStringLiteral("2020");
    item.rating = QStringLiteral("7.50");
    // Digits are put in front of the id, so id 3 gives 553.
    item.tmdbId = QStringLiteral("55") + id;
    return item;
}

} // namespace kestro::testing
