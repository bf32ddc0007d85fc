/*
 * Builds the facts shown on a title's cover and shortens them for display. Details take precedence
 * field by field, with the item's own year and category filling in for a blank release date or
 * genre. Runtime and seasons come from the details alone.
 */
#include "features/library/application/cover_facts.h"

#include "l10n/app_localizations.h"

namespace kestro {

namespace {

std::optional<QString> present(const std::optional<QString> &text)
{
    // Whitespace alone counts as absent, but a text that passes is returned untrimmed.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QList<CoverFact> coverFacts(const AppLocalizations &texts, const MediaItem &item, const std::optional<MediaDetails> &details)
{
    // This always holds a string, possibly empty, so the emptiness test below decides whether the
    // chip appears. Blank details with a year of "1999" give "1999".
    const std::optional<QString> release = details ? present(details->releaseDate).value_or(item.year.value_or(QString()))
                                                    : item.year.value_or(QString());
    const QString genre = details ? present(details->genre).value_or(item.category) : item.category;
    QList<CoverFact> facts;
    if (release && !release->isEmpty())
        facts.push_back({texts.text(AppText::releaseDate), *release, true});
    if (!genre.isEmpty())
        facts.push_back({texts.text(AppText::genre), genre});
    if (details && present(details->duration))
        facts.push_back({texts.text(AppText::runtime), *details->duration});
    if (details && !details->seasons.isEmpty())
        facts.push_back({texts.text(AppText::seasons), QString::number(details->seasons.size())});
    return facts;
}

QString coverChipText(const CoverFact &fact)
{
    // "2014-11-05" has 10 characters and becomes "2014", while "2014-11" has exactly 7 and stays
    // whole.
    return fact.release && fact.value.size() > 7 ? fact.value.left(4) : fact.value;
}

} // namespace kestro
