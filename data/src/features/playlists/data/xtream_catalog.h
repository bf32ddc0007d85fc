#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"
#include "features/sources/domain/source_profile.h"
#include "ports/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// The Xtream Codes branch of the playlist catalog: what the catalog repository asks of an account.
// Credentials are taken from the profile at every call and never kept. Failures that reach the user
// are PlaylistLoadException sentences (see playlist_load_exception.h).
class XtreamCatalog {
public:
    virtual ~XtreamCatalog() = default;

    // Whether the profile is an Xtream Codes account (user name and password from the playlist
    // address's query or from the profile); otherwise it is an M3U source.
    virtual bool isAccount(const SourceProfile &profile) const = 0;

    // The account's "xmltv.php" guide address with "username" and "password", fully encoded.
    virtual QString guideAddress(const SourceProfile &profile) const = 0;

    // liveStreamFormat: "default", "ts" or "m3u8".
    virtual QCoro::Task<QList<Channel>> loadChannels(SourceProfile profile, QString liveStreamFormat) = 0;
    virtual QCoro::Task<QList<MediaItem>> loadMedia(SourceProfile profile, MediaItemType type) = 0;
    virtual QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile profile, MediaItem item) = 0;
    virtual QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile profile) = 0;
};

} // namespace kestro
