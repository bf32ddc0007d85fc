/*
 * Reads one page of discovery results with its genres and looks up genre names by id. Parsing
 * keeps the ids unique, which lets the lookup stop at the first match.
 */
#include "features/library/domain/tmdb_discovery_page.h"

#include "core/json/json_fields.h"

namespace kestro {

std::optional<QString> TmdbDiscoveryPage::genreName(qint64 id) const
{
    for (const TmdbGenre &genre : genres) {
        if (genre.id == id)
            return genre.name;
    }
    return std::nullopt;
}

TmdbDiscoveryPage TmdbDiscoveryPage::fromJson(const QJsonObject &json)
{
    TmdbDiscoveryPage page;
    page.items = tmdbContentList(json.value(QLatin1String("items")), "items");
    for (const QJsonObject &object : json::objectList(json.value(QLatin1String("genres")), "genres")) {
        const QJsonValue id = object.value(QLatin1String("id"));
        // Checked before the conversion, which throws on a text id and would lose the whole page
        // for one bad genre.
        if (!id.isDouble())
            continue;
        TmdbGenre genre{json::truncatedInteger(id, 0, "id"), json::textOrEmpty(object.value(QLatin1String("name")))};
        // For ids 28, 12, 28 the last entry only renames the first, and the order stays 28, 12.
        auto existing = std::find_if(page.genres.begin(), page.genres.end(),
                                     [&](const TmdbGenre &known) { return known.id == genre.id; });
        if (existing != page.genres.end())
            existing->name = genre.name;
        else
            page.genres.append(std::move(genre));
    }
    page.page = json::truncatedInteger(json.value(QLatin1String("page")), 1, "page");
    page.totalPages = json::truncatedInteger(json.value(QLatin1String("totalPages")), 1, "totalPages");
    return page;
}

} // namespace kestro
