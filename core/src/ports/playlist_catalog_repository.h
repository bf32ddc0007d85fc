#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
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
    virtual QCoro::Task<void> refreshGuide(SourceProfile profile) = 0;
    virtual QCoro::Task<QList<EpgProgram>> loadPrograms(SourceProfile profile) = 0;
};

} // namespace kestro
