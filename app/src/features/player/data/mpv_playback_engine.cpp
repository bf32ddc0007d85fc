#include "features/player/data/mpv_playback_engine.h"

#include "plugins/media_engine/media_engine.h"
#include "plugins/media_engine/stream_address_policy.h"
#include "plugins/video_output/video_output.h"
#include "plugins/video_output/video_frame_source.h"
#include "ports/errors.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace kestro {

namespace {

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

bool isUsableHeaderName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

// The modules whose error lines name a failed or broken playback; of ffmpeg only its network errors.
bool isPlaybackError(const QByteArray &prefix, const QString &text)
{
    // No audio output (a machine without a sound device): the picture plays on, without sound.
    if (prefix == "cplayer" && text.startsWith(QStringLiteral("Could not open/initialize audio device")))
        return false;
    if (prefix == "ffmpeg")
        return text.startsWith(QStringLiteral("tcp:"));
    return prefix == "file" || prefix == "vd" || prefix == "ad" || prefix == "cplayer" || prefix == "stream";
}

std::optional<QString> textField(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

QString localPath(const QString &address)
{
    const QUrl url(address);
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).absoluteFilePath();
    if (QDir::isAbsolutePath(address))
        return QFileInfo(address).absoluteFilePath();
    return address;
}

// Waits for the engine's reply to a call; its failure as the player's error.
QCoro::Task<void> finish(QFuture<void> reply)
{
    try {
        co_await reply;
        reply.waitForFinished();
    } catch (const MpvError &e) {
        throw KestroError(e.message());
    }
}

} // namespace

QStringList engineHeaderLines(const PlaybackHeaders &headers)
{
    QStringList lines;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString name = withoutLineBreaks(it.key()).trimmed();
        if (!isUsableHeaderName(name))
            continue;
        lines.append(name + QStringLiteral(": ") + withoutLineBreaks(it.value()).trimmed());
    }
    return lines;
}

namespace {

// A player with the default settings made ahead on a worker is taken when there is one.
std::unique_ptr<MpvPlayer> makePlayer(const MpvPlayerSettings &settings)
{
    if (settings.overrides.isEmpty())
        if (std::unique_ptr<MpvPlayer> prepared = MediaEngine::takePreparedPlayer())
            return prepared;
    return std::make_unique<MpvPlayer>(settings);
}

} // namespace

MpvPlaybackEngine::MpvPlaybackEngine() : MpvPlaybackEngine(Options{}) {}

MpvPlaybackEngine::MpvPlaybackEngine(const Options &options, QObject *parent)
    : PlaybackEngine(parent),
      _player(options.mediaEngine ? options.mediaEngine->createPlayer(options.player) : makePlayer(options.player))
{
    connect(_player.get(), &MpvPlayer::propertyChanged, this, &MpvPlaybackEngine::handleProperty);
    connect(_player.get(), &MpvPlayer::logMessage, this, &MpvPlaybackEngine::handleLog);
    connect(_player.get(), &MpvPlayer::fileEnded, this, &MpvPlaybackEngine::handleFileEnded);
    connect(_player.get(), &MpvPlayer::fileStarted, this, [this](qint64 entry) {
        // A file the engine started before the latest open is already replaced.
        if (!isCurrentEntry(entry))
            return;
        _currentEntry = entry;
        _fileStarted = true;
        _fileLoaded = false;
        _eof = false;
        if (_awaitingStart) {
            _awaitingStart = false;
            _errorReportedForFile = false;
        }
        updateBuffering();
    });
    // The engine reports a property only when it differs from what it reported last; a new file with
    // the old file's duration or tracks would go unnoticed, so they are read again when it loads.
    connect(_player.get(), &MpvPlayer::fileLoaded, this, [this] {
        if (_awaitingStart)
            return;
        _fileLoaded = true;
        updatePlaying();
        updateBuffering();
        // Asked for without waiting: right after a load the core is busy opening the audio output.
        for (const QByteArray name : {"duration", "track-list", "volume", "eof-reached"})
            _player->requestProperty(name);
        if (std::optional<PlaybackSubtitleTrack> pending = std::exchange(_pendingSubtitle, std::nullopt)) {
            try {
                addExternalSubtitle(*pending);
            } catch (const std::exception &error) {
                qWarning("media engine: the subtitle file could not be added: %s", error.what());
            }
        }
    });
    connect(_player.get(), &MpvPlayer::playbackRestarted, this, [this] {
        _player->requestProperty("video-params");
    });
    if (options.video) {
        // Without a window's video output, the backend the environment asks for (software unless
        // the graphics hardware renders).
        _video = options.videoOutput ? options.videoOutput->createRenderer(_player.get())
                                     : VideoOutput().createRenderer(_player.get());
    }
}

MpvPlaybackEngine::~MpvPlaybackEngine()
{
    dispose();
}

void MpvPlaybackEngine::run(const std::function<void()> &operation)
{
    if (_disposed)
        throw KestroError(QStringLiteral("The player was closed."));
    try {
        operation();
    } catch (const MpvError &e) {
        throw KestroError(e.message());
    }
}

QCoro::Task<void> MpvPlaybackEngine::open(QString url, PlaybackHeaders headers)
{
    const QString address = url.trimmed();
    if (!isPermittedStreamAddress(address))
        throw KestroError(QStringLiteral("This kind of stream address is not supported."));
    run([&] {
        // Tracks of the old file are gone from here on; its remaining lines are not this file's errors.
        _trackList.clear();
        _requestedAudio = QStringLiteral("auto");
        _requestedSubtitle = QStringLiteral("auto");
        _externalSubtitles.clear();
        _pendingSubtitle.reset();
        _awaitingStart = true;
        _errorReportedForFile = false;
        // The old file is gone for the reports from here on: until the new one starts nothing plays,
        // buffers or has reached its end.
        _fileStarted = false;
        _fileLoaded = false;
        _eof = false;
        _currentEntry = -1;
        resetReports();
        updateTracks();
        reportSubtitleLines({});
    });
    // Until the engine names the new file's entry, every file report is the old file's. The entry is
    // taken as the engine's reply comes in, before the reports that follow it. The open is not waited
    // for: what follows it goes to the engine after it, and a refused open is this file's error.
    const int open = ++_opens;
    _currentEntryKnown = false;
    QPointer<MpvPlaybackEngine> self(this);
    run([&] {
        _player->loadFileAsync(address, engineHeaderLines(headers))
            .then(QtFuture::Launch::Sync,
                  [self, open](qint64 entry) {
                      if (self && open == self->_opens) {
                          self->_currentEntry = entry;
                          self->_currentEntryKnown = true;
                      }
                  })
            .onFailed([self, open](const MpvError &error) {
                if (!self || open != self->_opens)
                    return;
                self->_currentEntryKnown = true;
                if (!self->_disposed)
                    self->emitError(error.message());
            });
    });
    send("play", [this] { return _player->setPropertyAsync("pause", false); });
    co_return;
}

// Stop, play, pause and the settings go to the engine's ordered queue and are not waited for: the core
// may be busy opening a stream, the audio output or a seek, and nothing the controller does next needs
// their reply (what follows goes to the engine after them). A refusal is logged.
void MpvPlaybackEngine::send(const QByteArray &what, const std::function<QFuture<void>()> &call)
{
    QFuture<void> reply;
    run([&] { reply = call(); });
    QPointer<MpvPlaybackEngine> self(this);
    reply.onFailed([self, what](const MpvError &error) {
        // Calls cut short by the disposal need no mention.
        if (self && !self->_disposed)
            qWarning().noquote() << "media engine:" << what << "refused:" << error.message();
    });
}

QCoro::Task<void> MpvPlaybackEngine::stop()
{
    send("stop", [this] { return _player->commandAsync({"stop"}); });
    co_return;
}

QCoro::Task<void> MpvPlaybackEngine::play()
{
    send("play", [this] { return _player->setPropertyAsync("pause", false); });
    co_return;
}

QCoro::Task<void> MpvPlaybackEngine::pause()
{
    send("pause", [this] { return _player->setPropertyAsync("pause", true); });
    co_return;
}

QCoro::Task<void> MpvPlaybackEngine::seek(std::chrono::microseconds position)
{
    const double seconds = static_cast<double>(position.count()) / 1e6;
    // Waited for (the caller saves the position once the core has it), without holding up the interface.
    QFuture<void> reply;
    run([&] { reply = _player->commandAsync({"seek", QByteArray::number(seconds, 'f', 4), "absolute"}); });
    // Named first: GCC 12 mishandles temporaries in co_await expressions.
    QCoro::Task<void> seeking = finish(std::move(reply));
    co_await std::move(seeking);
}

QCoro::Task<void> MpvPlaybackEngine::setVolume(double volume)
{
    send("volume", [&] { return _player->setPropertyAsync("volume", volume); });
    co_return;
}

QCoro::Task<void> MpvPlaybackEngine::setRate(double rate)
{
    send("speed", [&] { return _player->setPropertyAsync("speed", rate); });
    co_return;
}

QCoro::Task<void> MpvPlaybackEngine::setAudioTrack(QString id)
{
    send("audio track", [&] { return _player->setPropertyAsync("aid", id.toUtf8()); });
    _requestedAudio = id;
    updateTracks();
    co_return;
}

QCoro::Task<void> MpvPlaybackEngine::setSubtitleTrack(PlaybackSubtitleTrack track)
{
    // The engine's track to select, when the track is one the engine lists.
    std::optional<QByteArray> engineId;
    run([&] {
        _player->clearSubtitleText();
        reportSubtitleLines({});
        if (!track.uri && !track.data) {
            engineId = track.id.toUtf8();
            return;
        }
        // A track added before is selected again by its engine id.
        for (const QVariant &entry : std::as_const(_trackList)) {
            const QVariantMap map = entry.toMap();
            const auto known = _externalSubtitles.constFind(map.value(QStringLiteral("external-filename")).toString());
            if (map.value(QStringLiteral("type")) == QStringLiteral("sub") && known != _externalSubtitles.cend()
                && known->id == track.id) {
                engineId = map.value(QStringLiteral("id")).toByteArray();
                return;
            }
        }
        if (track.uri && !isPermittedSubtitleAddress(track.id))
            throw KestroError(QStringLiteral("This subtitle address is not supported."));
        _requestedSubtitle = track.id;
        // The engine takes an added file only once the media is loaded: until then it waits.
        if (!_fileLoaded) {
            _pendingSubtitle = track;
            return;
        }
        addExternalSubtitle(track);
    });
    if (!engineId)
        co_return;
    send("subtitle track", [&] { return _player->setPropertyAsync("sid", *engineId); });
    _requestedSubtitle = track.id;
    updateTracks();
}

void MpvPlaybackEngine::addExternalSubtitle(const PlaybackSubtitleTrack &track)
{
    QString file;
    if (track.uri) {
        file = localPath(track.id.trimmed());
    } else {
        auto temporary = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kestro-subtitle-XXXXXX.srt"));
        if (!temporary->open() || temporary->write(track.id.toUtf8()) < 0 || !temporary->flush())
            throw KestroError(QStringLiteral("The subtitle could not be prepared."));
        file = temporary->fileName();
        _subtitleFiles.push_back(std::move(temporary));
    }
    _externalSubtitles.insert(file, track);
    _player->addSubtitle(file, track.title.value_or(QStringLiteral("external")).toUtf8(),
                         track.language.value_or(QStringLiteral("auto")).toUtf8());
}

QCoro::Task<void> MpvPlaybackEngine::setSubtitleDelay(QString seconds)
{
    // Finished once the engine holds the value (a read right after gives it), or failed with its refusal.
    QFuture<void> reply;
    run([&] { reply = _player->setPropertyAsync("sub-delay", seconds.toUtf8()); });
    QCoro::Task<void> applying = finish(std::move(reply));
    co_await std::move(applying);
}

VideoFrameSource *MpvPlaybackEngine::videoOutput() const
{
    return _video.get();
}

QFuture<void> MpvPlaybackEngine::dispose()
{
    if (_disposed)
        return _disposal;
    _disposed = true;
    disconnect(_player.get(), nullptr, this, nullptr);
    _disposal = _player->dispose();
    _video.reset();
    // The engine may still hold the files open while it winds down; removing their names is safe.
    _subtitleFiles.clear();
    return _disposal;
}

void MpvPlaybackEngine::emitError(const QString &text)
{
    _errorReportedForFile = true;
    reportError(text);
}

void MpvPlaybackEngine::handleLog(const QByteArray &prefix, const QByteArray &level, const QString &text)
{
    if (level != "error" && level != "fatal")
        return;
    if (!isPlaybackError(prefix, text) || _awaitingStart || _errorReportedForFile)
        return;
    emitError(text);
}

bool MpvPlaybackEngine::isCurrentEntry(qint64 entry) const
{
    return _currentEntryKnown && (_currentEntry < 0 || entry < 0 || entry == _currentEntry);
}

void MpvPlaybackEngine::handleFileEnded(MpvPlayer::EndReason reason, int error, qint64 entry)
{
    // The end of the file that an open replaced belongs to that file, not to the new one.
    if (!isCurrentEntry(entry))
        return;
    // A playlist hands over to its entries: the one that starts next is this open's file.
    if (reason == MpvPlayer::EndReason::redirect) {
        _currentEntry = -1;
        _awaitingStart = true;
        return;
    }
    const bool failed = reason == MpvPlayer::EndReason::error && !_awaitingStart && !_errorReportedForFile;
    _fileStarted = false;
    _fileLoaded = false;
    updatePlaying();
    updateBuffering();
    if (failed)
        emitError(mpvErrorText(error));
}

void MpvPlaybackEngine::updatePlaying()
{
    reportPlaying(_fileLoaded && !_paused && !_eof);
}

void MpvPlaybackEngine::updateBuffering()
{
    reportBuffering(_fileStarted && !_paused && !_eof && (_pausedForCache || _coreIdle));
}

void MpvPlaybackEngine::handleProperty(const QByteArray &name, const QVariant &value)
{
    using std::chrono::microseconds;
    auto micros = [](const QVariant &seconds) {
        return microseconds(static_cast<std::int64_t>(std::llround(seconds.toDouble() * 1e6)));
    };
    if (name == "pause") {
        _paused = value.toBool();
        updatePlaying();
        updateBuffering();
    } else if (name == "core-idle") {
        _coreIdle = value.toBool();
        updateBuffering();
    } else if (name == "paused-for-cache") {
        _pausedForCache = value.toBool();
        updateBuffering();
    } else if (name == "volume") {
        if (value.isValid())
            reportVolume(value.toDouble());
    } else if (_awaitingStart) {
        // Position, duration, end, picture and tracks still describe the file an open replaced.
        return;
    } else if (name == "time-pos") {
        if (value.isValid())
            reportPosition(micros(value));
    } else if (name == "duration") {
        reportDuration(value.isValid() ? micros(value) : microseconds(0));
    } else if (name == "eof-reached") {
        _eof = value.toBool();
        updatePlaying();
        updateBuffering();
        reportCompleted(_eof);
    } else if (name == "video-params") {
        const QVariantMap params = value.toMap();
        reportVideoSize(params.value(QStringLiteral("w")).toInt(), params.value(QStringLiteral("h")).toInt());
        int width = params.value(QStringLiteral("dw")).toInt();
        int height = params.value(QStringLiteral("dh")).toInt();
        const int rotation = params.value(QStringLiteral("rotate")).toInt();
        if (rotation != 0 && rotation != 180)
            std::swap(width, height);
        reportDisplaySize(width, height);
    } else if (name == "track-list") {
        _trackList = value.toList();
        updateTracks();
    } else if (name == "sub-text") {
        const QString text = value.toString();
        reportSubtitleLines(text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n')));
    }
}

void MpvPlaybackEngine::updateTracks()
{
    QList<PlaybackAudioTrack> audio = pseudoAudioTracks();
    QList<PlaybackSubtitleTrack> subtitles = pseudoSubtitleTracks();
    std::optional<PlaybackAudioTrack> selectedAudio;
    std::optional<PlaybackSubtitleTrack> selectedSubtitle;
    for (const QVariant &entry : std::as_const(_trackList)) {
        const QVariantMap map = entry.toMap();
        const QString type = map.value(QStringLiteral("type")).toString();
        const QString id = QString::number(map.value(QStringLiteral("id")).toLongLong());
        const bool selected = map.value(QStringLiteral("selected")).toBool();
        if (type == QStringLiteral("audio")) {
            PlaybackAudioTrack track{id, textField(map, QStringLiteral("title")), textField(map, QStringLiteral("lang")),
                                     textField(map, QStringLiteral("codec"))};
            audio.append(track);
            if (selected)
                selectedAudio = track;
        } else if (type == QStringLiteral("sub")) {
            PlaybackSubtitleTrack track{id, textField(map, QStringLiteral("title")), textField(map, QStringLiteral("lang")),
                                        false, false};
            const auto external = _externalSubtitles.constFind(map.value(QStringLiteral("external-filename")).toString());
            if (map.value(QStringLiteral("external")).toBool() && external != _externalSubtitles.cend()) {
                track.id = external->id;
                track.uri = external->uri;
                track.data = external->data;
                track.title = external->title ? external->title : track.title;
                track.language = external->language ? external->language : track.language;
            }
            subtitles.append(track);
            if (selected)
                selectedSubtitle = track;
        }
    }
    reportTracks(audio, subtitles);
    auto pseudoAudio = [&](const QString &id) { return id == QStringLiteral("no") ? audio[1] : audio[0]; };
    // An external track just added is the current one before the engine lists it.
    auto pseudoSubtitle = [&](const QString &id) {
        if (id == QStringLiteral("no"))
            return subtitles[1];
        for (const auto &external : std::as_const(_externalSubtitles)) {
            if (external.id == id)
                return external;
        }
        // Once the file lists its tracks, an automatic choice that picked none shows no subtitle: off.
        if (!_trackList.isEmpty() && id == QStringLiteral("auto"))
            return subtitles[1];
        return subtitles[0];
    };
    reportCurrentTracks(selectedAudio.value_or(pseudoAudio(_requestedAudio)),
                        selectedSubtitle.value_or(pseudoSubtitle(_requestedSubtitle)));
}

} // namespace kestro
