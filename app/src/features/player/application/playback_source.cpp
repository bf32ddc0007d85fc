/*
 * Maps source kinds to text and back, and steps the display mode round a closed cycle of three.
 * Reading a name compares it with the output of the writing function, so the texts are spelled in
 * one place only.
 */
#include "features/player/application/playback_source.h"

namespace kestro {

QString playbackSourceKindName(PlaybackSourceKind kind)
{
    switch (kind) {
    case PlaybackSourceKind::live:
        return QStringLiteral("live");
    case PlaybackSourceKind::movie:
        return QStringLiteral("movie");
    case PlaybackSourceKind::episode:
        return QStringLiteral("episode");
    case PlaybackSourceKind::catchup:
        return QStringLiteral("catchup");
    }
    return QStringLiteral("live");
}

std::optional<PlaybackSourceKind> playbackSourceKindFromName(const QString &name)
{
    // A new kind must join this list too, or its name could be written but not read back.
    for (auto kind : {PlaybackSourceKind::live, PlaybackSourceKind::movie, PlaybackSourceKind::episode,
                      PlaybackSourceKind::catchup}) {
        if (playbackSourceKindName(kind) == name)
            return kind;
    }
    // The match is exact: "Live" or an empty name gives none, and the caller decides what that
    // means.
    return std::nullopt;
}

PlaybackDisplayMode nextDisplayMode(PlaybackDisplayMode mode)
{
    switch (mode) {
    case PlaybackDisplayMode::ratio16x9:
        return PlaybackDisplayMode::stretch;
    case PlaybackDisplayMode::stretch:
        return PlaybackDisplayMode::cover;
    case PlaybackDisplayMode::cover:
        return PlaybackDisplayMode::ratio16x9;
    }
    return PlaybackDisplayMode::ratio16x9;
}

} // namespace kestro
