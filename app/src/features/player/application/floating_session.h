#pragma once

#include "features/player/application/playback_view_state.h"

#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <optional>

namespace kestro {

// What crosses from the main window to the floating player window and back. Both windows share
// nothing but these plain maps (the method channel's standard codec).

// The episode run of a state: "episodeIndex", "series" (only with a series) and "episodes".
QCborMap encodeEpisodeSession(const PlaybackViewState &state);
// The state with the run of a payload; unchanged when the payload carries no series map.
PlaybackViewStatePtr decodeEpisodeSession(const PlaybackViewStatePtr &state, const QCborMap &payload);
// The state with the queue entry at `index` as its episode source; unchanged when the index is not a
// valid entry or the state has no source or no series.
PlaybackViewStatePtr returningEpisode(const PlaybackViewStatePtr &state, const QCborValue &index);

// The whole hand-over payload of a state: the source, position, volume, play state, tracks, the run
// and the main window's language code. Artwork and the current channel stay behind.
QCborMap floatingPayload(const PlaybackViewState &state, const QString &localeCode);

// The answer of the floating window when it gives playback back.
QCborMap floatingReturnArguments(std::chrono::microseconds position, bool playing, std::optional<int> episodeIndex);

// A payload whose required keys have the wrong types ("url", "title", "id", "kind" texts, "position" and
// "volume" numbers, "headers" a map, "kind" a known kind) cannot be played.
bool isPlayableFloatingPayload(const QCborMap &payload);

// Optional values of a payload: none for an absent key, a null or a value of another type.
std::optional<QString> payloadText(const QCborMap &map, const QString &key);
std::optional<qint64> payloadInteger(const QCborMap &map, const QString &key);

} // namespace kestro
