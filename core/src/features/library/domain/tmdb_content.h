#pragma once

#include "features/library/domain/media_item.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// One TMDB title as the maker's service describes it.
struct TmdbContent {
    qint64 id = 0; // the TMDB id
    MediaItemType type = MediaItemType::movie;
    QString title{};
    std::optional<QString> originalTitle{};
    std::optional<QString> year{};
    std::optional<double> rating{}; // as the reply gives it
    QStringList genres{};
    std::optional<QString> posterUrl{};
    std::optional<QString> backdropUrl{};

    // Throws FormatError when "id" or "rating" is not a number or "genres" is not a list.
    static TmdbContent fromJson(const QJsonObject &json);
};

// Reads each object element of a list through TmdbContent::fromJson; an absent value is the empty
// list, a value that is not a list throws FormatError.
QList<TmdbContent> tmdbContentList(const QJsonValue &value, const char *key);

} // namespace kestro
