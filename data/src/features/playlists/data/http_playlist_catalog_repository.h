#pragma once

#include "core/network/http_request.h"
#include "core/async/in_flight_requests.h"
#include "features/playlists/data/m3u_playlist_reader.h"
#include "ports/playlist_catalog_repository.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestro {

class EpgSyncService;
class HttpClient;
class XtreamCatalog;

// The playlist catalog: for each call it decides from the profile whether it reads a local M3U file,
// an Xtream Codes account or an M3U playlist over HTTP; it fetches, parses off the interface thread
// and returns lists, keeping no catalog itself. Identical loads running at the same time share one
// request. Guide work goes to the guide synchroniser. Used on the interface thread.
class HttpPlaylistCatalogRepository final : public PlaylistCatalogRepository {
public:
    // The guide synchroniser as the repository uses it (the guide sync service in the application).
    struct Guides {
        // Brings the guide snapshot behind a guide key up to date from an address when it is due.
        std::function<QCoro::Task<void>(QString key, QString address, HttpHeaders headers, GuideSyncScope scope)> sync;
        // The programmes of the snapshot behind a guide key (none for a guide never downloaded).
        std::function<QCoro::Task<QList<EpgProgram>>(QString key, CatchupWindows catchup)> readSnapshot;

        // The application's guide sync service (which must outlive the repository).
        static Guides of(EpgSyncService &service);
    };

    // `xtream` may be null: every profile is then an M3U source. A call that joins a pending request
    // counts under "request-reuse:" + the request kind in the performance logger.
    HttpPlaylistCatalogRepository(HttpClient &client, Guides guides, XtreamCatalog *xtream = nullptr,
                                  PlaylistDownloadLimits limits = {});

    QCoro::Task<QList<Channel>> loadChannels(SourceProfile profile,
                                             QString liveStreamFormat = QStringLiteral("default")) override;
    QCoro::Task<QList<MediaItem>> loadMovies(SourceProfile profile) override;
    QCoro::Task<QList<MediaItem>> loadSeries(SourceProfile profile) override;
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile profile, MediaItem item) override;
    QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile profile) override;
    QCoro::Task<void> refreshGuide(SourceProfile profile, GuideSyncScope scope = {}) override;
    QCoro::Task<QList<EpgProgram>> loadPrograms(SourceProfile profile, CatchupWindows catchup = {}) override;

    // The guide address of a profile: its guide address setting, the account's guide, or the
    // guide attribute of the playlist's first line (resolved against the playlist address); none
    // when the profile has no guide.
    QCoro::Task<std::optional<QString>> resolveGuideAddress(SourceProfile profile);

private:
    bool isXtream(const SourceProfile &profile) const;
    QCoro::Task<QList<Channel>> fetchChannels(SourceProfile profile, QString liveStreamFormat);
    QCoro::Task<QList<MediaItem>> loadMedia(SourceProfile profile, MediaItemType type);
    QCoro::Task<QString> readPlaylist(SourceProfile profile);

    HttpClient &_client;
    Guides _guides;
    XtreamCatalog *_xtream;
    PlaylistDownloadLimits _limits;
    InFlightRequests<QList<Channel>> _channels;
    InFlightRequests<QList<MediaItem>> _media;
    InFlightRequests<std::optional<MediaDetails>> _details;
};

} // namespace kestro
