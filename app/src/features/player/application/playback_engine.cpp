/*
 * Filters what a concrete player reports before it reaches the listeners. Most helpers compare the
 * new value with the stored one, return on a match, and otherwise store it and emit the matching
 * signal. The store comes before the emit, so a directly connected slot that reads the getters
 * already sees the new value. resetReports() empties most of this memory, so values left from one
 * media do not suppress the first reports of the next.
 */
#include "features/player/application/playback_engine.h"

namespace kestro {

void PlaybackEngine::reportPlaying(bool value)
{
    // A bool has no spare value for "not reported yet", so a separate flag lets a first report of
    // false through.
    if (_playingReported && _playing == value)
        return;
    _playingReported = true;
    _playing = value;
    emit playingChanged(value);
}

void PlaybackEngine::reportError(const QString &text)
{
    emit errorReported(text);
}

void PlaybackEngine::reportBuffering(bool value)
{
    if (_bufferingReported && _buffering == value)
        return;
    _bufferingReported = true;
    _buffering = value;
    emit bufferingChanged(value);
}

void PlaybackEngine::reportPosition(std::chrono::microseconds value)
{
    if (_position == value)
        return;
    _position = value;
    emit positionChanged(value);
}

void PlaybackEngine::reportDuration(std::chrono::microseconds value)
{
    if (_duration == value)
        return;
    _duration = value;
    emit durationChanged(value);
}

void PlaybackEngine::reportVolume(double value)
{
    if (_volume == value)
        return;
    _volume = value;
    emit volumeChanged(value);
}

void PlaybackEngine::reportCompleted(bool value)
{
    // An empty optional equals neither true nor false, so the first report after a reset is
    // emitted even when it is false.
    if (_completed == value)
        return;
    _completed = value;
    emit completedChanged(value);
}

void PlaybackEngine::reportVideoSize(int width, int height)
{
    emit videoSizeChanged(width, height);
}

void PlaybackEngine::reportDisplaySize(int width, int height)
{
    // Width and height are checked separately: going from 1920x1080 to 1920x800 emits only the
    // height.
    if (_displayWidth != width) {
        _displayWidth = width;
        emit displayWidthChanged(width);
    }
    if (_displayHeight != height) {
        _displayHeight = height;
        emit displayHeightChanged(height);
    }
}

void PlaybackEngine::reportTracks(const QList<PlaybackAudioTrack> &audio, const QList<PlaybackSubtitleTrack> &subtitles)
{
    // Lists are compared through sameTrackIds, not by whole tracks. Both must match to stay
    // silent; a change in one emits both.
    if (_audioTracks && _subtitleTracks && sameTrackIds(*_audioTracks, audio) && sameTrackIds(*_subtitleTracks, subtitles))
        return;
    _audioTracks = audio;
    _subtitleTracks = subtitles;
    emit tracksChanged(audio, subtitles);
}

void PlaybackEngine::reportCurrentTracks(const PlaybackAudioTrack &audio, const PlaybackSubtitleTrack &subtitle)
{
    if (_currentAudio && _currentSubtitle && _currentAudio->id == audio.id && _currentSubtitle->id == subtitle.id)
        return;
    _currentAudio = audio;
    _currentSubtitle = subtitle;
    emit currentTracksChanged(audio, subtitle);
}

void PlaybackEngine::reportSubtitleLines(const QStringList &lines)
{
    if (_subtitleLines == lines)
        return;
    _subtitleLines = lines;
    emit subtitleLinesChanged(lines);
}

void PlaybackEngine::resetReports()
{
    // Only the flag is cleared, so isPlaying() keeps answering the old value until the next
    // report.
    _playingReported = false;
    _bufferingReported = false;
    // Until a new report arrives, position() and duration() return -1, which differs from a
    // genuine report of zero.
    _position = std::chrono::microseconds(-1);
    _duration = std::chrono::microseconds(-1);
    _volume = -1;
    _completed.reset();
    _displayWidth.reset();
    _displayHeight.reset();
    _audioTracks.reset();
    _subtitleTracks.reset();
    _currentAudio.reset();
    _currentSubtitle.reset();
}

QList<PlaybackAudioTrack> PlaybackEngine::pseudoAudioTracks()
{
    return {PlaybackAudioTrack{QStringLiteral("auto"), {}, {}}, PlaybackAudioTrack{QStringLiteral("no"), {}, {}}};
}

QList<PlaybackSubtitleTrack> PlaybackEngine::pseudoSubtitleTracks()
{
    return {PlaybackSubtitleTrack{QStringLiteral("auto"), {}, {}, false, false},
            PlaybackSubtitleTrack{QStringLiteral("no"), {}, {}, false, false}};
}

} // namespace kestro
