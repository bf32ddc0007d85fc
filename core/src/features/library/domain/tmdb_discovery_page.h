#pragma once

#include "features/library/domain/tmdb_content.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

struct TmdbGenre {
    qint64 id = 0;
    QString name{};

    friend bool operator==(const TmdbGenre &, const TmdbGenre &) = default;
};

// One page of a discovery list with the genres it offers (in reply order).
struct TmdbDiscoveryPage {
    QList<TmdbContent> items{};
    QList<TmdbGenre> genres{}; // genre id -> name; ids are unique
    qint64 page = 1;
    qint64 totalPages = 1;

    std::optional<QString> genreName(qint64 id) const;

    // Genre entries whose "id" is not a number are skipped; a later entry with the same id replaces
    // the earlier one's name in its place. Page and total pages are 1 when absent.
    static TmdbDiscoveryPage fromJson(const QJsonObject &json);
};

} // namespace kestro
