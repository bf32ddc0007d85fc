/*
 * Wraps one libmpv core. The constructor configures and starts it, a relay turns wake-ups from
 * libmpv's threads into a queued drainEvents() on the player's thread, and the events read there
 * become signals, hook answers and finished futures. Asynchronous commands and property sets share
 * one queue, with a single entry at the core at a time, while the synchronous calls bypass it.
 * dispose() cuts the wake-ups, fails what is outstanding and destroys the core on a worker; a null
 * _handle marks the player as disposed from then on.
 */
#include "plugins/media_engine/mpv_player.h"

#include <atomic>

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/client.h>

#include <clocale>
#include <mutex>
#include <utility>
#include <vector>

namespace kestro {

namespace {

// libmpv parses numbers with the C library and refuses to start under a locale with a decimal comma.
// Qt's application object switches LC_NUMERIC to the user's locale, so this runs before every player.
void ensureNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

// Options that keep the engine from running anything on its own: no user scripts, no configuration
// files, no external downloader for failed HTTP opens, no built-in script overlays, and no local file
// or other unsafe entry taken from a playlist that came over the network. A player never starts
// without them.
const QList<QPair<QByteArray, QByteArray>> &safetyOptions()
{
    static const QList<QPair<QByteArray, QByteArray>> options{
        {"config", "no"},
        {"load-unsafe-playlists", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
    };
    return options;
}

// Protocols the demuxer may open for what a stream names itself (HLS segments and keys, DASH parts).
// "file" is not among them: a manifest from the network must never make the engine read a local file.
QByteArray demuxerOptions()
{
    const QList<QByteArray> protocols{"udp", "rtp", "tcp", "tls", "data", "http", "https", "crypto"};
    // The brackets keep the commas of the protocol list from being read as separators between the
    // settings.
    const QList<QByteArray> settings{"seg_max_retry=5", "strict=experimental", "allowed_extensions=ALL",
                                     "protocol_whitelist=[" + protocols.join(',') + "]"};
    return settings.join(',');
}

// Copies a node tree into Qt values, calling itself for arrays and maps. The result shares no
// memory with the node, so the caller can free the node right afterwards. A format not listed
// gives an invalid QVariant.
QVariant toVariant(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return static_cast<qint64>(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(toVariant(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    default:
        return {};
    }
}

// Unpacks an event's property by the format it came in. An unavailable property arrives without
// data and gives an invalid QVariant, which receivers can tell from 0 or false. For strings the
// data is the address of a char pointer, hence the double indirection.
QVariant propertyValue(const mpv_event_property &property)
{
    if (!property.data)
        return {};
    switch (property.format) {
    case MPV_FORMAT_FLAG:
        return *static_cast<int *>(property.data) != 0;
    case MPV_FORMAT_INT64:
        return static_cast<qint64>(*static_cast<int64_t *>(property.data));
    case MPV_FORMAT_DOUBLE:
        return *static_cast<double *>(property.data);
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(*static_cast<char **>(property.data));
    case MPV_FORMAT_NODE:
        return toVariant(*static_cast<mpv_node *>(property.data));
    default:
        return {};
    }
}

struct ObservedProperty {
    QByteArray name;
    mpv_format format;
};

// The constructor observes these in the given formats, and observedProperties() takes its names
// from the same list, so the two cannot drift apart. propertyValue() has to handle each format
// used here.
const QList<ObservedProperty> &observed()
{
    static const QList<ObservedProperty> list{
        {"pause", MPV_FORMAT_FLAG},
        {"time-pos", MPV_FORMAT_DOUBLE},
        {"duration", MPV_FORMAT_DOUBLE},
        {"playlist-playing-pos", MPV_FORMAT_INT64},
        {"volume", MPV_FORMAT_DOUBLE},
        {"speed", MPV_FORMAT_DOUBLE},
        {"core-idle", MPV_FORMAT_FLAG},
        {"paused-for-cache", MPV_FORMAT_FLAG},
        {"demuxer-cache-time", MPV_FORMAT_DOUBLE},
        {"cache-buffering-state", MPV_FORMAT_INT64},
        {"audio-params", MPV_FORMAT_NODE},
        {"audio-bitrate", MPV_FORMAT_DOUBLE},
        {"audio-device", MPV_FORMAT_STRING},
        {"audio-device-list", MPV_FORMAT_NODE},
        {"video-params", MPV_FORMAT_NODE},
        {"track-list", MPV_FORMAT_NODE},
        {"eof-reached", MPV_FORMAT_FLAG},
        {"idle-active", MPV_FORMAT_FLAG},
        {"sub-text", MPV_FORMAT_STRING},
        {"secondary-sub-text", MPV_FORMAT_STRING},
    };
    return list;
}

MpvPlayer::EndReason endReason(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return MpvPlayer::EndReason::eof;
    case MPV_END_FILE_REASON_STOP:
        return MpvPlayer::EndReason::stop;
    case MPV_END_FILE_REASON_QUIT:
        return MpvPlayer::EndReason::quit;
    case MPV_END_FILE_REASON_ERROR:
        return MpvPlayer::EndReason::error;
    case MPV_END_FILE_REASON_REDIRECT:
        return MpvPlayer::EndReason::redirect;
    default:
        return MpvPlayer::EndReason::unknown;
    }
}

constexpr quint64 hookOnLoad = 1;
constexpr quint64 hookOnUnload = 2;
// The reply tag of requestProperty(); the tags of commandAsync() come after it.
constexpr quint64 propertyRead = 3;
// Command tags count up from this number, which leaves 0 free to mean that nothing is running and
// keeps a command's reply apart from that of a property read.
constexpr quint64 firstCommandTag = 16;

// The error is kept in the future and thrown again where the result is asked for. The promise has
// already been started by enqueue(), so only finishing is left.
void failCommand(QPromise<QVariant> &promise, const MpvError &error)
{
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
}

// A command dropped before it reached the core ends here too, with an invalid QVariant: its future
// succeeds, and loadFileAsync() turns that value into -1.
void finishCommand(QPromise<QVariant> &promise, const QVariant &result = {})
{
    promise.addResult(result);
    promise.finish();
}

// The playlist entry a loadfile command's result names, -1 when it names none.
qint64 loadedEntry(const QVariant &result)
{
    const QVariant entry = result.toMap().value(QStringLiteral("playlist_entry_id"));
    return entry.isValid() ? entry.toLongLong() : -1;
}

} // namespace

QString mpvErrorText(int code)
{
    return QString::fromUtf8(mpv_error_string(code));
}

// Carries libmpv's wake-up calls (from its own threads) to the player's thread. The player clears
// `target` before the core goes away; the relay itself lives until the core is destroyed.
struct MpvPlayer::WakeupRelay {
    // Guards the two fields below, which libmpv's threads and the player's thread both use.
    std::mutex mutex;
    MpvPlayer *target = nullptr;
    // True from the queuing of a drain until drainEvents() begins. Ten wake-ups before the
    // player's thread gets its turn thus queue one drain, not ten.
    bool scheduled = false;

    static void wakeup(void *data)
    {
        auto *relay = static_cast<WakeupRelay *>(data);
        std::lock_guard lock(relay->mutex);
        if (!relay->target || relay->scheduled)
            return;
        relay->scheduled = true;
        MpvPlayer *target = relay->target;
        // Queued with the mutex still held: dispose() needs the same mutex to clear target, so the
        // player cannot get past that step while its address is in use here. If the player is
        // deleted before the call is delivered, Qt drops the call.
        QMetaObject::invokeMethod(target, [target] { target->drainEvents(); }, Qt::QueuedConnection);
    }
};

// Set after the safety options and before a caller's overrides, so for a name in both lists the
// override is set last. The core starts idle and paused with no video track selected. Each of the
// two demuxer limits is 32 * 1024 * 1024 = 33554432 bytes.
QList<QPair<QByteArray, QByteArray>> MpvPlayer::defaultOptions()
{
    return {
        {"vid", "no"},
        {"vo", "null"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"cache", "yes"},
        {"cache-on-disk", "yes"},
        {"hr-seek", "yes"},
        {"hr-seek-framedrop", "no"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"demuxer-max-bytes", "33554432"},
        {"demuxer-max-back-bytes", "33554432"},
        {"demuxer-lavf-o", demuxerOptions()},
        {"sub-ass", "no"},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
    };
}

const QList<QByteArray> &MpvPlayer::observedProperties()
{
    static const QList<QByteArray> names = [] {
        QList<QByteArray> result;
        for (const auto &p : observed())
            result.append(p.name);
        return result;
    }();
    return names;
}

namespace {

// Engine cores created and not yet destroyed, in the whole process.
std::atomic<int> &liveCores()
{
    // Raised once mpv_create() has succeeded and lowered only after mpv_terminate_destroy(), so a
    // core still ending on a worker counts. It is atomic because that worker does the lowering.
    static std::atomic<int> count{0};
    return count;
}

} // namespace

int MpvPlayer::liveEngines()
{
    return liveCores().load();
}

// Either throws MpvError or leaves a running core. Options are set before mpv_initialize(), since
// many of them cannot be changed later; observers and hooks follow once the core is up, and the
// wake-up callback comes last.
MpvPlayer::MpvPlayer(const MpvPlayerSettings &settings, QObject *parent)
    : QObject(parent), _relay(std::make_shared<WakeupRelay>())
{
    ensureNumericLocale();
    _handle = mpv_create();
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine could not be created."), MPV_ERROR_NOMEM);
    ++liveCores();

    // Ends the half-built core before throwing, because the destructor does not run for an object
    // whose constructor throws.
    auto fail = [this](const QString &message, int code) {
        mpv_terminate_destroy(_handle);
        --liveCores();
        _handle = nullptr;
        _disposed = true;
        throw MpvError(message, code);
    };
    for (const auto &[name, value] : safetyOptions()) {
        if (int rc = mpv_set_option_string(_handle, name.constData(), value.constData()); rc < 0)
            fail(QStringLiteral("The media engine refused option %1: %2")
                     .arg(QString::fromUtf8(name), mpvErrorText(rc)), rc);
    }
    auto isSafetyOption = [](const QByteArray &name) {
        for (const auto &option : safetyOptions())
            if (option.first == name)
                return true;
        return false;
    };
    auto options = defaultOptions();
    options.append(settings.overrides);
    for (const auto &[name, value] : options) {
        // An override with the name of a safety option is passed over silently: it is not set and
        // does not appear in _skippedOptions.
        if (isSafetyOption(name))
            continue;
        if (int rc = mpv_set_option_string(_handle, name.constData(), value.constData()); rc < 0) {
            // Options differ between engine versions; one the engine does not know is left out.
            _skippedOptions.append(name);
            qDebug().noquote() << "media engine: option skipped:" << name << mpvErrorText(rc);
        }
    }
    if (int rc = mpv_initialize(_handle); rc < 0)
        fail(QStringLiteral("The media engine could not start: %1").arg(mpvErrorText(rc)), rc);

    mpv_request_log_messages(_handle, "error");
    // libmpv also reports each observed property once at the start, so receivers get the initial
    // values without asking for them.
    for (const auto &p : observed())
        mpv_observe_property(_handle, 0, p.name.constData(), p.format);
    // The core stands still at a hook until mpv_hook_continue() is called. That gives handleHook()
    // the time to set the request headers before a file is opened and to clear them after it.
    mpv_hook_add(_handle, hookOnLoad, "on_load", 0);
    mpv_hook_add(_handle, hookOnUnload, "on_unload", 0);

    // The target is set before the callback is installed, as a wake-up that finds no target queues
    // nothing. libmpv gets a plain pointer to the relay, so the relay has to outlive the core;
    // dispose() sees to that by giving the worker a share of it.
    _relay->target = this;
    mpv_set_wakeup_callback(_handle, &WakeupRelay::wakeup, _relay.get());
}

MpvPlayer::~MpvPlayer()
{
    // The returned future is not waited for, so deleting a player does not block on the core's
    // end.
    dispose();
}

// Blocks until the core has taken the open, but not until the file is loaded. The entry returned
// is the number that fileStarted() and fileEnded() later carry for this file, or -1 when the core
// names none.
qint64 MpvPlayer::loadFile(const QString &address, const QStringList &headerLines)
{
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    dropMootCommands();
    // The headers do not travel with the command. They wait here until the load hook is drained
    // and handleHook() applies them.
    _pendingHeaderLines = headerLines;
    const QByteArray target = address.toUtf8();
    const char *argv[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_node result;
    if (int rc = mpv_command_ret(_handle, argv, &result); rc < 0)
        throw MpvError(mpvErrorText(rc), rc);
    const qint64 entry = loadedEntry(toVariant(result));
    // The contents of the result were allocated by libmpv and are the caller's to free.
    mpv_free_node_contents(&result);
    return entry;
}

void MpvPlayer::dropMootCommands()
{
    // Commands for the file being replaced and opens that a newer open replaces, not given to the core
    // yet, are moot; property sets still run, in their turn.
    std::deque<QueuedCommand> kept;
    // A queue of open, volume, seek shrinks to volume alone, and the other two finish without an
    // error. A command already at the core is left alone and finishes with its own reply.
    for (QueuedCommand &queued : _queuedCommands) {
        if (queued.kind != QueuedCommand::Kind::property)
            finishCommand(*queued.promise);
        else
            kept.push_back(std::move(queued));
    }
    _queuedCommands = std::move(kept);
}

void MpvPlayer::addSubtitle(const QString &address, const QByteArray &title, const QByteArray &language)
{
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    // The request headers belong to the stream's provider; a subtitle from elsewhere is fetched without
    // them. The engine loads the subtitle within the command, so the stream's headers are back before
    // anything else of it is requested.
    const QStringList streamHeaders = _appliedHeaderLines;
    // The copy above is needed because applyHeaderLines({}) empties _appliedHeaderLines when it
    // succeeds.
    if (!streamHeaders.isEmpty())
        applyHeaderLines({});
    try {
        command({"sub-add", address.toUtf8(), "select", title, language});
    } catch (...) {
        // A failed subtitle must not cost the stream its headers, so they are put back before the
        // error goes on.
        if (!streamHeaders.isEmpty())
            applyHeaderLines(streamHeaders);
        throw;
    }
    if (!streamHeaders.isEmpty())
        applyHeaderLines(streamHeaders);
}

// Blocks until the core has run the command, ahead of anything still waiting in the queue.
void MpvPlayer::command(const QList<QByteArray> &arguments)
{
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    std::vector<const char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto &argument : arguments)
        argv.push_back(argument.constData());
    // libmpv finds the end of the arguments by this null. The other pointers borrow from
    // `arguments`, which outlives the call.
    argv.push_back(nullptr);
    if (int rc = mpv_command(_handle, argv.data()); rc < 0)
        throw MpvError(mpvErrorText(rc), rc);
}

// Common path of commandAsync(), loadFileAsync() and setPropertyAsync(). Errors, including a
// disposed player, arrive through the future and are not thrown from the call as in the
// synchronous methods.
QFuture<QVariant> MpvPlayer::enqueue(QueuedCommand command)
{
    command.promise = std::make_shared<QPromise<QVariant>>();
    // Taken before the command is moved away: sendNextCommand() may pass the promise on, or
    // already fail it, before this method returns.
    QFuture<QVariant> future = command.promise->future();
    command.promise->start();
    if (!_handle) {
        failCommand(*command.promise, MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED));
        return future;
    }
    _queuedCommands.push_back(std::move(command));
    sendNextCommand();
    return future;
}

QFuture<void> MpvPlayer::commandAsync(const QList<QByteArray> &arguments)
{
    QueuedCommand command;
    command.arguments = arguments;
    // The conversion drops the result but keeps completion and error.
    return QFuture<void>(enqueue(std::move(command)));
}

QFuture<qint64> MpvPlayer::loadFileAsync(const QString &address, const QStringList &headerLines)
{
    // Of several quick opens only the newest waits: with A at the core and B queued, opening C
    // finishes B with -1 and puts C next after A.
    dropMootCommands();
    QueuedCommand command;
    command.kind = QueuedCommand::Kind::load;
    command.arguments = {"loadfile", address.toUtf8(), "replace"};
    command.headerLines = headerLines;
    // Sync runs the conversion where the promise is finished, without an event loop or a worker.
    // An error skips it and reaches the returned future unchanged.
    return enqueue(std::move(command)).then(QtFuture::Launch::Sync, [](const QVariant &result) {
        return loadedEntry(result);
    });
}

QFuture<void> MpvPlayer::setPropertyAsync(const QByteArray &name, const QVariant &value)
{
    QueuedCommand command;
    command.kind = QueuedCommand::Kind::property;
    command.arguments = {name};
    command.value = value;
    return QFuture<void>(enqueue(std::move(command)));
}

// Gives the core one entry and stops, because _runningTag is then set. The reply, handled in
// drainEvents(), clears the tag and calls this again, so entries run in the order they were
// queued.
void MpvPlayer::sendNextCommand()
{
    while (!_runningTag && _handle && !_queuedCommands.empty()) {
        QueuedCommand next = std::move(_queuedCommands.front());
        _queuedCommands.pop_front();
        const quint64 tag = firstCommandTag + _nextCommandTag++;
        int rc = 0;
        if (next.kind == QueuedCommand::Kind::property) {
            const QByteArray &name = next.arguments.constFirst();
            // The engine copies the value before the call returns.
            if (next.value.typeId() == QMetaType::Bool) {
                int flag = next.value.toBool() ? 1 : 0;
                rc = mpv_set_property_async(_handle, tag, name.constData(), MPV_FORMAT_FLAG, &flag);
            } else if (next.value.typeId() == QMetaType::Double) {
                double number = next.value.toDouble();
                rc = mpv_set_property_async(_handle, tag, name.constData(), MPV_FORMAT_DOUBLE, &number);
            } else {
                // Other types go as text for the core to parse; an int 5 is sent as "5".
                const QByteArray text = next.value.toByteArray();
                const char *data = text.constData();
                rc = mpv_set_property_async(_handle, tag, name.constData(), MPV_FORMAT_STRING, &data);
            }
        } else {
            // The headers of a file go with the open that names it: the core asks for them (its load
            // hook) only once it has been given that open.
            if (next.kind == QueuedCommand::Kind::load)
                _pendingHeaderLines = next.headerLines;
            std::vector<const char *> argv;
            argv.reserve(next.arguments.size() + 1);
            for (const auto &argument : next.arguments)
                argv.push_back(argument.constData());
            argv.push_back(nullptr);
            rc = mpv_command_async(_handle, tag, argv.data());
        }
        // A refused entry gets no reply event, so its promise is failed here and the loop tries
        // the next one. Without that the queue would stand still.
        if (rc < 0) {
            failCommand(*next.promise, MpvError(mpvErrorText(rc), rc));
            continue;
        }
        // The reply may already lie in the core's event queue, but only drainEvents() reads it, on
        // the player's thread, so setting the tag after the call loses nothing.
        _runningTag = tag;
        _runningCommand = std::move(next.promise);
    }
}

// Takes effect at once and does not wait its turn: an asynchronous set of the same property that
// is still queued runs later and wins.
void MpvPlayer::setProperty(const QByteArray &name, const QByteArray &value)
{
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    if (int rc = mpv_set_property_string(_handle, name.constData(), value.constData()); rc < 0)
        throw MpvError(mpvErrorText(rc), rc);
}

void MpvPlayer::setFlag(const QByteArray &name, bool value)
{
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    // libmpv reads a flag as an int, so the address of the bool itself would not do.
    int flag = value ? 1 : 0;
    if (int rc = mpv_set_property(_handle, name.constData(), MPV_FORMAT_FLAG, &flag); rc < 0)
        throw MpvError(mpvErrorText(rc), rc);
}

void MpvPlayer::setDouble(const QByteArray &name, double value)
{
    if (!_handle)
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    if (int rc = mpv_set_property(_handle, name.constData(), MPV_FORMAT_DOUBLE, &value); rc < 0)
        throw MpvError(mpvErrorText(rc), rc);
}

// Asks for a node, so that one path serves every property type. A disposed player, an unknown name
// and a property without a value all give an invalid QVariant instead of an exception.
QVariant MpvPlayer::property(const QByteArray &name) const
{
    if (!_handle)
        return {};
    mpv_node node;
    if (mpv_get_property(_handle, name.constData(), MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant value = toVariant(node);
    mpv_free_node_contents(&node);
    return value;
}

// The answer comes as propertyChanged(), like that of an observed property. A request the core
// refuses at once emits it from inside this call with an invalid value; a disposed player emits
// nothing.
void MpvPlayer::requestProperty(const QByteArray &name)
{
    if (!_handle)
        return;
    if (int rc = mpv_get_property_async(_handle, propertyRead, name.constData(), MPV_FORMAT_NODE); rc < 0)
        emit propertyChanged(name, QVariant());
}

// Tells receivers that both texts are empty without changing anything in the engine.
void MpvPlayer::clearSubtitleText()
{
    emit propertyChanged(QByteArrayLiteral("sub-text"), QString());
    emit propertyChanged(QByteArrayLiteral("secondary-sub-text"), QString());
}

// Passes the lines as an array of strings, so a comma inside a header does not split it in two.
// The nodes borrow the bytes held in `storage`, which therefore has to live until
// mpv_set_property() has returned.
void MpvPlayer::applyHeaderLines(const QStringList &lines)
{
    QList<QByteArray> storage;
    storage.reserve(lines.size());
    for (const auto &line : lines)
        storage.append(line.toUtf8());
    std::vector<mpv_node> values(storage.size());
    for (qsizetype i = 0; i < storage.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(storage[i].constData());
    }
    mpv_node_list list{static_cast<int>(values.size()), values.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    // A failure is only logged. _appliedHeaderLines keeps the last list the core accepted, which
    // is what addSubtitle() later restores.
    if (int rc = mpv_set_property(_handle, "http-header-fields", MPV_FORMAT_NODE, &node); rc < 0)
        qWarning().noquote() << "media engine: request headers not applied:" << mpvErrorText(rc);
    else
        _appliedHeaderLines = lines;
}

void MpvPlayer::handleHook(const QByteArray &name, quint64 id)
{
    if (name == "on_load")
        applyHeaderLines(_pendingHeaderLines);
    else if (name == "on_unload")
        applyHeaderLines({});
    // Reached for every hook, whatever its name and even when the headers were not accepted,
    // because the core would otherwise stay held.
    mpv_hook_continue(_handle, id);
}

void MpvPlayer::drainEvents()
{
    {
        std::lock_guard lock(_relay->mutex);
        // Cleared before any event is read, so a wake-up during the loop queues another drain.
        // Cleared afterwards, an event arriving just after the last read could lie unnoticed.
        _relay->scheduled = false;
    }
    // A slot may run an event loop of its own and so bring a second drain here. It leaves at once,
    // since another mpv_wait_event() would invalidate the event the outer loop is handling; that
    // loop reads the rest.
    if (_draining)
        return;
    _draining = true;
    // A slot may dispose of the player or delete it, so both are checked before each further read.
    QPointer<MpvPlayer> self(this);
    while (self && _handle) {
        // With a timeout of 0 this never blocks; MPV_EVENT_NONE means the queue is empty.
        mpv_event *event = mpv_wait_event(_handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            emit propertyChanged(QByteArray(property->name), propertyValue(*property));
            break;
        }
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (event->reply_userdata == propertyRead && property)
                emit propertyChanged(QByteArray(property->name),
                                     event->error < 0 ? QVariant() : propertyValue(*property));
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY: {
            // A reply that does not carry the running tag is ignored.
            if (!_runningTag || event->reply_userdata != _runningTag)
                break;
            // Promise and tag are cleared before the promise is finished, because a continuation
            // may run at once and queue more. It then finds the core free and sends the next
            // entry, and the sendNextCommand() below sees the new tag and does nothing.
            const std::shared_ptr<QPromise<QVariant>> promise = std::exchange(_runningCommand, nullptr);
            _runningTag = 0;
            if (event->error < 0) {
                failCommand(*promise, MpvError(mpvErrorText(event->error), event->error));
            } else {
                // Only a command's reply holds a result; a property set finishes with an invalid
                // QVariant.
                const auto *reply = event->event_id == MPV_EVENT_COMMAND_REPLY
                                        ? static_cast<const mpv_event_command *>(event->data)
                                        : nullptr;
                finishCommand(*promise, reply ? toVariant(reply->result) : QVariant());
            }
            sendNextCommand();
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *message = static_cast<mpv_event_log_message *>(event->data);
            emit logMessage(QByteArray(message->prefix), QByteArray(message->level),
                            QString::fromUtf8(message->text).trimmed());
            break;
        }
        case MPV_EVENT_START_FILE: {
            const auto *start = static_cast<mpv_event_start_file *>(event->data);
            emit fileStarted(start ? start->playlist_entry_id : -1);
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            emit fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            emit fileEnded(endReason(end->reason), end->error, end->playlist_entry_id);
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            emit playbackRestarted();
            break;
        case MPV_EVENT_HOOK: {
            const auto *hook = static_cast<mpv_event_hook *>(event->data);
            handleHook(QByteArray(hook->name), hook->id);
            break;
        }
        default:
            break;
        }
    }
    // The flag is a member, so it is touched only while the player exists.
    if (self)
        _draining = false;
}

// Steps run in the order they were added, on the worker that destroys the core, so they must not
// depend on the player or its thread. They have to be added before dispose() takes the list.
void MpvPlayer::endBeforeCore(std::function<void()> step)
{
    _teardown.push_back(std::move(step));
}

QFuture<void> MpvPlayer::dispose()
{
    // Later calls, the destructor's among them, get the future of the first one.
    if (_disposed)
        return _disposal;
    _disposed = true;
    // Sent while _handle is still set, so a receiver can still use the core and add its teardown
    // step.
    emit disposing();
    {
        std::lock_guard lock(_relay->mutex);
        // From here on no wake-up queues another drain. One already queued finds a null _handle
        // and reads nothing.
        _relay->target = nullptr;
    }
    // Commands still running or waiting get no reply now.
    const MpvError disposed(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    if (const std::shared_ptr<QPromise<QVariant>> running = std::exchange(_runningCommand, nullptr))
        failCommand(*running, disposed);
    _runningTag = 0;
    for (QueuedCommand &queued : std::exchange(_queuedCommands, {}))
        failCommand(*queued.promise, disposed);
    mpv_handle *handle = _handle;
    // Cleared before the worker starts, so that no method can reach the core while it is being
    // destroyed.
    _handle = nullptr;
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    // Destroying the core waits for its threads (a network read may take a while): never on the GUI
    // thread. What must end before the core (a render context) ends first, on the same worker.
    _disposal = QtConcurrent::run([handle, relay = _relay, steps = std::exchange(_teardown, {})] {
        // The relay captured above lives as long as this work, and so past the end of the core
        // that holds its address.
        for (const std::function<void()> &step : steps)
            step();
        mpv_terminate_destroy(handle);
        --liveCores();
    });
    return _disposal;
}

} // namespace kestro
