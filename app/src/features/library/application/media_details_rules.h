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

// A saved position from this far on is offered for resuming.
inline constexpr std::int64_t resumeThresholdMs = 15000;

// The key a position is kept under: the item id for a movie, "episode_" + series id + "_" + episode id
// for an episode.
QString episodeProgressKey(const QString &seriesId, const QString &episodeId);

// At least the threshold in and not watched to the end.
bool isResumable(const std::optional<PlaybackProgress> &progress);

// "Resume 95:07": whole minutes (never wrapped into hours) and the seconds within the minute.
QString resumeLabel(const QString &resumeWord, std::int64_t positionMs);

// A season called exactly "Season " and digits, in the interface language ("Saison 3"); any other
// name as it is.
QString localizedSeasonName(QStringView languageCode, const QString &name);
// The first run of digits of a season name, or none.
std::optional<int> seasonNumber(const QString &name);
// The word for an episode in a language: "Épisode", "Episodio", "الحلقة", else "Episode".
QString episodeWord(QStringView languageCode);

// Where an episode stands: its season and its place in that season.
struct EpisodePosition {
    int season = 0;
    int episode = 0;
    friend bool operator==(const EpisodePosition &, const EpisodePosition &) = default;
};
// The first episode, in season and episode order, whose progress key is `key`.
std::optional<EpisodePosition> findEpisodeByKey(const QList<MediaSeason> &seasons, const QString &seriesId,
                                                const QString &key);

// The checkpoint's episode line: the localised season name, " · ", the episode word and the episode's
// own number, else its 1-based place in the season.
QString episodeLabel(QStringView languageCode, const MediaSeason &season, int episodeIndex);

// A trailer opens only from an http or https address with a host and without user information.
bool isTrailerAddressAllowed(const QString &address);

} // namespace kestro
