#pragma once

#include "features/player/application/playback_source.h"
#include "features/player/application/playback_tracks.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kestro {

class VideoFrameSource;

// The media engine as the playback controller sees it: one player, its operations and its twelve
// reports. Operations fail with a KestroError carrying the engine's text. Reports arrive on the
// interface thread; except the error and video size reports, each is delivered only when its value
// differs from the previous report of the same kind (the report helpers below take care of that).
class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens an address in place of the current one and starts playing it; every HTTP request of the
    // stream carries the headers.
    virtual QCoro::Task<void> open(QString url, PlaybackHeaders headers) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seek(std::chrono::microseconds position) = 0;
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
    virtual QCoro::Task<void> setAudioTrack(QString id) = 0;
    // Empties the current subtitle lines, then loads an external track (`uri`: by address; `data`: the
    // text through a temporary file kept until disposal) or selects the engine's track by id.
    virtual QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack track) = 0;
    // The subtitle delay as the engine takes it: seconds with one decimal ("-1.5").
    virtual QCoro::Task<void> setSubtitleDelay(QString seconds) = 0;

    // The picture of this player for video views; null when the engine renders no video.
    virtual VideoFrameSource *videoOutput() const = 0;

    // Ends the player; every call returns the same completion.
    virtual QFuture<void> dispose() = 0;

    // The latest reports.
    bool isPlaying() const { return _playing; }
    bool isBuffering() const { return _buffering; }
    std::chrono::microseconds position() const { return _position; }
    std::chrono::microseconds duration() const { return _duration; }
    double volume() const { return _volume; }
    const QStringList &subtitleLines() const { return _subtitleLines; }

signals:
    void playingChanged(bool playing);
    void errorReported(const QString &text);
    void bufferingChanged(bool buffering);
    void positionChanged(std::chrono::microseconds position);
    void durationChanged(std::chrono::microseconds duration);
    void volumeChanged(double volume);
    void completedChanged(bool completed);
    // Decoded picture size; zero when unknown.
    void videoSizeChanged(int width, int height);
    // Display size of the picture (rotation applied); zero when unknown.
    void displayWidthChanged(int width);
    void displayHeightChanged(int height);
    // Both lists begin with the pseudo-tracks "auto" and "no".
    void tracksChanged(const QList<kestro::PlaybackAudioTrack> &audio,
                       const QList<kestro::PlaybackSubtitleTrack> &subtitles);
    void currentTracksChanged(const kestro::PlaybackAudioTrack &audio, const kestro::PlaybackSubtitleTrack &subtitle);
    // The subtitle text lines to draw now.
    void subtitleLinesChanged(const QStringList &lines);

protected:
    void reportPlaying(bool value);
    void reportError(const QString &text);
    void reportBuffering(bool value);
    void reportPosition(std::chrono::microseconds value);
    void reportDuration(std::chrono::microseconds value);
    void reportVolume(double value);
    void reportCompleted(bool value);
    void reportVideoSize(int width, int height);
    void reportDisplaySize(int width, int height);
    void reportTracks(const QList<PlaybackAudioTrack> &audio, const QList<PlaybackSubtitleTrack> &subtitles);
    void reportCurrentTracks(const PlaybackAudioTrack &audio, const PlaybackSubtitleTrack &subtitle);
    void reportSubtitleLines(const QStringList &lines);

    // Forgets the previous reports, so that the next report of each kind is delivered even when its
    // value equals the last file's (the controller starts every open from empty values).
    void resetReports();

    // The pseudo-tracks every list starts with.
    static QList<PlaybackAudioTrack> pseudoAudioTracks();
    static QList<PlaybackSubtitleTrack> pseudoSubtitleTracks();

private:
    bool _playing = false;
    bool _buffering = false;
    std::chrono::microseconds _position{-1};
    std::chrono::microseconds _duration{-1};
    double _volume = -1;
    std::optional<bool> _completed;
    std::optional<int> _displayWidth;
    std::optional<int> _displayHeight;
    std::optional<QList<PlaybackAudioTrack>> _audioTracks;
    std::optional<QList<PlaybackSubtitleTrack>> _subtitleTracks;
    std::optional<PlaybackAudioTrack> _currentAudio;
    std::optional<PlaybackSubtitleTrack> _currentSubtitle;
    QStringList _subtitleLines;
    bool _playingReported = false;
    bool _bufferingReported = false;
};

} // namespace kestro
