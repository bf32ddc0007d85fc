#pragma once

#include "features/player/application/playback_engine.h"
#include "plugins/media_engine/mpv_player.h"

#include <QHash>
#include <QTemporaryFile>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class MediaEngine;
class VideoOutput;

// "Name: value" lines for the engine's header list, in name order. CR and LF never reach the engine
// (they would start a header of their own); a header without a usable name is left out.
QStringList engineHeaderLines(const PlaybackHeaders &headers);

// The playback engine over one libmpv player with its software video output.
//
// Reports: playing is true while a loaded file plays (not paused, not at its end); buffering while a
// started file waits for data; errors are the engine's error-level log lines of the modules that name
// playback failures, one per opened file (the engine prints several lines for one failed open), or the
// end-of-file error when no line came. External subtitles keep the address they were added by as their
// id; subtitles given as text keep that text.
//
// Opens, stops, pauses and settings go to the player in the order they are made and never hold up the
// interface thread: they complete at once (a refused one is logged, a refused open is the file's
// error); only a seek waits for the engine's reply.
class MpvPlaybackEngine final : public PlaybackEngine {
    Q_OBJECT
public:
    struct Options {
        MpvPlayerSettings player{};
        bool video = true; // attach the software video output
        // The engine's services; players and renderers are made directly when absent.
        const MediaEngine *mediaEngine = nullptr;
        const VideoOutput *videoOutput = nullptr;
    };

    MpvPlaybackEngine();
    explicit MpvPlaybackEngine(const Options &options, QObject *parent = nullptr);
    ~MpvPlaybackEngine() override;

    QCoro::Task<void> open(QString url, PlaybackHeaders headers) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(std::chrono::microseconds position) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setRate(double rate) override;
    QCoro::Task<void> setAudioTrack(QString id) override;
    QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack track) override;
    QCoro::Task<void> setSubtitleDelay(QString seconds) override;
    VideoFrameSource *videoOutput() const override;
    QFuture<void> dispose() override;

    MpvPlayer *player() const { return _player.get(); }

private:
    void run(const std::function<void()> &operation);
    void send(const QByteArray &what, const std::function<QFuture<void>()> &call);
    void handleProperty(const QByteArray &name, const QVariant &value);
    void addExternalSubtitle(const PlaybackSubtitleTrack &track);
    void handleLog(const QByteArray &prefix, const QByteArray &level, const QString &text);
    void handleFileEnded(MpvPlayer::EndReason reason, int error, qint64 entry);
    bool isCurrentEntry(qint64 entry) const;
    void updatePlaying();
    void updateBuffering();
    void updateTracks();
    void emitError(const QString &text);

    std::unique_ptr<MpvPlayer> _player;
    std::unique_ptr<VideoFrameSource> _video;
    QFuture<void> _disposal;
    bool _disposed = false;

    bool _paused = true;
    bool _fileStarted = false;
    bool _fileLoaded = false;
    // An added subtitle asked for before the media loaded.
    std::optional<PlaybackSubtitleTrack> _pendingSubtitle;
    bool _eof = false;
    bool _pausedForCache = false;
    bool _coreIdle = true;
    // Between an open and the start of its file, lines still belong to the previous file.
    bool _awaitingStart = false;
    bool _errorReportedForFile = false;
    // The engine's playlist entry of the latest open; -1 when unknown. Until the engine has named it
    // (`_currentEntryKnown`), file reports belong to files an open replaced.
    qint64 _currentEntry = -1;
    bool _currentEntryKnown = true;
    int _opens = 0;

    QVariantList _trackList;
    QString _requestedAudio = QStringLiteral("auto");
    QString _requestedSubtitle = QStringLiteral("auto");
    // Engine file names of external subtitles → the id they were added by (address or text).
    QHash<QString, PlaybackSubtitleTrack> _externalSubtitles;
    std::vector<std::unique_ptr<QTemporaryFile>> _subtitleFiles;
};

} // namespace kestro
