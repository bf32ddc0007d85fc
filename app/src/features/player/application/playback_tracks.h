#pragma once

// The engine's audio and subtitle tracks and the rules on their lists, for the player's state and its
// views alike.

#include <QList>
#include <QString>

#include <optional>

namespace kestro {

// One audio track as the engine reports it; "auto" and "no" are the engine's pseudo-tracks.
struct PlaybackAudioTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec{}; // as the engine names it ("aac", "opus", ...)

    // Two tracks are the same track when their ids are equal.
    friend bool operator==(const PlaybackAudioTrack &a, const PlaybackAudioTrack &b) { return a.id == b.id; }
};

// One subtitle track. With `uri` the id is the address or path of an external subtitle file; with `data`
// the id is the subtitle text itself.
struct PlaybackSubtitleTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    bool uri = false;
    bool data = false;

    friend bool operator==(const PlaybackSubtitleTrack &a, const PlaybackSubtitleTrack &b) { return a.id == b.id; }
};

// Track lists are the same when they have the same ids in the same order; titles and languages do not count.
template <typename Track>
bool sameTrackIds(const QList<Track> &a, const QList<Track> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

// The real tracks: every track whose id is neither "auto" nor "no".
template <typename Track>
QList<Track> realTracks(const QList<Track> &tracks)
{
    QList<Track> out;
    for (const Track &track : tracks)
        if (track.id != QStringLiteral("auto") && track.id != QStringLiteral("no"))
            out.append(track);
    return out;
}

} // namespace kestro
