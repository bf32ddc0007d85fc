#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"
#include "features/player/application/playback_source.h"
#include "features/player/application/playback_tracks.h"
#include "l10n/app_text.h"

#include <QList>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kestro {

struct PlaybackViewStateChange;
class AppLocalizations;

// The status line of a run ("Loading stream...", "Retrying in 5s..."), as the text key the views show
// in their window's language and the wait it carries.
struct PlaybackStatus {
    AppText text;
    int seconds = 0; // the wait of AppText::retryingInSeconds

    static PlaybackStatus retryingIn(int seconds) { return {AppText::retryingInSeconds, seconds}; }

    QString in(const AppLocalizations &localizations) const;
    // The line in English, as the log writes it.
    QString english() const;

    bool operator==(const PlaybackStatus &) const = default;
};

// The immutable picture of a window's playback that every player view reads. The controller replaces
// it on every change; states are shared and compared by identity.
struct PlaybackViewState {
    std::optional<Channel> currentChannel;
    PlaybackSourcePtr source; // null: the player is empty
    std::optional<MediaItem> seriesItem;
    QList<MediaEpisode> episodeQueue;
    std::optional<int> activeEpisodeIndex;
    bool isPlaying = false;
    bool isMuted = false;
    double volume = 100.0;
    double playbackRate = 1.0;
    std::optional<QString> error;
    std::optional<PlaybackStatus> status;
    bool isReconnecting = false;
    bool isLoading = false;
    bool isBuffering = false;
    std::chrono::microseconds position{0};
    std::chrono::microseconds duration{0};
    bool isFullscreen = false;
    bool isFullscreenTransitioning = false;
    PlaybackDisplayMode displayMode = PlaybackDisplayMode::ratio16x9;
    std::optional<double> videoAspectRatio;
    std::optional<QSize> videoResolution;
    QList<PlaybackAudioTrack> audioTracks;
    std::optional<PlaybackAudioTrack> selectedAudioTrack;
    QList<PlaybackSubtitleTrack> subtitleTracks;
    std::optional<PlaybackSubtitleTrack> selectedSubtitleTrack;

    // A new state with the change applied (see PlaybackViewStateChange for which fields can be emptied).
    std::shared_ptr<const PlaybackViewState> copyWith(const PlaybackViewStateChange &change) const;

    // The status line in English, none without a status.
    std::optional<QString> statusMessage() const;
    bool isLive() const;
    bool canSeek() const;
    bool hasNextEpisode() const;
    // The subtitle choices offered to the user: every track but "auto" ("no" stays, as "off").
    QList<PlaybackSubtitleTrack> selectableSubtitleTracks() const;
    bool hasSelectableSubtitleTracks() const;
    // 16/9 in the ratio16x9 mode; none when the picture keeps its own shape.
    std::optional<double> effectiveAspectRatio() const;
};

using PlaybackViewStatePtr = std::shared_ptr<const PlaybackViewState>;

// The fields of one copyWith call. An absent value keeps the old one. The run and source fields change
// only when their update flag is set (then also to none); the clear flags empty their field and win over
// a value given in the same change.
struct PlaybackViewStateChange {
    std::optional<Channel> currentChannel{};
    PlaybackSourcePtr source{};
    std::optional<MediaItem> seriesItem{};
    std::optional<QList<MediaEpisode>> episodeQueue{};
    std::optional<int> activeEpisodeIndex{};
    std::optional<bool> isPlaying{};
    std::optional<bool> isMuted{};
    std::optional<double> volume{};
    std::optional<double> playbackRate{};
    std::optional<QString> error{};
    std::optional<PlaybackStatus> status{};
    std::optional<bool> isReconnecting{};
    std::optional<bool> isLoading{};
    std::optional<bool> isBuffering{};
    std::optional<std::chrono::microseconds> position{};
    std::optional<std::chrono::microseconds> duration{};
    std::optional<bool> isFullscreen{};
    std::optional<bool> isFullscreenTransitioning{};
    std::optional<PlaybackDisplayMode> displayMode{};
    std::optional<double> videoAspectRatio{};
    std::optional<QSize> videoResolution{};
    std::optional<QList<PlaybackAudioTrack>> audioTracks{};
    std::optional<PlaybackAudioTrack> selectedAudioTrack{};
    std::optional<QList<PlaybackSubtitleTrack>> subtitleTracks{};
    std::optional<PlaybackSubtitleTrack> selectedSubtitleTrack{};

    bool updateCurrentChannel = false;
    bool updateSource = false;
    bool updateSeriesItem = false;
    bool updateEpisodeQueue = false;
    bool updateActiveEpisodeIndex = false;
    bool clearError = false;
    bool clearStatus = false;
    bool clearVideoAspectRatio = false;
    bool clearVideoResolution = false;
    bool clearSelectedAudioTrack = false;
    bool clearSelectedSubtitleTrack = false;
};

} // namespace kestro
