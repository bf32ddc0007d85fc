#pragma once

// The window's playback: the controller, the channel opened last, the request headers of the selected
// playlist and the stored progress of titles and episodes.

#include "core/database/playback_progress.h"
#include "features/channels/domain/channel.h"
#include "features/player/application/playback_controller.h"
#include "features/player/application/playback_source.h"
#include "state/providers.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestro {

// The live channel opened last; screens set it directly.
class SelectedChannelNotifier final : public Notifier<std::optional<Channel>> {
public:
    std::optional<Channel> build() { return std::nullopt; }
    void set(std::optional<Channel> channel) { setState(std::move(channel)); }
};

// The argument of episodePlaybackProgressProvider: a series and the progress keys of its episodes.
struct EpisodeProgressRequest {
    QString seriesId;
    QStringList keys;
    friend bool operator==(const EpisodeProgressRequest &, const EpisodeProgressRequest &) = default;
};
size_t qHash(const EpisodeProgressRequest &request, size_t seed = 0) noexcept;

extern const Provider<std::shared_ptr<PlaybackController>> playbackControllerProvider;
extern const NotifierProvider<SelectedChannelNotifier> selectedChannelProvider;
extern const Provider<PlaybackHeaders> playbackHeadersProvider;
extern const FutureProviderFamily<std::optional<PlaybackProgress>, QString> playbackProgressProvider;
extern const FutureProviderFamily<std::optional<PlaybackProgress>, QString> latestSeriesEpisodeProgressProvider;
extern const FutureProviderFamily<QHash<QString, PlaybackProgress>, EpisodeProgressRequest>
    episodePlaybackProgressProvider;

} // namespace kestro
