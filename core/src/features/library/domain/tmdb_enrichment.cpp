/*
 * Assembles the data of one title, handing nested objects to the content and person parsers. Their
 * exceptions pass through, so one bad entry discards the whole result.
 */
#include "features/library/domain/tmdb_enrichment.h"

#include "core/json/json_fields.h"

namespace kestro {

TmdbEnrichment TmdbEnrichment::fromJson(const QJsonObject &json)
{
    TmdbEnrichment enrichment;
    // Only a JSON true counts; the number 1 and the text "true" leave it unmatched.
    enrichment.matched = json.value(QLatin1String("matched")) == QJsonValue(true);
    const QJsonValue details = json.value(QLatin1String("details"));
    // Details of another kind are skipped without an error, unlike the lists below.
    if (details.isObject())
        enrichment.details = TmdbContent::fromJson(details.toObject());
    for (const QJsonObject &object : json::objectList(json.value(QLatin1String("cast")), "cast"))
        enrichment.cast.append(TmdbPerson::fromJson(object));
    enrichment.recommendations = tmdbContentList(json.value(QLatin1String("recommendations")), "recommendations");
    enrichment.similar = tmdbContentList(json.value(QLatin1String("similar")), "similar");
    enrichment.leadActorContent = tmdbContentList(json.value(QLatin1String("leadActorContent")), "leadActorContent");
    enrichment.trailerUrl = json::optionalText(json.value(QLatin1String("trailerUrl")));
    return enrichment;
}

} // namespace kestro
