#pragma once

#include "core/database/playback_progress.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kestro {

class AppLocalizations;
class ProviderContainer;

// "episode_" + series id + "_" + episode id: where an episode's playback position is saved.
QString episodeProgressKey(const QString &seriesId, const MediaEpisode &episode);
// The progress keys of a season's episodes, in episode order.
QStringList seasonProgressKeys(const QString &seriesId, const MediaSeason &season);

// The position in the play queue of the first entry with the episode's id; -1 when it is not there
// (an episode without a playable address).
int episodeQueueIndex(const QList<MediaEpisode> &queue, const QString &episodeId);

// "Season 3" in the interface language ("Saison 3", "Temporada 3", ...); any other name unchanged.
QString localizedSeasonName(const AppLocalizations &texts, const QString &name);

// Where an episode sits: its season's index and its position in that season.
struct EpisodePosition {
    int season = 0;
    int episode = 0;
    friend bool operator==(const EpisodePosition &, const EpisodePosition &) = default;
};

// The first episode, walking the seasons and their episodes in order, whose progress key is `key`.
std::optional<EpisodePosition> findEpisodeByProgressKey(const QString &seriesId, const QList<MediaSeason> &seasons,
                                                        const QString &key);

// The episode the Resume button continues: the one of the series' latest progress, when that
// progress has a position above 0 ms and its episode is still listed.
std::optional<EpisodePosition> resumeTarget(const QString &seriesId, const QList<MediaSeason> &seasons,
                                            const std::optional<PlaybackProgress> &latest);

// The TMDB id used for playback: the item's own one when it is not blank, else the id of the TMDB
// details the service finds for it; none when there are none or the lookup fails.
QCoro::Task<std::optional<QString>> resolveTmdbId(ProviderContainer *container, MediaItem item);

// Starts episode `episodeIndex` of season `seasonIndex` on the window's playback controller, with
// the whole series as the play queue, then opens the full-screen player while `view` is still
// there. `episodeNumber` stands in when the episode has no number of its own.
QCoro::Task<void> playSeriesEpisode(QWidget *view, ProviderContainer *container, MediaItem series,
                                    QList<MediaSeason> seasons, int seasonIndex, int episodeIndex, int episodeNumber);

} // namespace kestro
