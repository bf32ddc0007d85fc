// Starts the real KestroPlayer, copied with the test application module into a folder of its own
// (the module is found beside the executable, never in the current directory).
#include "testing/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using kestro::testing::TempDir;

namespace {

// What one start of the program left behind. Check finished before exitCode, since a killed run
// did not end by itself. An empty report means that the file could not be opened or held no JSON
// object.
struct HostRun {
    int exitCode = -1;
    bool finished = false;
    QJsonObject report;
    QString output;
};

// Each test has a folder of its own for the program, its module and its report. install() comes
// first; start() can then run the same copy several times. start() does not delete an earlier
// report, so a run that writes none would show the one of the run before it.
class HostExecutable : public ::testing::Test {
protected:
    // Copies the executable (and the module, unless told not to) into the temporary folder.
    QString install(bool withModule)
    {
        const QString program = folder.file(QStringLiteral("KestroPlayer"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRO_PLAYER_EXECUTABLE), program));
        // Adds the owner's right to execute to whatever permissions the copy has, as the program
        // could not be started without it.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        if (withModule) {
            // QFile::copy does not create missing folders, so the data folder has to exist first.
            QDir().mkpath(folder.file(QStringLiteral("data")));
            EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRO_TEST_APP_MODULE), folder.file(QStringLiteral("data/app.so"))));
        }
        return program;
    }

    HostRun start(const QString &program, const QString &scenario, const QStringList &arguments = {})
    {
        QProcess process;
        // Starts from the test's own environment so that the display and library settings reach
        // the program, then adds to it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A real display when the test runs under Xvfb, else the off-screen platform.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           environment.contains(QStringLiteral("DISPLAY")) ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KESTRO_TEST_SCENARIO"), scenario);
        environment.insert(QStringLiteral("KESTRO_TEST_REPORT"), folder.file(QStringLiteral("report.json")));
        process.setProcessEnvironment(environment);
        // Started from another folder: the module must be found beside the executable.
        process.setWorkingDirectory(QDir::tempPath());
        // Errors and normal output arrive as one text, so a test can search it without knowing
        // which stream a message took.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        HostRun run;
        // False after 60 seconds, and also when the program could not be started at all.
        run.finished = process.waitForFinished(60000);
        if (!run.finished)
            process.kill();
        run.exitCode = process.exitCode();
        run.output = QString::fromLocal8Bit(process.readAll());
        QFile report(folder.file(QStringLiteral("report.json")));
        // A missing report is no error here: some tests expect none, and the others check for it
        // themselves.
        if (report.open(QIODevice::ReadOnly))
            run.report = QJsonDocument::fromJson(report.readAll()).object();
        return run;
    }

    // A missing value gives an empty list and an item that is no string gives an empty string, so
    // a wrong report shows up as a failed comparison.
    static QStringList strings(const QJsonValue &value)
    {
        QStringList list;
        for (const QJsonValue &item : value.toArray())
            list << item.toString();
        return list;
    }

    TempDir folder;
};

// Compared as whole lists, so the order counts as well as the names.
const QStringList allPlugins{QStringLiteral("MultiWindowPlugin"), QStringLiteral("SecureStoragePlugin"),
                             QStringLiteral("MediaEnginePlugin"),  QStringLiteral("VideoOutputPlugin"),
                             QStringLiteral("ScreenInfoPlugin"),   QStringLiteral("UrlLauncherPlugin"),
                             QStringLiteral("WindowManagerPlugin")};
const QStringList allServices{QStringLiteral("multiWindow"), QStringLiteral("secureStorage"), QStringLiteral("screenInfo"),
                              QStringLiteral("urlLauncher"), QStringLiteral("windowManager")};

} // namespace

TEST_F(HostExecutable, OpensTheMainWindowMaximisedWithTheEntryArgumentsAndEndsWithZero)
{
    // The space, the empty argument and the accented letter show that nothing is split, dropped or
    // garbled between the command line and the application.
    const QStringList arguments{QStringLiteral("--profile"), QStringLiteral("two words"), QString(), QStringLiteral("caf\u00e9")};
    const HostRun run = start(install(true), QStringLiteral("report"), arguments);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_FALSE(run.report.isEmpty()) << run.output.toStdString();
    EXPECT_EQ(strings(run.report.value(QStringLiteral("arguments"))), arguments);
    EXPECT_EQ(run.report.value(QStringLiteral("title")).toString(), QStringLiteral("KestroPlayer"));
    EXPECT_TRUE(run.report.value(QStringLiteral("maximized")).toBool());
    // The window is maximised, yet its normal geometry must still be the place 10,10 and the size
    // 1440x900.
    const QJsonArray normal = run.report.value(QStringLiteral("normalGeometry")).toArray();
    ASSERT_EQ(normal.size(), 4);
    EXPECT_EQ(normal.at(0).toInt(), 10);
    EXPECT_EQ(normal.at(1).toInt(), 10);
    EXPECT_EQ(normal.at(2).toInt(), 1440);
    EXPECT_EQ(normal.at(3).toInt(), 900);
    EXPECT_EQ(strings(run.report.value(QStringLiteral("plugins"))), allPlugins);
    EXPECT_EQ(strings(run.report.value(QStringLiteral("services"))), allServices);
    // Only the prefix is compared, because the model itself depends on the machine that runs the
    // test.
    EXPECT_TRUE(run.report.value(QStringLiteral("deviceModel")).toString().startsWith(QLatin1String("success:")));
}

TEST_F(HostExecutable, ArgumentsThatLookLikeQtOptionsReachTheApplicationUntouched)
{
    // Qt's application classes take the options they know out of the argument list they are given,
    // -qwindowtitle together with its value. Were the application handed what Qt leaves over,
    // entries would be missing here.
    const QStringList arguments{QStringLiteral("-reverse"),      QStringLiteral("--profile"), QStringLiteral("-qwindowtitle"),
                                QStringLiteral("x"),             QStringLiteral("-session"),  QStringLiteral("s"),
                                QStringLiteral("last")};
    const HostRun run = start(install(true), QStringLiteral("report"), arguments);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(strings(run.report.value(QStringLiteral("arguments"))), arguments);
    // Qt acted on none of them: the title is the host's own.
    EXPECT_EQ(run.report.value(QStringLiteral("title")).toString(), QStringLiteral("KestroPlayer"));
}

TEST_F(HostExecutable, ASecondaryWindowGetsThePluginsButNeitherChannel)
{
    const HostRun run = start(install(true), QStringLiteral("secondary"));
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonObject secondary = run.report.value(QStringLiteral("secondary")).toObject();
    // Stops here if the second window reported nothing; the comparisons below would otherwise fail
    // one by one on empty values and hide the cause.
    ASSERT_FALSE(secondary.isEmpty()) << run.output.toStdString();
    EXPECT_EQ(strings(secondary.value(QStringLiteral("arguments"))), QStringList{QStringLiteral("floating-player:0")});
    EXPECT_EQ(strings(secondary.value(QStringLiteral("plugins"))), allPlugins);
    EXPECT_EQ(strings(secondary.value(QStringLiteral("services"))), allServices);
    // The channels belong to the main window alone, so a call from here must be answered as not
    // implemented.
    EXPECT_EQ(secondary.value(QStringLiteral("windowChannel")).toString(), QStringLiteral("notImplemented"));
    EXPECT_EQ(secondary.value(QStringLiteral("colorChannel")).toString(), QStringLiteral("notImplemented"));
}

// Goes through three failures in one folder: no module, a file that is no module, and a module
// whose start fails. Each must end with exit code 1.
TEST_F(HostExecutable, EndsWithOneWhenTheApplicationCannotStart)
{
    // One line of the output says which module and what is wrong with it.
    auto moduleLines = [](const HostRun &run) {
        QStringList lines;
        // Other lines may be mixed into the output, so only those naming the module are kept;
        // comparing the whole list also proves that the message comes once.
        for (const QString &line : run.output.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("data/app.so")))
                lines << line;
        }
        return lines;
    };
    const HostRun missing = start(install(false), QStringLiteral("report"));
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 1) << missing.output.toStdString();
    const QString module = folder.file(QStringLiteral("data/app.so"));
    EXPECT_EQ(moduleLines(missing),
              QStringList{QStringLiteral("KestroPlayer: The application module %1 was not found.").arg(module)})
        << missing.output.toStdString();

    // install(false) made no data folder, so it is created here.
    QDir().mkpath(folder.file(QStringLiteral("data")));
    {
        // The block ends the life of the file object, which writes out and closes the file before
        // the program tries to load it.
        QFile broken(module);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a module");
    }
    const HostRun unloadable = start(folder.file(QStringLiteral("KestroPlayer")), QStringLiteral("report"));
    ASSERT_TRUE(unloadable.finished);
    EXPECT_EQ(unloadable.exitCode, 1) << unloadable.output.toStdString();
    const QStringList lines = moduleLines(unloadable);
    ASSERT_EQ(lines.size(), 1) << unloadable.output.toStdString();
    // Only the beginning is compared, since the reason after it depends on the system's loader.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("KestroPlayer: The application module %1 could not be loaded: ").arg(module)))
        << lines[0].toStdString();
    // QFile::copy refuses to overwrite, so the broken file has to go before the real module can
    // take its place.
    QFile::remove(module);

    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRO_TEST_APP_MODULE), folder.file(QStringLiteral("data/app.so"))));
    const HostRun failing = start(folder.file(QStringLiteral("KestroPlayer")), QStringLiteral("fail"));
    ASSERT_TRUE(failing.finished);
    EXPECT_EQ(failing.exitCode, 1) << failing.output.toStdString();
    // Holds only while no earlier run in this folder has written a report, which is why the
    // successful scenarios have tests of their own.
    EXPECT_TRUE(failing.report.isEmpty());
}
