/*
 * Finds episodes by progress key and starts their playback. Starting an episode checks the
 * indexes, clears the selected channel, records the series as recent, resolves a TMDB id, hands
 * the episode and its queue to the playback controller and finally opens the fullscreen player.
 * Each await may outlast the view or the container, so both are held through QPointer and tested
 * again before later use.
 */
#include "features/library/application/series_episodes.h"

#include "features/favorites/application/favorites_providers.h"
#include "features/player/application/player_providers.h"
#include "services/service_providers.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/player/presentation/player_screen.h"
#include "l10n/app_localizations.h"
#include "state/provider_container.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace kestro {

Q_LOGGING_CATEGORY(lcSeriesEpisodes, "kestro.library.episodes")

QString episodeProgressKey(const QString &seriesId, const MediaEpisode &episode)
{
    // Must produce the same text as the overload taking an episode id, because both are compared
    // with stored keys.
    return QStringLiteral("episode_") + seriesId + QLatin1Char('_') + episode.id;
}

QStringList seasonProgressKeys(const QString &seriesId, const MediaSeason &season)
{
    // The keys follow the episode order, so key i belongs to episode i.
    QStringList keys;
    keys.reserve(season.episodes.size());
    for (const MediaEpisode &episode : season.episodes)
        keys.push_back(episodeProgressKey(seriesId, episode));
    return keys;
}

int episodeQueueIndex(const QList<MediaEpisode> &queue, const QString &episodeId)
{
    for (int i = 0; i < queue.size(); ++i)
        if (queue[i].id == episodeId)
            return i;
    return -1;
}

QString localizedSeasonName(const AppLocalizations &texts, const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^Season ([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return name;
    // Only the digits are passed on: "Season 3" fills the translated text with "3", and the
    // translation decides where the number stands.
    return texts.text(AppText::seasonNumber, {{u"number", match.captured(1)}});
}

std::optional<EpisodePosition> findEpisodeByProgressKey(const QString &seriesId, const QList<MediaSeason> &seasons,
                                                        const QString &key)
{
    for (int s = 0; s < seasons.size(); ++s) {
        const QList<MediaEpisode> &episodes = seasons[s].episodes;
        // Seasons are searched in order and the first match wins if two episodes share an id.
        for (int e = 0; e < episodes.size(); ++e)
            if (episodeProgressKey(seriesId, episodes[e]) == key)
                return EpisodePosition{s, e};
    }
    return std::nullopt;
}

std::optional<EpisodePosition> resumeTarget(const QString &seriesId, const QList<MediaSeason> &seasons,
                                            const std::optional<PlaybackProgress> &latest)
{
    // Any position above zero counts here, so 1 ms is enough. The 15-second threshold of
    // isResumable is not applied.
    if (!latest || latest->positionMs <= 0)
        return std::nullopt;
    return findEpisodeByProgressKey(seriesId, seasons, latest->mediaId);
}

QCoro::Task<std::optional<QString>> resolveTmdbId(ProviderContainer *container, MediaItem item)
{
    // An id already on the item is used trimmed, and the repository is not consulted.
    if (item.tmdbId && !item.tmdbId->trimmed().isEmpty())
        co_return item.tmdbId->trimmed();
    const QPointer<ProviderContainer> guard(container);
    if (!guard)
        co_return std::nullopt;
    try {
        // The local shared_ptr keeps the repository alive while the load is suspended, even if the
        // container is destroyed meanwhile.
        const std::shared_ptr<TmdbEnrichmentRepository> repository = guard->read(tmdbEnrichmentRepositoryProvider);
        auto loading = repository->load(std::move(item));
        const TmdbEnrichment enrichment = co_await std::move(loading);
        if (enrichment.details)
            co_return QString::number(enrichment.details->id);
    } catch (const std::exception &error) {
        // A failed lookup is only logged and ends as no id, so playback can go on without one.
        qCInfo(lcSeriesEpisodes) << "no TMDB id for playback:" << error.what();
    } catch (...) {
    }
    co_return std::nullopt;
}

// The series and the seasons are taken by value because the coroutine may resume after the
// caller's own objects are gone.
QCoro::Task<void> playSeriesEpisode(QWidget *view, ProviderContainer *container, MediaItem series,
                                    QList<MediaSeason> seasons, int seasonIndex, int episodeIndex, int episodeNumber)
{
    const QPointer<QWidget> self(view);
    const QPointer<ProviderContainer> guard(container);
    try {
        // A missing container or an index out of range ends the call before any state is changed.
        if (!guard || seasonIndex < 0 || seasonIndex >= seasons.size())
            co_return;
        const MediaSeason season = seasons[seasonIndex];
        if (episodeIndex < 0 || episodeIndex >= season.episodes.size())
            co_return;
        const MediaEpisode episode = season.episodes[episodeIndex];
        const QList<MediaEpisode> queue = playableEpisodeQueue(seasons);
        // Taken before the first suspension and held as a shared_ptr, so the controller stays
        // alive for the rest of the coroutine.
        const std::shared_ptr<PlaybackController> controller = guard->read(playbackControllerProvider);
        guard->notifier(selectedChannelProvider)->set(std::nullopt);
        // The recent list is a convenience: a store that refuses it never keeps the episode from playing.
        try {
            auto recording = guard->notifier(recentMediaItemsProvider)->record(series);
            co_await std::move(recording);
        } catch (const std::exception &error) {
            qCWarning(lcSeriesEpisodes) << "could not record the series as recently watched:" << error.what();
        }
        // Recording may have suspended long enough for the container to be destroyed, and the next
        // line reads from it.
        if (!guard)
            co_return;
        const PlaybackHeaders headers = guard->read(playbackHeadersProvider);
        const std::optional<int> index = episodeQueueIndex(queue, episode.id);
        const std::optional<int> seasonNumber = seasonNumberOf(season.name);
        const std::optional<int> number = episodeNumber;
        auto resolving = resolveTmdbId(guard, series);
        const std::optional<QString> tmdbId = co_await std::move(resolving);
        // From here on the container is no longer touched, so it may disappear without affecting
        // the start of playback.
        auto playing = controller->playEpisode(index, episode, number, queue, headers, seasonNumber, series, tmdbId);
        co_await std::move(playing);
        // If the page was closed while waiting, playback has still been started but no fullscreen
        // player is opened from it.
        if (self) {
            auto opening = openFullscreenPlayer(self, controller.get());
            co_await std::move(opening);
        }
    } catch (const std::exception &error) {
        // Errors end here in the log, so whoever awaits the task cannot tell a failed start from a
        // successful one.
        qCWarning(lcSeriesEpisodes) << "starting the episode failed:" << error.what();
    } catch (...) {
        qCWarning(lcSeriesEpisodes) << "starting the episode failed";
    }
}

} // namespace kestro
