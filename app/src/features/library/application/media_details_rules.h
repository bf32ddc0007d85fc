#pragma once

// The rules of a title's details page that do not depend on its views: progress keys, the resume
// threshold and label, season and episode names, the episode watched last, and which trailer
// addresses may be opened.

#include "core/database/playback_progress.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace kestro {

class AppLocalizations;

// A saved position from this far on is offered for resuming.
inline constexpr std::int64_t resumeThresholdMs = 15000;

// At least the threshold in and not watched to the end.
bool isResumable(const std::optional<PlaybackProgress> &progress);

// "Resume 95:07": whole minutes (never wrapped into hours) and the seconds within the minute.
QString resumeLabel(const QString &resumeWord, std::int64_t positionMs);

// The first run of digits of a season name, or none.
std::optional<int> seasonNumber(const QString &name);
// The word for an episode in a language: "Épisode", "Episodio", "الحلقة", else "Episode".
QString episodeWord(QStringView languageCode);

// The checkpoint's episode line: the localised season name, " · ", the episode word of the interface
// language and the episode's own number, else its 1-based place in the season.
QString episodeLabel(const AppLocalizations &texts, const MediaSeason &season, int episodeIndex);

// A trailer opens only from an http or https address with a host and without user information.
bool isTrailerAddressAllowed(const QString &address);

} // namespace kestro
