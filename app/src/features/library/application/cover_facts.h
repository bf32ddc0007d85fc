#pragma once

#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

class AppLocalizations;

// One fact chip of a title's cover: what it is (the tooltip) and its value.
struct CoverFact {
    QString label;
    QString value;
    bool release = false; // the release chip shows only the year of a full date
    friend bool operator==(const CoverFact &, const CoverFact &) = default;
};

// Release date (else the item's year), genre (else the item's category), runtime and the number of
// seasons, each only when present.
QList<CoverFact> coverFacts(const AppLocalizations &texts, const MediaItem &item, const std::optional<MediaDetails> &details);
// What a chip shows: a release chip the first 4 characters of a value longer than 7 (the year of a
// full date), any other its value.
QString coverChipText(const CoverFact &fact);

} // namespace kestro
