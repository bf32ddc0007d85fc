#pragma once

#include "core/network/http_request.h"
#include "features/sources/domain/source_profile.h"

#include <QString>

namespace kestro {

// The ten texts id, playlistUrl, localFilePath, epgUrl, userAgent, referer, origin, username,
// password and accessToken joined by "|" (absent ones empty): any change, secrets included, is a
// new key. Keys stay in memory only.
QString playlistProfileKey(const SourceProfile &profile);

// Where a profile's guide comes from: the trimmed epgUrl when not blank, else playlistUrl as
// stored, else localFilePath, else empty.
QString playlistGuideSource(const SourceProfile &profile);

// "guide-v2", the guide source and the six header and credential texts joined by "|": names the
// guide snapshot of a profile.
QString playlistGuideKey(const SourceProfile &profile);

// "User-Agent", "Referer" and "Origin" from the profile, each trimmed and sent only when not empty.
HttpHeaders playlistRequestHeaders(const SourceProfile &profile);

} // namespace kestro
