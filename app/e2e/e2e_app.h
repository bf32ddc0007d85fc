#pragma once

// Drives the real KestroPlayer (the executable and the data/app.so module of this build) as a user
// meets it: a home folder of its own, the X display and D-Bus session of scripts/test, synthetic keys
// and pointer clicks through xdotool, and what it shows read from its log (categories kestro.entry and
// kestro.ui). The store is seeded and read back from the test process, on the same home folder, while
// the program is not running.
#include "features/sources/domain/source_profile.h"
#include "testing/private_keyring.h"
#include "testing/temp_dir.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {
class ProviderContainer;
}

namespace kestro::e2e {

using namespace std::chrono_literals;

// Bounds a hang only: every wait ends as soon as what it waits for happens.
inline constexpr std::chrono::milliseconds kHang = 60s;

class E2eApp {
public:
    // The keyring the program and this process keep their secrets in. Every journey has one of its
    // own: the program's entries have fixed names, so journeys run at the same time in one keyring
    // would overwrite (and clear away) each other's. A journey that starts its own keyring first, to
    // lock it or read it, takes the current one.
    enum class Keyring {
        own,     // a keyring of this journey's own, for as long as the object lives
        current, // the one this process's session bus already reaches
    };
    explicit E2eApp(Keyring keyring = Keyring::own);
    ~E2eApp();
    E2eApp(const E2eApp &) = delete;
    E2eApp &operator=(const E2eApp &) = delete;

    // Why a journey cannot run here (no X display, no D-Bus session, no xdotool or ffmpeg); empty when it can.
    static QString missingPrerequisite();
    // Whether a logged focus name is the widget objectName or the unnamed part inside it that takes
    // its focus (the editor of a field, the face of an icon button: "playlist-edit-button/IconFace").
    static bool namesWidget(const QString &logged, const QString &objectName);

    const QString &home() const { return _home; }
    // The folder of the metadata database (documents folder).
    QString documentsFolder() const;

    // ---- the store, from this process, while the program is not running
    // Runs fn with a provider container over the home folder's store and closes the store afterwards.
    void withContainer(const std::function<void(ProviderContainer &)> &fn);
    void seedOnboardingDone();
    void seedProfile(const SourceProfile &profile);
    void seedPin(const QString &pin);
    // Onboarding done and one M3U playlist at address, the one the program selects at start.
    void seedM3uPlaylist(const QString &id, const QString &address);
    // The rows of a query on the metadata database file, each value as text ("" for NULL).
    QList<QStringList> storeRows(const QString &sql);
    // A value of app_settings as stored.
    std::optional<QString> storedSetting(const QString &key);

    // Points the program at a stand-in of the maker's web service, as a device that never signed in to
    // it (the keyring of the test session outlives each journey's stand-in).
    void useService(const QString &baseUrl);

    // ---- the program
    // Starts it; extra logging rules (e.g. "kestro.playback.info=true") join kestro.entry and kestro.ui.
    bool start(const QStringList &extraLogRules = {});
    // Closes the window as a user does (the window manager's close message) and waits for the exit.
    bool quit();
    // Sends the window manager's close message (WM_DELETE_WINDOW) to a window of the test display;
    // true once the X server has taken it.
    static bool askToClose(unsigned long window);
    // Ends it at once (a crash or a power cut, as far as the store is concerned).
    void kill();
    bool isRunning() const;
    qint64 pid() const;
    int exitCode() const { return _process.exitCode(); }

    // ---- its log
    // Waits for a line holding text that comes after the last line waited for; the wait then goes on
    // from that line. Fails the test (with the log) when the program ends or the time runs out.
    bool waitFor(const QString &text, std::chrono::milliseconds timeout = kHang);
    // The same for a pattern; the match of the first such line.
    std::optional<QRegularExpressionMatch> waitForMatch(const QRegularExpression &pattern,
                                                        std::chrono::milliseconds timeout = kHang);
    // Waits until each text was in a line after the last line waited for, in any order; the wait then
    // goes on from the last of them.
    bool waitForAll(const QStringList &texts, std::chrono::milliseconds timeout = kHang);
    // Waits for the next line holding text without failing the test when none comes in time.
    bool waitQuietlyFor(const QString &text, std::chrono::milliseconds timeout);
    // Waits until the program has moved the focus by itself for the last time for now (a page shown
    // again gives its view the focus back a moment later): no focus line for 300 ms.
    void waitForSettledFocus();
    // Waits until the window takes input again: while a catalogue downloads the window swallows every
    // key, by design (at start the first live download may end just as the PIN page shows).
    bool waitUntilTakingInput(std::chrono::milliseconds timeout = kHang);
    // Whether a line of the whole log so far holds text.
    bool seen(const QString &text);
    // Lines of the whole log so far that hold text.
    QStringList linesWith(const QString &text);
    // The next waits look only at lines that come from now on.
    void skipLog();
    QString log();

    // ---- input (xdotool, into the program's own window)
    // The program's main window as X knows it (by process id), or 0.
    unsigned long windowId();
    QRect windowGeometry();
    // Gives the window the keyboard focus, as a click on it would (no window manager on the test display).
    void activate() { ensureFocus(); }
    // xdotool key names: "Tab", "Return", "f", "ctrl+f", "Escape".
    void key(const QString &keys);
    void type(const QString &text);
    // A left click at a point of the window; clicks 2 is a double click.
    void click(QPoint inWindow, int clicks = 1);
    // ---- other windows of the program (the open-file dialog)
    // Waits for a visible window of the program whose title matches the pattern (e.g. "^Open"), other
    // than its main window; its X id, or 0.
    unsigned long waitForWindow(const QString &titlePattern, std::chrono::milliseconds timeout = kHang);
    // Whether the window is still shown.
    bool isWindowShown(unsigned long window);
    // Keys and text into that window (it gets the keyboard focus first).
    void keyIn(unsigned long window, const QString &keys);
    void typeIn(unsigned long window, const QString &text);
    // Presses key until the log says the widget named objectName (or the unnamed editor inside it) has
    // the focus; its geometry in the window when it has. The first press comes only when the focus, once
    // settled, is not already there.
    std::optional<QRect> focusTo(const QString &objectName, const QString &key = QStringLiteral("Tab"),
                                 int maxPresses = 60);
    // The name of the widget that had the focus last, as logged.
    QString focused() const { return _focused; }

    // ---- pictures
    // The window as it shows once its frames have settled; null when it cannot be taken.
    QImage grab();
    // The same picture saved into KESTRO_TEST_SCREENSHOTS (nothing when unset).
    void screenshot(const QString &name);

private:
    void reportLongestStall();

    void readOutput();
    bool waitLine(const std::function<qsizetype(qsizetype from, qsizetype &end)> &find, std::chrono::milliseconds timeout,
                  bool quiet, const QString &what);
    void ensureFocus();

    // Made first, gone last: the program has ended before its keyring does.
    std::unique_ptr<testing::PrivateKeyring> _keyring;
    std::unique_ptr<testing::ScopedEnv> _bus;
    testing::TempDir _folder;
    QString _home;
    QByteArray _savedHome, _savedConfig, _savedData, _savedCache;
    QString _serviceUrl;
    QProcess _process;
    QByteArray _output;
    QByteArray _earlierRuns; // the logs of the runs before this one
    qsizetype _cursor = 0;
    QString _focused;
    unsigned long _window = 0;
    bool _stallReported = false;
    bool _logShown = false;
};

} // namespace kestro::e2e
