/*
 * Runs the player as a child process in a private home folder, steers it with xdotool and follows
 * it through its merged output. The constructor points this process's own HOME and XDG variables
 * at that folder, so the seeding methods and the child work on the same store, each in its turn:
 * the store is touched only before start() or after the program has ended. Child output gathers in
 * _output, and _cursor marks how far the waits have consumed it, so successive waits follow the
 * order of the log. waitLine is the loop beneath the text and pattern waits, and windowId finds
 * the X window that input, geometry and pictures rely on.
 */
#include "e2e_app.h"

#include "app/providers.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_keys.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"
#include "testing/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace kestro::e2e {

using namespace kestro::testing;

namespace {

struct ToolResult {
    // -1 stands for a tool that did not start, ran out of time or crashed, so comparing with 0 is
    // enough to tell success.
    int exitCode = -1;
    QByteArray output;
};

// Blocks for at most 20 seconds. A tool that overruns is killed and waited for, so that no live
// child is left when the QProcess goes, and its partial output is dropped. Only standard output is
// returned.
ToolResult runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return {};
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput()};
}

ToolResult xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

} // namespace

// The slash keeps longer names apart: for "playlist-edit", the logged "playlist-edit/IconFace"
// matches but "playlist-edit-button" does not.
bool E2eApp::namesWidget(const QString &logged, const QString &objectName)
{
    return logged == objectName || logged.startsWith(objectName + QLatin1Char('/'));
}

E2eApp::E2eApp(Keyring keyring)
{
    // Only where journeys can run at all (missingPrerequisite): a keyring needs the session's tools.
    if (keyring == Keyring::own && missingPrerequisite().isEmpty()) {
        _keyring = std::make_unique<PrivateKeyring>();
        // An empty address means the private keyring did not come up. The test is marked as failed
        // and the session bus stays the one this process already had.
        if (_keyring->busAddress().isEmpty())
            ADD_FAILURE() << "no keyring of the journey's own: " << _keyring->error().toStdString();
        else
            _bus = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", _keyring->busAddress().toUtf8());
    }
    _home = QDir(_folder.path()).filePath(QStringLiteral("home"));
    QDir().mkpath(_home + QStringLiteral("/.config"));
    // Read before the qputenv calls below overwrite them; the destructor needs the earlier values.
    _savedHome = qgetenv("HOME");
    _savedConfig = qgetenv("XDG_CONFIG_HOME");
    _savedData = qgetenv("XDG_DATA_HOME");
    _savedCache = qgetenv("XDG_CACHE_HOME");
    // What this process stores goes where the program will look: the same home folder.
    qputenv("HOME", _home.toUtf8());
    // The XDG variables take precedence over HOME in QStandardPaths, so a value inherited from the
    // session would lead out of the private home if only HOME were changed.
    qputenv("XDG_CONFIG_HOME", (_home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (_home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (_home + QStringLiteral("/.cache")).toUtf8());
    // Qt writes its log to standard error, while readAll() reads the standard output channel;
    // merging the two brings the log into _output.
    _process.setProcessChannelMode(QProcess::MergedChannels);
}

E2eApp::~E2eApp()
{
    // The program first gets up to 10 seconds to end by itself after the terminate request, and is
    // killed only then. The last wait collects the killed process; it returns at once when the
    // program has already gone.
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(10000))
            _process.kill();
        _process.waitForFinished(5000);
    }
    // Collects what the program wrote while ending, so that the log printed below is complete.
    readOutput();
    // A failed journey shows the whole log of its last run (a failed wait already showed it).
    if (::testing::Test::HasFailure() && !_logShown)
        std::cerr << "KestroPlayer's log:\n" << (_earlierRuns + _output).toStdString() << std::endl;
    qputenv("HOME", _savedHome);
    qputenv("XDG_CONFIG_HOME", _savedConfig);
    qputenv("XDG_DATA_HOME", _savedData);
    qputenv("XDG_CACHE_HOME", _savedCache);
}

// The first thing missing is named and the rest is not looked at. The tools are only searched for
// on the PATH, not run.
QString E2eApp::missingPrerequisite()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("needs the X display and the D-Bus session of scripts/test");
    for (const char *tool : {"xdotool", "ffmpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1 (scripts/setup)").arg(QString::fromLatin1(tool));
    return {};
}

bool E2eApp::askToClose(unsigned long window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect reports a failure through the connection object, which still has to be released
    // with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    // Looks up an atom by name, and the server creates it if it does not exist yet (the 0 is
    // only_if_exists). The reply is allocated by xcb and belongs to the caller, hence the free; no
    // reply gives XCB_ATOM_NONE.
    auto atom = [connection](const char *name) -> xcb_atom_t {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 has the data read as 32-bit words: the first names the protocol message, the
    // second carries its timestamp.
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is the program itself.
    xcb_send_event(connection, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    // A round trip before hanging up: the X server drops the requests it has not read yet from a
    // client that has gone (on a busy machine it sees the hang-up first), and the message with them.
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    // The server handles one client's requests in order, so a reply to this later request shows
    // that it has read the message before it. It does not show that the program acted on it;
    // quit() waits for the exit separately.
    const bool sent = focus != nullptr;
    free(focus);
    xcb_disconnect(connection);
    return sent && protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE;
}

// Resolved from the HOME and XDG variables the constructor set, so it is only right for this
// object while those are in place.
QString E2eApp::documentsFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Kestro Player");
}

// ---- the store

void E2eApp::withContainer(const std::function<void(ProviderContainer &)> &fn)
{
    // A failed expectation does not stop the function: the test is marked as failed and fn still
    // runs.
    EXPECT_FALSE(isRunning()) << "the store is the program's while it runs";
    ProviderContainer container;
    fn(container);
    // The store is fetched before dispose(), because it has to be held here to be asked afterwards
    // whether it has closed.
    auto store = await(container.future(localMetadataStoreProvider));
    container.dispose();
    // The next step may start the program or open another container on the same file, so this
    // returns only once the store reports itself closed.
    waitUntil([&] { return store->isClosed(); });
}

void E2eApp::seedOnboardingDone()
{
    // The write is awaited inside the function because withContainer disposes of the container as
    // soon as fn returns. The other seeding methods do the same.
    withContainer([](ProviderContainer &container) {
        await(container.read(sourceProfilesRepositoryProvider)->completeOnboarding());
    });
}

void E2eApp::seedProfile(const SourceProfile &profile)
{
    withContainer([&](ProviderContainer &container) {
        await(container.read(sourceProfilesRepositoryProvider)->saveProfile(profile));
    });
}

// Opens and closes the store twice, once for the onboarding mark and once for the profile, so it
// needs the program stopped for both.
void E2eApp::seedM3uPlaylist(const QString &id, const QString &address)
{
    seedOnboardingDone();
    SourceProfile profile;
    profile.id = id;
    profile.name = QStringLiteral("Loopback TV");
    profile.playlistUrl = address;
    seedProfile(profile);
}

void E2eApp::seedPin(const QString &pin)
{
    withContainer([&](ProviderContainer &container) {
        await(container.read(settingsRepositoryProvider)->saveParentalPin(pin));
    });
}

void E2eApp::useService(const QString &baseUrl)
{
    // Only start() reads this, when it builds the child's environment; a new address takes effect
    // with the next start.
    _serviceUrl = baseUrl;
    withContainer([](ProviderContainer &container) {
        const std::shared_ptr<SecureStore> secrets = container.read(secureStoreProvider);
        // Each deletion is awaited before the next, and all of them before the container is
        // disposed of.
        for (const QString &key : {secure_store_keys::apiToken, secure_store_keys::deviceKey, secure_store_keys::syncGeneration})
            await(secrets->deleteSecret(key));
    });
}

QList<QStringList> E2eApp::storeRows(const QString &sql)
{
    EXPECT_FALSE(isRunning()) << "read the store after the program ended";
    QList<QStringList> rows;
    const QString path = documentsFolder() + QStringLiteral("/kestro_player.sqlite");
    // Tested first so that a store that was never created shows up as a plain test failure and an
    // empty result.
    if (!QFileInfo::exists(path)) {
        ADD_FAILURE() << "no database at " << path.toStdString();
        return rows;
    }
    // Opened read-only, so a query cannot change the database it is meant to check.
    auto connection = SqliteConnection::open(path, SQLITE_OPEN_READONLY);
    auto statement = connection.prepare(sql);
    while (statement.step()) {
        QStringList row;
        for (int column = 0; column < statement.columnCount(); ++column)
            row.append(statement.columnText(column));
        rows.append(row);
    }
    return rows;
}

std::optional<QString> E2eApp::storedSetting(const QString &key)
{
    // The key is pasted into the SQL text between single quotes. One that holds a quote would end
    // the literal early, so it is answered as not found without a query.
    if (key.contains(QLatin1Char('\'')))
        return std::nullopt;
    const QList<QStringList> rows =
        storeRows(QStringLiteral("SELECT value FROM app_settings WHERE key = '%1'").arg(key));
    // No row gives nullopt, while a row whose value is NULL gives an empty string, so callers can
    // tell the two apart.
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(0);
}

// ---- the program

bool E2eApp::start(const QStringList &extraLogRules)
{
    // Starts from this process's environment, which already carries the private keyring's bus
    // address if there is one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), _home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), _home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), _home + QStringLiteral("/.cache"));
    // xdotool and the x11grab pictures work on X windows, so the program must not pick another
    // platform plugin.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!_serviceUrl.isEmpty())
        environment.insert(QStringLiteral("KESTRO_SERVICE_BASE_URL"), _serviceUrl);
    // The waits depend on these categories: without kestro.ui, for instance, focusTo would find no
    // focus lines.
    QStringList rules{QStringLiteral("kestro.entry.info=true"), QStringLiteral("kestro.ui.info=true"),
                      QStringLiteral("kestro.gate.info=true"), QStringLiteral("kestro.stall.info=true")};
    // Qt applies logging rules in order and a later match overrides an earlier one, so the extra
    // rules can also switch off a category enabled above.
    rules += extraLogRules;
    // More of the program's log when a journey is looked into (e.g. "kestro.playback.debug=true").
    if (const QString more = qEnvironmentVariable("KESTRO_E2E_LOG_RULES"); !more.isEmpty())
        rules.append(more);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules.join(QLatin1Char(';')));
    _process.setProcessEnvironment(environment);
    _process.setWorkingDirectory(QDir::tempPath());
    // A restart moves the previous run's log aside, so that failure messages can still show it
    // while the waits and searches see only the new run.
    if (!_output.isEmpty())
        _earlierRuns += _output + "---- (the program ended; started again)\n";
    _output.clear();
    _stallReported = false;
    // The cursor is an offset into _output and has to go back to 0 together with it.
    _cursor = 0;
    _focused.clear();
    // The new process gets a new X window, so the remembered id must not outlive the old one.
    _window = 0;
    // The pointer rests outside the window: no hover highlight in what the journey sees.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1919"), QStringLiteral("1079")});
    _process.start(QStringLiteral(KESTRO_PLAYER_EXECUTABLE), {});
    // Covers only the launch of the executable; the window may appear much later, which is why
    // windowId() polls.
    const bool started = _process.waitForStarted(10000);
    EXPECT_TRUE(started) << "KestroPlayer did not start";
    return started;
}

bool E2eApp::quit()
{
    // A program that has ended already counts as quit, however it ended; its remaining output is
    // still read and its stalls reported.
    if (!isRunning()) {
        readOutput();
        reportLongestStall();
        return true;
    }
    // Every visible window of the program with its title is asked (a popup that carries the title
    // closes; the main window ends the program).
    _window = 0;
    // With the remembered id cleared, windowId() searches again and waits until a window is
    // visible, so the search below has something to find.
    if (windowId() == 0) {
        ADD_FAILURE() << "no window to close";
        return false;
    }
    const ToolResult found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(pid()), QStringLiteral("--name"), QStringLiteral("^KestroPlayer$")});
    bool sent = false;
    for (const QByteArray &id : found.output.split('\n'))
        if (!id.trimmed().isEmpty())
            sent = askToClose(id.trimmed().toULong()) || sent;
    if (!sent) {
        ADD_FAILURE() << "could not ask the window to close";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 200 ms and reads after each one, so the log is up to date if the program
    // hangs and has to be reported.
    while (isRunning() && clock.elapsed() < kHang.count()) {
        _process.waitForFinished(200);
        readOutput();
    }
    readOutput();
    if (isRunning()) {
        ADD_FAILURE() << "the program did not end after its window was closed; log:\n" << _output.toStdString();
        return false;
    }
    // Tells a crash from an ordinary end only. A non-zero exit code passes here; a journey that
    // cares about it asks exitCode().
    EXPECT_EQ(_process.exitStatus(), QProcess::NormalExit) << _output.toStdString();
    reportLongestStall();
    return _process.exitStatus() == QProcess::NormalExit;
}

void E2eApp::reportLongestStall()
{
    // Once per run: quit() may be called again after the program has ended. start() clears the
    // flag.
    if (_stallReported)
        return;
    _stallReported = true;
    // The program's longest interface stall of this run (its stall watch is always on here), for the
    // benchmark figures.
    // Each stall long enough to be logged comes with the line before it, which says where it was.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The whole log of each run, appended to a file, when a journey is looked into (with
    // QT_MESSAGE_PATTERN="%{time process} ..." for the time of each line).
    if (const QString dump = qEnvironmentVariable("KESTRO_E2E_LOG_FILE"); !dump.isEmpty()) {
        QFile file(dump);
        if (file.open(QIODevice::Append))
            file.write(_output + "---- end of run\n");
    }
    const QList<QByteArray> lines = _output.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains("interface stall:"))
            continue;
        // The summary line with "longest" is printed alone. For any other stall the line before it
        // is printed first, and i > 0 guards a stall on the very first line.
        if (!lines[i].contains("longest") && i > 0)
            std::cout << (test ? test->name() : "") << ":   after: " << lines[i - 1].toStdString() << "\n";
        std::cout << (test ? test->name() : "") << ": " << lines[i].toStdString() << "\n";
    }
}

// Unlike quit(), this neither reports stalls nor judges the exit. It waits for the process to be
// gone, so the store can be opened right afterwards.
void E2eApp::kill()
{
    if (!isRunning())
        return;
    _process.kill();
    _process.waitForFinished(10000);
    readOutput();
}

bool E2eApp::isRunning() const
{
    // A program still starting counts as running. QProcess notices an exit only in its own wait
    // calls or in the event loop, so a loop on isRunning() must call one of them, as the loops
    // here do.
    return _process.state() != QProcess::NotRunning;
}

qint64 E2eApp::pid() const
{
    return _process.processId();
}

// ---- the log

void E2eApp::readOutput()
{
    // Output still buffered after the exit is read too; the last lines often arrive together with
    // the end of the process.
    if (isRunning() || _process.bytesAvailable() > 0)
        _output += _process.readAll();
}

// The whole log of the current run, whatever the cursor says; earlier runs are not in it.
QString E2eApp::log()
{
    readOutput();
    return QString::fromUtf8(_output);
}

// focusTo calls this before each key press, so that an earlier focus line is not taken for the
// answer to that key.
void E2eApp::skipLog()
{
    readOutput();
    _cursor = _output.size();
}

// find gets the offset to search from and returns where a match begins, or -1, and sets end to
// where it stops. On success the cursor moves to the start of the following line; on failure it
// stays where it was, so another wait can look at the same lines.
bool E2eApp::waitLine(const std::function<qsizetype(qsizetype, qsizetype &)> &find, std::chrono::milliseconds timeout,
                      bool quiet, const QString &what)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        readOutput();
        qsizetype end = -1;
        const qsizetype at = find(_cursor, end);
        if (at >= 0) {
            // Only whole lines count: the rest of a half-written line comes with the next read.
            const qsizetype newline = _output.indexOf('\n', end);
            if (newline >= 0) {
                // A match that ends at 140 in a line whose newline is at 152 puts the cursor at
                // 153, so a second match in the same line is not found by the next wait.
                _cursor = newline + 1;
                return true;
            }
        }
        // Tested after the search, so output that came with the program's end is still looked at,
        // and a timeout of 0 still gets one look.
        if (!isRunning() || clock.elapsed() >= timeout.count())
            break;
        // Wakes early when output arrives, and also lets QProcess notice that the program has
        // ended.
        _process.waitForReadyRead(100);
        // Keeps this process's own Qt objects served while the test thread sits in this loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!quiet)
        _logShown = true;
    if (!quiet)
        ADD_FAILURE() << "never saw \"" << what.toStdString() << "\""
                      << (isRunning() ? QStringLiteral(" in time")
                                      : QStringLiteral(" before the program ended (%1, code %2)")
                                            .arg(_process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                                              : QStringLiteral("exited"))
                                            .arg(_process.exitCode()))
                             .toStdString()
                      << "; log:\n"
                      << (_earlierRuns + _output).toStdString();
    return false;
}

namespace {

// Finds text in output from an offset; end is where the text ends.
auto textFinder(const QByteArray &output, const QString &text)
{
    // output is captured by reference, so each call sees the bytes read since the last one; the
    // search text is a copy of its own.
    return [&output, needle = text.toUtf8()](qsizetype from, qsizetype &end) {
        const qsizetype at = output.indexOf(needle, from);
        end = at < 0 ? -1 : at + needle.size();
        return at;
    };
}

} // namespace

bool E2eApp::waitFor(const QString &text, std::chrono::milliseconds timeout)
{
    return waitLine(textFinder(_output, text), timeout, false, text);
}

bool E2eApp::waitUntilTakingInput(std::chrono::milliseconds timeout)
{
    readOutput();
    // Only the last "blocking" line matters. After blocking, open, blocking the gate is closed;
    // after blocking, open it takes input. A log without such a line counts as open. Both returns
    // of true here leave the cursor alone.
    const qsizetype blocking = _output.lastIndexOf("interaction gate: blocking");
    if (blocking < 0 || _output.indexOf("interaction gate: open", blocking) >= 0)
        return true;
    // The gate is closed: the line that opens it comes after everything logged so far.
    return waitFor(QStringLiteral("interaction gate: open"), timeout);
}

bool E2eApp::waitForAll(const QStringList &texts, std::chrono::milliseconds timeout)
{
    // Each text is searched from this same point, which is what makes their order irrelevant. If
    // the line of the first text ends at 300 and that of the second at 120, the cursor finishes at
    // 300. One line may satisfy several texts, and each text gets the full timeout.
    const qsizetype start = _cursor;
    qsizetype last = start;
    for (const QString &text : texts) {
        _cursor = start;
        if (!waitFor(text, timeout))
            return false;
        last = std::max(last, _cursor);
    }
    _cursor = last;
    return true;
}

bool E2eApp::waitQuietlyFor(const QString &text, std::chrono::milliseconds timeout)
{
    return waitLine(textFinder(_output, text), timeout, true, text);
}

void E2eApp::waitForSettledFocus()
{
    QElapsedTimer clock;
    clock.start();
    // Each round consumes one focus line and starts a new 300 ms wait; the first round without one
    // ends the loop. The cursor ends up after the last focus line, so later waits do not see what
    // came before it. kHang bounds a focus that never comes to rest.
    while (clock.elapsed() < kHang.count() && waitQuietlyFor(QStringLiteral("focus: "), std::chrono::milliseconds(300))) {
    }
}

std::optional<QRegularExpressionMatch> E2eApp::waitForMatch(const QRegularExpression &pattern,
                                                            std::chrono::milliseconds timeout)
{
    std::optional<QRegularExpressionMatch> found;
    const bool ok = waitLine(
        [&](qsizetype from, qsizetype &end) -> qsizetype {
            // Line by line from the cursor, so that a match never spans two lines.
            qsizetype lineStart = from;
            while (lineStart < _output.size()) {
                const qsizetype newline = _output.indexOf('\n', lineStart);
                // An unfinished last line is left for the next round, since a pattern might match
                // its first half with the wrong captures.
                if (newline < 0)
                    return -1;
                const QString line = QString::fromUtf8(_output.mid(lineStart, newline - lineStart));
                const QRegularExpressionMatch match = pattern.match(line);
                if (match.hasMatch()) {
                    found = match;
                    // Pointing at the newline itself lets waitLine find the end of the line at
                    // once and step past it.
                    end = newline;
                    return lineStart;
                }
                lineStart = newline + 1;
            }
            return -1;
        },
        timeout, false, pattern.pattern());
    if (!ok)
        return std::nullopt;
    return found;
}

// Searches the whole log of this run and neither uses nor moves the cursor, so it also finds lines
// that a wait has already passed.
bool E2eApp::seen(const QString &text)
{
    readOutput();
    return _output.contains(text.toUtf8());
}

QStringList E2eApp::linesWith(const QString &text)
{
    QStringList lines;
    for (const QString &line : log().split(QLatin1Char('\n')))
        if (line.contains(text))
            lines.append(line);
    return lines;
}

// ---- input

unsigned long E2eApp::windowId()
{
    // Remembered for the rest of the run; start() and quit() clear it to force a new search.
    if (_window)
        return _window;
    // The window exists some time after the process: asked again until it does.
    QElapsedTimer clock;
    clock.start();
    while (isRunning() && clock.elapsed() < kHang.count()) {
        const ToolResult found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(pid()), QStringLiteral("--name"), QStringLiteral("^KestroPlayer$")});
        const QList<QByteArray> ids = found.output.split('\n');
        for (const QByteArray &id : ids)
            if (!id.trimmed().isEmpty())
                _window = id.trimmed().toULong();
        if (_window)
            return _window;
        _process.waitForReadyRead(200);
        readOutput();
    }
    return 0;
}

QRect E2eApp::windowGeometry()
{
    const unsigned long window = windowId();
    if (!window)
        return {};
    const ToolResult shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    // Filled from NAME=value lines: X=10, Y=20, WIDTH=1280 and HEIGHT=720 give a 1280x720
    // rectangle at 10,20. The move calls keep the size and the set calls keep the position, so the
    // order of the lines does not matter. Without usable output it stays empty, which grab()
    // checks.
    QRect rect;
    for (const QByteArray &line : shell.output.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].trimmed().toInt();
        if (pair[0] == "X")
            rect.moveLeft(value);
        else if (pair[0] == "Y")
            rect.moveTop(value);
        else if (pair[0] == "WIDTH")
            rect.setWidth(value);
        else if (pair[0] == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

void E2eApp::ensureFocus()
{
    const unsigned long window = windowId();
    // ASSERT_NE needs a function returning void, and it leaves only this one: the caller carries
    // on after a failure.
    ASSERT_NE(window, 0ul) << "the program has no window; log:\n" << _output.toStdString();
    // No window manager on the test display: the keyboard focus is given to the window directly.
    const ToolResult current = xdotool({QStringLiteral("getwindowfocus")});
    // A window that already has the focus is left alone. Otherwise --sync waits until the focus
    // has changed, so the keys that follow do not go elsewhere.
    if (current.output.trimmed().toULong() != window)
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

void E2eApp::key(const QString &keys)
{
    ensureFocus();
    // Several keys separated by spaces are pressed one after the other, each its own argument.
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    // "ctrl+f Return" becomes two arguments: the combination first, then Return. Empty parts are
    // dropped, so a doubled space does no harm.
    arguments += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_EQ(xdotool(arguments).exitCode, 0) << keys.toStdString();
}

void E2eApp::type(const QString &text)
{
    ensureFocus();
    // The text is one argument, so its spaces are typed and not taken as separators, unlike in
    // key().
    EXPECT_EQ(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).exitCode, 0);
}

// The point is relative to the window's top left corner, not the screen. A count below 1 is
// treated as a single click.
void E2eApp::click(QPoint inWindow, int clicks)
{
    ensureFocus();
    const unsigned long window = windowId();
    // The clicks of a double click come 80 ms apart, well inside the double-click interval.
    EXPECT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                       QString::number(inWindow.x()), QString::number(inWindow.y()), QStringLiteral("click"),
                       QStringLiteral("--repeat"), QString::number(std::max(1, clicks)), QStringLiteral("--delay"),
                       QStringLiteral("80"), QStringLiteral("1")})
                  .exitCode,
              0);
}

namespace {

// The title pattern is a regular expression that xdotool evaluates. A search that fails or finds
// nothing gives an empty list.
QList<unsigned long> visibleWindowsOf(qint64 pid, const QString &titlePattern)
{
    QList<unsigned long> windows;
    const ToolResult found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(pid), QStringLiteral("--name"), titlePattern});
    for (const QByteArray &id : found.output.split('\n'))
        if (!id.trimmed().isEmpty())
            windows.append(id.trimmed().toULong());
    return windows;
}

} // namespace

unsigned long E2eApp::waitForWindow(const QString &titlePattern, std::chrono::milliseconds timeout)
{
    // Looked up first so that the main window can be left out even when its title matches the
    // pattern. That lookup may wait by itself, before the clock for timeout starts.
    const unsigned long main = windowId();
    QElapsedTimer clock;
    clock.start();
    while (isRunning() && clock.elapsed() < timeout.count()) {
        for (unsigned long window : visibleWindowsOf(pid(), titlePattern))
            if (window != main)
                return window;
        _process.waitForReadyRead(100);
        readOutput();
    }
    ADD_FAILURE() << "no window " << titlePattern.toStdString() << " of the program showed; log:\n" << _output.toStdString();
    return 0;
}

bool E2eApp::isWindowShown(unsigned long window)
{
    // The pattern "." accepts a title of any one character or more, so the window is recognised by
    // its id and not by a particular title.
    return isRunning() && visibleWindowsOf(pid(), QStringLiteral(".")).contains(window);
}

void E2eApp::keyIn(unsigned long window, const QString &keys)
{
    // The focus goes to the given window directly; ensureFocus() would hand it to the main window.
    // The next key(), type() or click() brings it back there.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    arguments += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_EQ(xdotool(arguments).exitCode, 0) << keys.toStdString();
}

void E2eApp::typeIn(unsigned long window, const QString &text)
{
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    EXPECT_EQ(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).exitCode, 0);
}

std::optional<QRect> E2eApp::focusTo(const QString &objectName, const QString &key, int maxPresses)
{
    // "focus: <name> at x,y wxh" (kestro.ui), one line a focus change.
    static const QRegularExpression line(QStringLiteral("focus: (.+) at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)$"));
    // A line "focus: playlist-edit-button/IconFace at 12,40 36x36" gives the name as the first
    // capture and the rectangle 12,40 36x36 from the other four. Positions may be negative, sizes
    // may not.
    auto geometry = [](const QRegularExpressionMatch &m) {
        return QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
    };
    // Where the focus is now: the last focus line of the log, once the program has stopped moving it by
    // itself, or a key pressed meanwhile would be taken to have moved it.
    waitForSettledFocus();
    std::optional<QRect> current;
    {
        // Taken from the whole log of the run, because waitForSettledFocus has just moved the
        // cursor past the focus lines.
        const QStringList lines = linesWith(QStringLiteral("focus: "));
        if (!lines.isEmpty()) {
            const QRegularExpressionMatch m = line.match(lines.last());
            if (m.hasMatch() && namesWidget(m.captured(1), objectName))
                current = geometry(m);
        }
    }
    if (current)
        return current;
    // A press that moves nothing costs up to 3 seconds and still counts, so 60 silent presses take
    // about 180 seconds before the failure.
    for (int press = 0; press < maxPresses; ++press) {
        skipLog();
        // this-> is needed because the parameter key hides the method of that name.
        this->key(key);
        std::optional<QRegularExpressionMatch> m;
        // A press that moves no focus writes no line: the next press follows after a short wait.
        QElapsedTimer clock;
        clock.start();
        while (!m && clock.elapsed() < 3000 && isRunning()) {
            readOutput();
            qsizetype from = _cursor;
            // Goes through all the complete lines since the press and keeps the last match: one
            // press can log several focus changes, and only the final one says where the focus
            // ended up.
            for (;;) {
                const qsizetype newline = _output.indexOf('\n', from);
                if (newline < 0)
                    break;
                const QRegularExpressionMatch match = line.match(QString::fromUtf8(_output.mid(from, newline - from)));
                if (match.hasMatch())
                    m = match;
                from = newline + 1;
            }
            if (!m)
                _process.waitForReadyRead(50);
        }
        if (m) {
            _focused = m->captured(1);
            if (namesWidget(_focused, objectName))
                return geometry(*m);
        }
    }
    ADD_FAILURE() << "the focus never reached " << objectName.toStdString() << " with " << key.toStdString()
                  << "; log:\n" << _output.toStdString();
    return std::nullopt;
}

// ---- screenshots

QImage E2eApp::grab()
{
    if (!isRunning())
        return {};
    const QRect window = windowGeometry();
    if (window.isEmpty())
        return {};
    // The page draws its frames (images arrive, animations end) before the picture is taken.
    QElapsedTimer settle;
    settle.start();
    // Reads on for a fixed 700 ms instead of sleeping, so the log keeps being collected meanwhile.
    while (settle.elapsed() < 700) {
        _process.waitForReadyRead(50);
        readOutput();
    }
    const QString file = _folder.file(QStringLiteral("grab.png"));
    // Each picture uses the same file. Removing the old one means that a failed ffmpeg run yields
    // a null image and not the previous picture.
    QFile::remove(file);
    // x11grab takes the region from its arguments: a 1280x720 window at 10,20 on display :99
    // becomes -video_size 1280x720 with the input :99+10,20. The position is that of
    // windowGeometry(), in screen coordinates.
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
             QStringLiteral("x11grab"), QStringLiteral("-video_size"),
             QStringLiteral("%1x%2").arg(window.width()).arg(window.height()), QStringLiteral("-i"),
             qEnvironmentVariable("DISPLAY") + QStringLiteral("+%1,%2").arg(window.x()).arg(window.y()),
             QStringLiteral("-frames:v"), QStringLiteral("1"), file});
    return QImage(file);
}

void E2eApp::screenshot(const QString &name)
{
    const QString shots = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
    // Checked before grab(), so that runs without a picture folder do not spend the settling time
    // on each call.
    if (shots.isEmpty())
        return;
    const QImage picture = grab();
    if (picture.isNull())
        return;
    QDir().mkpath(shots);
    picture.save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

} // namespace kestro::e2e
