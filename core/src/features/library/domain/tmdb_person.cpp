/*
 * Builds a cast member from a JSON object; the name falls back to empty text, while character and
 * profile address are optional and can stay unset.
 */
#include "features/library/domain/tmdb_person.h"

#include "core/json/json_fields.h"

namespace kestro {

TmdbPerson TmdbPerson::fromJson(const QJsonObject &json)
{
    TmdbPerson person;
    person.id = json::truncatedInteger(json.value(QLatin1String("id")), 0, "id");
    person.name = json::textOrEmpty(json.value(QLatin1String("name")));
    person.character = json::optionalText(json.value(QLatin1String("character")));
    person.profileUrl = json::optionalText(json.value(QLatin1String("profileUrl")));
    return person;
}

} // namespace kestro
