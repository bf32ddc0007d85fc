#pragma once

#include "features/library/domain/media_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

struct MediaEpisode {
    QString id{};
    QString title{};
    std::optional<QString> duration{}; // a display text
    std::optional<QString> rating{};
    std::optional<QString> plot{};
    std::optional<QString> artwork{}; // an address
    std::optional<int> season{};
    std::optional<int> episode{};
    std::optional<QString> url{}; // the stream address
};

struct MediaSeason {
    QString name{}; // e.g. "Season 2"
    QList<MediaEpisode> episodes{};
};

// Details of one title: the catalog item merged with what the details request added.
struct MediaDetails {
    MediaItem item{};
    std::optional<QString> genre{};
    std::optional<QString> director{};
    std::optional<QString> duration{};
    std::optional<QString> releaseDate{};
    QList<MediaSeason> seasons{}; // empty for movies
};

// The episodes that can be played, in season and episode order, each with its season and episode
// number filled in: its own numbers, else the first digits of the season's name (else the season's
// position) and the episode's position within its season. Episodes without an address are skipped
// but still count for the positions of those after them.
QList<MediaEpisode> playableEpisodeQueue(const QList<MediaSeason> &seasons);

// The first run of digits in a season's name ("Season 2" gives 2), or none.
std::optional<int> seasonNumberOf(const QString &name);

} // namespace kestro
