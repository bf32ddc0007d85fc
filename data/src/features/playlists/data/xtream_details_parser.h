#pragma once

#include "features/library/domain/media_details.h"
#include "features/playlists/data/xtream_credentials.h"

#include <QString>

#include <optional>

namespace kestro {

// Turns a "get_vod_info" or "get_series_info" answer into the details of `item`: the item completed
// with the answer's artwork, texts and (for a movie) a resolved address, and for a series its seasons
// and episodes. Tolerant of the shapes providers send: the object sent as an encoded JSON string,
// "info" given as a list, values wrapped in texts, missing ids, durations as seconds. Fails only with
// the FormatError "Invalid details JSON" or "Missing details object". Pure; runs in a background job.
MediaDetails parseXtreamDetails(const XtreamCredentials &credentials, const MediaItem &item, const QString &body);

// "mm:ss" of a whole number of seconds above 0, the minutes at least two digits and not capped
// (2710 gives "45:10", 7384 gives "123:04"); none for anything else.
std::optional<QString> xtreamEpisodeSecondsLabel(const std::optional<QString> &seconds);

} // namespace kestro
