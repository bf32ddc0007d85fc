// Starts the real KestroPlayer (with the module of this build) on an empty home folder, with a stored
// playlist on a loopback server, and with a parental PIN; watches its entry pages in its log and
// drives it with synthetic key presses on the X display.
#include "app/app_environment.h"
#include "app/providers.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

class KestroPlayerStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the X display and the D-Bus session of scripts/test";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool (scripts/setup)";
        home = QDir(folder.path()).filePath(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/.config"));
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        // What this process stores below goes where the program will look: the same home folder.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        ScriptedResponse playlist;
        playlist.body = "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n"
                        "#EXTINF:-1 tvg-id=\"two\" group-title=\"Sport\",Two\nhttp://127.0.0.1:9/two.ts\n";
        playlist.contentType = "audio/x-mpegurl";
        provider.route("GET", "/list.m3u", playlist);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
        if (!home.isEmpty()) {
            qputenv("HOME", savedHome);
            qputenv("XDG_CONFIG_HOME", savedConfig);
        }
    }

    // Stores what the program will find: a playlist on the loopback server, onboarding done, a PIN.
    void seed(bool withPlaylist, std::optional<QString> pin)
    {
        ProviderContainer container;
        auto profiles = container.read(sourceProfilesRepositoryProvider);
        await(profiles->completeOnboarding());
        if (withPlaylist) {
            SourceProfile profile;
            profile.id = QStringLiteral("loopback");
            profile.name = QStringLiteral("Loopback");
            profile.playlistUrl = provider.url(QStringLiteral("/list.m3u"));
            await(profiles->saveProfile(profile));
        }
        if (pin)
            await(container.read(settingsRepositoryProvider)->saveParentalPin(*pin));
        auto store = await(container.future(localMetadataStoreProvider));
        container.dispose();
        waitUntil([&] { return store->isClosed(); });
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("kestro.entry.info=true;kestro.gate.info=true"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::tempPath());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(KESTRO_PLAYER_EXECUTABLE), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits until the program's log shows what `seen` looks for (or it ended, or 60 s went by).
    bool logShows(const std::function<bool()> &seen, const std::string &what)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            process.waitForReadyRead(200);
            output += process.readAll();
            if (seen())
                return true;
            if (process.state() == QProcess::NotRunning)
                break;
        }
        ADD_FAILURE() << "never " << what << "; output:\n" << output.toStdString();
        return false;
    }

    // Waits until the program's log says it shows the entry page.
    bool reaches(const QString &page)
    {
        const QByteArray line = "entry page: " + page.toUtf8() + "\n";
        return logShows([&] { return output.contains(line); }, "reached " + page.toStdString());
    }

    // Waits until the window takes input again: while a catalogue downloads (the first live download
    // ends just as the PIN page shows) the window swallows every key, by design.
    bool takesInput()
    {
        return logShows(
            [&] {
                const qsizetype blocking = output.lastIndexOf("interaction gate: blocking");
                return blocking < 0 || output.indexOf("interaction gate: open", blocking) >= 0;
            },
            "opened the interaction gate");
    }

    static int run(const QString &program, const QStringList &arguments)
    {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(20000))
            return -1;
        return tool.exitCode();
    }

    // The screen as it is, saved for the reviewer (ffmpeg reads the X display).
    void screenshot(const QString &name)
    {
        const QString shots = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        // Let the page draw its first frames.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                       QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                                       QStringLiteral("1440x900"), QStringLiteral("-i"),
                                       qEnvironmentVariable("DISPLAY") + QStringLiteral("+10,10"),
                                       QStringLiteral("-frames:v"), QStringLiteral("1"),
                                       QDir(shots).filePath(name + QStringLiteral(".png"))});
    }

    // The program's top-level window as xdotool names it.
    QString windowId()
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                               QString::number(process.processId()), QStringLiteral("--name"),
                                               QStringLiteral("KestroPlayer")});
        tool.waitForFinished(20000);
        const QStringList ids = QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return ids.isEmpty() ? QString() : ids.last();
    }

    // Types text into the program's window and presses Enter.
    void typeIntoWindow(const QString &text)
    {
        const QString window = windowId();
        ASSERT_FALSE(window.isEmpty());
        // No window manager on the test display: the focus is given to the window directly.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
        EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                  QStringLiteral("30"), text}),
                  0);
        EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    }

    TempDir folder;
    QString home;
    QByteArray savedHome, savedConfig;
    LoopbackServer provider;
    QProcess process;
    QByteArray output;
};

} // namespace

TEST_F(KestroPlayerStart, AnEmptyHomeReachesOnboarding)
{
    start();
    ASSERT_TRUE(reaches(QStringLiteral("onboarding")));
    screenshot(QStringLiteral("kestroplayer-onboarding"));
}

TEST_F(KestroPlayerStart, AStoredPlaylistOnALoopbackServerReachesTheShell)
{
    seed(true, std::nullopt);
    start();
    ASSERT_TRUE(reaches(QStringLiteral("shell")));
    EXPECT_FALSE(provider.requestsTo("/list.m3u").isEmpty()); // the first live download
    screenshot(QStringLiteral("kestroplayer-shell"));
}

TEST_F(KestroPlayerStart, AStoredPinIsAskedAndTheRightPinOpensTheShell)
{
    seed(true, QStringLiteral("2468"));
    start();
    ASSERT_TRUE(reaches(QStringLiteral("pin-unlock")));
    ASSERT_TRUE(takesInput());
    screenshot(QStringLiteral("kestroplayer-pin"));
    typeIntoWindow(QStringLiteral("2468"));
    ASSERT_TRUE(reaches(QStringLiteral("shell")));
    screenshot(QStringLiteral("kestroplayer-pin-unlocked"));
}
