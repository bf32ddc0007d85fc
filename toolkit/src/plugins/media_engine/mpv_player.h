#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct mpv_handle;

namespace kestro {

// A failed libmpv call (refused option, property or command), with libmpv's own error text.
class MpvError : public std::runtime_error {
public:
    MpvError(const QString &message, int code) : std::runtime_error(message.toStdString()), _message(message), _code(code) {}
    const QString &message() const noexcept { return _message; }
    int code() const noexcept { return _code; }

private:
    QString _message;
    int _code;
};

// Creation options of one player: `overrides` are applied after the player's own options (tests use
// "ao" = "null"; the safety options cannot be overridden).
struct MpvPlayerSettings {
    QList<QPair<QByteArray, QByteArray>> overrides;
};

// One libmpv player. Everything about it runs on the thread that created it (the GUI thread): libmpv's
// events are drained there, and every call blocks only as long as libmpv takes to accept it.
//
// The player runs no scripts, reads no configuration, never starts an external downloader and never
// opens a local file named by a network stream or playlist. Request
// headers set with loadFile() are applied while that file is loaded and cleared when it is unloaded, so
// every HTTP request of the file carries them; they are handed over as a list, so commas survive.
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    enum class EndReason { eof, stop, quit, error, redirect, unknown };
    Q_ENUM(EndReason)

    explicit MpvPlayer(const MpvPlayerSettings &settings = {}, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // The options this player was created with, in order, and those libmpv refused (skipped, not fatal).
    static QList<QPair<QByteArray, QByteArray>> defaultOptions();
    // Engine cores of the whole process that are not destroyed yet.
    static int liveEngines();
    const QList<QByteArray> &skippedOptions() const { return _skippedOptions; }
    // The properties observed and reported through propertyChanged().
    static const QList<QByteArray> &observedProperties();

    // The raw handle, for the video output's render context; null after dispose().
    mpv_handle *handle() const { return _handle; }
    bool isDisposed() const { return _handle == nullptr; }
    // While `disposing` goes out.
    bool isDisposing() const { return _disposed && _handle != nullptr; }

    // Loads an address in place of the current file. `headerLines` are "Name: value" lines. Returns the
    // playlist entry of the new file (as fileStarted and fileEnded name it), or -1 when unknown. The core
    // is given the file at once, ahead of the calls below that are still queued (a video output's
    // options, say): to open after them, use loadFileAsync().
    qint64 loadFile(const QString &address, const QStringList &headerLines);
    // Adds an external subtitle (a local path or an address) and selects it. It is fetched without the
    // current file's request headers.
    void addSubtitle(const QString &address, const QByteArray &title, const QByteArray &language);
    void command(const QList<QByteArray> &arguments);
    // The calls below change the player without waiting for the core (which may be busy opening the
    // audio output, a stream or a seek): each future finishes when the core has run the call, with an
    // MpvError when it failed or the player was disposed first. They run one at a time, in the order
    // given, so that a stop, a pause or a property set never overtakes the open that came before it
    // (the engine may reorder calls that are in flight together).
    //
    // A command; commands and opens not yet handed to the core when loadFileAsync() (or loadFile())
    // replaces the file are moot for the new file and are dropped (finished; a dropped open gives -1).
    QFuture<void> commandAsync(const QList<QByteArray> &arguments);
    // Loads an address in place of the current file, as loadFile() does; the future gives the new
    // file's playlist entry (-1 when unknown). The headers are handed over when the core is given it.
    QFuture<qint64> loadFileAsync(const QString &address, const QStringList &headerLines);
    // Sets a property: a bool is a flag, a double a number, anything else its text.
    QFuture<void> setPropertyAsync(const QByteArray &name, const QVariant &value);
    void setProperty(const QByteArray &name, const QByteArray &value);
    void setFlag(const QByteArray &name, bool value);
    void setDouble(const QByteArray &name, double value);
    QVariant property(const QByteArray &name) const; // invalid when unavailable
    // Asks for a property's value without waiting for the core (which may be busy opening the audio
    // output or a stream): the value comes through propertyChanged() in its turn among the events,
    // invalid when unavailable.
    void requestProperty(const QByteArray &name);
    // Empties the reported subtitle lines at once (before another subtitle track is chosen), without
    // waiting for the engine's own report.
    void clearSubtitleText();

    // Ends the player: the `disposing` signal goes out first (the video output hands over the end of its
    // render context), then the core is destroyed on a worker thread, after the steps given to
    // endBeforeCore() ran there in order. Safe to call twice.
    QFuture<void> dispose();
    // A step of the disposal that must run before the core is destroyed and may wait (joining a render
    // thread, freeing its render context); given while `disposing` goes out.
    void endBeforeCore(std::function<void()> step);

signals:
    void propertyChanged(const QByteArray &name, const QVariant &value);
    void logMessage(const QByteArray &prefix, const QByteArray &level, const QString &text);
    // `entry` is the playlist entry that loadFile() returned for the file.
    void fileStarted(qint64 entry);
    void fileLoaded();
    void fileEnded(kestro::MpvPlayer::EndReason reason, int error, qint64 entry);
    void playbackRestarted();
    void disposing();

private:
    struct WakeupRelay;
    void drainEvents();
    void handleHook(const QByteArray &name, quint64 id);
    void applyHeaderLines(const QStringList &lines);

    mpv_handle *_handle = nullptr;
    std::shared_ptr<WakeupRelay> _relay;
    QList<QByteArray> _skippedOptions;
    QStringList _pendingHeaderLines;
    QStringList _appliedHeaderLines;
    QFuture<void> _disposal;
    std::vector<std::function<void()>> _teardown;
    // The calls of commandAsync(), loadFileAsync() and setPropertyAsync(): the one the core runs (its
    // reply tag, 0 when none) and those waiting.
    struct QueuedCommand {
        enum class Kind { command, load, property };
        Kind kind = Kind::command;
        QList<QByteArray> arguments; // the command, or the property's name
        QVariant value;              // the property's value
        QStringList headerLines;     // of a load
        std::shared_ptr<QPromise<QVariant>> promise;
    };
    QFuture<QVariant> enqueue(QueuedCommand command);
    void dropMootCommands();
    void sendNextCommand();
    std::deque<QueuedCommand> _queuedCommands;
    std::shared_ptr<QPromise<QVariant>> _runningCommand;
    quint64 _runningTag = 0;
    quint64 _nextCommandTag = 0;
    bool _disposed = false;
    bool _draining = false;
};

// libmpv's text for an error code.
QString mpvErrorText(int code);

} // namespace kestro
