#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
#include "features/epg/domain/guide_sync_scope.h"
#include "features/library/domain/media_details.h"
#include "features/sources/domain/source_profile.h"
#include "ports/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// A playlist source's catalogue as its provider serves it: live channels, movies, series, details,
// the account's expiry and the guide.
class PlaylistCatalogRepository {
public:
    virtual ~PlaylistCatalogRepository() = default;
    // liveStreamFormat: "default", "ts" or "m3u8".
    virtual QCoro::Task<QList<Channel>> loadChannels(SourceProfile profile,
                                                     QString liveStreamFormat = QStringLiteral("default")) = 0;
    virtual QCoro::Task<QList<MediaItem>> loadMovies(SourceProfile profile) = 0;
    virtual QCoro::Task<QList<MediaItem>> loadSeries(SourceProfile profile) = 0;
    virtual QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile profile, MediaItem item) = 0;
    virtual QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile profile) = 0;
    // Synchronises the playlist's guide when it is due (at once when the scope forces it).
    virtual QCoro::Task<void> refreshGuide(SourceProfile profile, GuideSyncScope scope = {}) = 0;
    // The guide's programmes that have not ended, with the ended ones of the catch-up windows (after
    // a sync when one is due).
    virtual QCoro::Task<QList<EpgProgram>> loadPrograms(SourceProfile profile, CatchupWindows catchup = {}) = 0;
};

} // namespace kestro
