#pragma once

#include "features/library/domain/tmdb_content.h"
#include "features/library/domain/tmdb_person.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace kestro {

// The TMDB data of one catalog title: details, cast, related titles and trailer.
struct TmdbEnrichment {
    bool matched = false;
    std::optional<TmdbContent> details{};
    QList<TmdbPerson> cast{};
    QList<TmdbContent> recommendations{};
    QList<TmdbContent> similar{};
    QList<TmdbContent> leadActorContent{};
    std::optional<QString> trailerUrl{};

    // An empty object gives an unmatched enrichment with empty lists. Throws FormatError when a list
    // or number is of the wrong kind.
    static TmdbEnrichment fromJson(const QJsonObject &json);
};

} // namespace kestro
