/*
 * Builds each new playback state from the old one and answers the questions views derive from its
 * fields. A change goes through copyWith, which copies the whole state, overlays the fields the
 * change carries and hands the result out as const, so holders of the old state never see it move.
 * The derived answers are computed on each call and stored nowhere, so they cannot disagree with
 * the fields.
 */
#include "features/player/application/playback_view_state.h"

#include "l10n/app_localizations.h"

namespace kestro {

namespace {

template <typename T>
void keepOrTake(T &field, const std::optional<T> &value)
{
    if (value)
        field = *value;
}

template <typename T>
void clearOrTake(std::optional<T> &field, const std::optional<T> &value, bool clear)
{
    // The clear flag is tested first because an absent value already means "keep": without the
    // flag an optional field could never be emptied.
    if (clear)
        field.reset();
    else if (value)
        field = value;
}

} // namespace

PlaybackViewStatePtr PlaybackViewState::copyWith(const PlaybackViewStateChange &c) const
{
    auto next = std::make_shared<PlaybackViewState>(*this);
    // For these five fields none is a meaningful new value (a null source is an empty player), so
    // the flag, not the value, says whether to write.
    if (c.updateCurrentChannel)
        next->currentChannel = c.currentChannel;
    if (c.updateSource)
        next->source = c.source;
    if (c.updateSeriesItem)
        next->seriesItem = c.seriesItem;
    // The queue itself is not optional, so a set flag without a list empties it.
    if (c.updateEpisodeQueue)
        next->episodeQueue = c.episodeQueue.value_or(QList<MediaEpisode>{});
    if (c.updateActiveEpisodeIndex)
        next->activeEpisodeIndex = c.activeEpisodeIndex;
    keepOrTake(next->isPlaying, c.isPlaying);
    keepOrTake(next->isMuted, c.isMuted);
    keepOrTake(next->volume, c.volume);
    keepOrTake(next->playbackRate, c.playbackRate);
    clearOrTake(next->error, c.error, c.clearError);
    clearOrTake(next->status, c.status, c.clearStatus);
    keepOrTake(next->isReconnecting, c.isReconnecting);
    keepOrTake(next->isLoading, c.isLoading);
    keepOrTake(next->isBuffering, c.isBuffering);
    keepOrTake(next->position, c.position);
    keepOrTake(next->duration, c.duration);
    keepOrTake(next->isFullscreen, c.isFullscreen);
    keepOrTake(next->isFullscreenTransitioning, c.isFullscreenTransitioning);
    keepOrTake(next->displayMode, c.displayMode);
    clearOrTake(next->videoAspectRatio, c.videoAspectRatio, c.clearVideoAspectRatio);
    clearOrTake(next->videoResolution, c.videoResolution, c.clearVideoResolution);
    keepOrTake(next->audioTracks, c.audioTracks);
    clearOrTake(next->selectedAudioTrack, c.selectedAudioTrack, c.clearSelectedAudioTrack);
    keepOrTake(next->subtitleTracks, c.subtitleTracks);
    clearOrTake(next->selectedSubtitleTrack, c.selectedSubtitleTrack, c.clearSelectedSubtitleTrack);
    return next;
}

QString PlaybackStatus::in(const AppLocalizations &localizations) const
{
    return localizations.text(text, {{u"seconds", seconds}});
}

QString PlaybackStatus::english() const
{
    return in(AppLocalizations::forLanguage(AppLanguage::en));
}

std::optional<QString> PlaybackViewState::statusMessage() const
{
    if (!status)
        return std::nullopt;
    return status->english();
}

bool PlaybackViewState::isLive() const
{
    return source && source->kind == PlaybackSourceKind::live;
}

bool PlaybackViewState::canSeek() const
{
    // The duration stays zero until the engine reports one, so seeking is refused before that. The
    // kind is not asked: a live source with a duration counts as seekable.
    return source && duration > std::chrono::microseconds::zero();
}

bool PlaybackViewState::hasNextEpisode() const
{
    // With three episodes, index 1 gives 2 < 3 and has a next one; index 2 gives 3 < 3 and has
    // none. An empty queue never has one, whatever the index.
    return activeEpisodeIndex && *activeEpisodeIndex + 1 < episodeQueue.size();
}

QList<PlaybackSubtitleTrack> PlaybackViewState::selectableSubtitleTracks() const
{
    QList<PlaybackSubtitleTrack> out;
    for (const auto &track : subtitleTracks) {
        if (track.id != QStringLiteral("auto"))
            out.append(track);
    }
    return out;
}

bool PlaybackViewState::hasSelectableSubtitleTracks() const
{
    // "no" is still counted here, hence more than one: {auto, no} leaves 1 and offers no choice,
    // {auto, no, 1} leaves 2 and does.
    return selectableSubtitleTracks().size() > 1;
}

std::optional<double> PlaybackViewState::effectiveAspectRatio() const
{
    if (displayMode == PlaybackDisplayMode::ratio16x9)
        return 16.0 / 9.0;
    return std::nullopt;
}

} // namespace kestro
