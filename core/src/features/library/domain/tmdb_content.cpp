/*
 * Builds title records from JSON objects through the shared json helpers. The list reader applies
 * the same parse to each object, so an exception from one of them ends the whole list and no
 * partial result is returned.
 */
#include "features/library/domain/tmdb_content.h"

#include "core/json/json_fields.h"
#include "ports/errors.h"

#include <QJsonArray>

namespace kestro {

TmdbContent TmdbContent::fromJson(const QJsonObject &json)
{
    TmdbContent content;
    content.id = json::truncatedInteger(json.value(QLatin1String("id")), 0, "id");
    // Only the exact text "tv" makes a series; an absent, differently cased or non-text type
    // becomes a movie.
    content.type = json.value(QLatin1String("type")) == QJsonValue(QStringLiteral("tv")) ? MediaItemType::series
                                                                                          : MediaItemType::movie;
    content.title = json::textOrEmpty(json.value(QLatin1String("title")));
    content.originalTitle = json::optionalText(json.value(QLatin1String("originalTitle")));
    content.year = json::optionalText(json.value(QLatin1String("year")));
    content.rating = json::optionalNumber(json.value(QLatin1String("rating")), "rating");
    const QJsonValue genres = json.value(QLatin1String("genres"));
    // An absent value leaves the genres empty, but a single text in place of the list is an error,
    // not a list of one.
    if (!json::isAbsent(genres)) {
        if (!genres.isArray())
            throw FormatError(QStringLiteral("Unexpected value under \"genres\": expected a list"));
        for (const QJsonValue &genre : genres.toArray()) {
            const QString name = json::textOrEmpty(genre);
            // Entries that read as empty text are dropped, so no blank genre gets in.
            if (!name.isEmpty())
                content.genres.append(name);
        }
    }
    content.posterUrl = json::optionalText(json.value(QLatin1String("posterUrl")));
    content.backdropUrl = json::optionalText(json.value(QLatin1String("backdropUrl")));
    return content;
}

QList<TmdbContent> tmdbContentList(const QJsonValue &value, const char *key)
{
    QList<TmdbContent> list;
    for (const QJsonObject &object : json::objectList(value, key))
        list.append(TmdbContent::fromJson(object));
    return list;
}

} // namespace kestro
