// Starting the real KestroPlayer (the executable and data/app.so of this build, off screen): time from
// process start to the first frame and to the tab shell, and the process's peak memory, with a store
// that holds no playlist and with one playlist of 20,000 channels, 100,000 movies, 20,000 series and a
// guide snapshot of 1,000,000 programmes. Run it where the program finds a D-Bus session with an unlocked keyring
// (as scripts/test provides), e.g.
//   dbus-run-session -- sh -c 'echo -n x | gnome-keyring-daemon --unlock --components=secrets >/dev/null;
//     build/default/bench/kestro_bench --benchmark_filter=ProgramStart'
#include "big_home.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace kestro;

namespace {

// The program of this build, beside its data folder.
QString programPath()
{
    // The path is taken from the benchmark's own folder and cleaned of "..", so it doesn't depend
    // on the directory the benchmark is run from.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../host/KestroPlayer"));
}

using Home = bench::BigHome;

// The times are counted from just before the process is launched, and 0 means "not seen yet".
// startOnce relies on that zero to record only the first sighting of each milestone.
struct StartFigures {
    double firstFrame = 0; // seconds
    double onScreen = 0; // the window's first frame on screen
    double shell = 0;
    double peakMegabytes = 0;
    bool ok = false;
};

// Reads the kernel's high-water mark of resident memory for a running process. The line "VmHWM:
// 524288 kB" loses its six-character label and its unit, and 524288 / 1024 gives 512. The result
// is 0 when the status file can't be opened or has no such line.
double peakMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Launches the program once on the given home, follows its log until the shell page is announced,
// then kills it. If the program can't be launched, exits early or takes over two minutes, ok stays
// false and callers must not use the figures.
StartFigures startOnce(const Home &home)
{
    QProcess process;
    // The child inherits this process's environment first, so the D-Bus session it needs for the
    // keyring is still reachable. Only the folders and the Qt settings below are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The milestones are recognised by their text in the log, so the info messages of these
    // categories are switched on for the child.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestro.startup.info=true;kestro.entry.info=true"));
    // KESTRO_BENCH_LOG=1 prints each start's log with times, to see where a start spends them.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{message}"));
    process.setProcessEnvironment(environment);
    // Both output streams arrive in one buffer, so the search below finds a message whichever
    // stream carries it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    StartFigures figures;
    QElapsedTimer clock;
    // The clock starts before the launch, so creating the process and loading its libraries count
    // towards every figure.
    clock.start();
    process.start(programPath(), {});
    if (!process.waitForStarted(10000))
        return figures;
    QByteArray output;
    while (clock.elapsed() < 120'000 && process.state() == QProcess::Running) {
        // Returns as soon as output arrives, or after 5 ms at the latest, so that the loop can
        // check the time limit and whether the process still runs.
        process.waitForReadyRead(5);
        output += process.readAll();
        const double now = double(clock.nsecsElapsed()) / 1e9;
        // The search covers all output so far, so a message split between two reads is still
        // found. This text is also the beginning of "first frame on screen", so that message alone
        // would set both times.
        if (figures.firstFrame == 0 && output.contains("first frame"))
            figures.firstFrame = now;
        if (figures.onScreen == 0 && output.contains("first frame on screen"))
            figures.onScreen = now;
        // The line break is part of the match, so a page whose name merely begins with "shell"
        // doesn't count. The first-frame check comes earlier in the same pass, so ok is right even
        // when both messages arrive in one read.
        if (output.contains("entry page: shell\n")) {
            figures.shell = now;
            figures.ok = figures.firstFrame > 0;
            break;
        }
    }
    // The peak must be read before the kill, while the kernel still reports the process's memory.
    // If the program has already ended, the process id is 0 and the peak comes out as 0.
    figures.peakMegabytes = peakMegabytes(process.processId());
    if (qEnvironmentVariableIsSet("KESTRO_BENCH_LOG"))
        qWarning("%s", output.constData());
    if (!figures.ok)
        qWarning("the program did not reach the shell:\n%s", output.constData());
    process.kill();
    // Waiting for the end keeps this start from overlapping with the next one.
    process.waitForFinished(10000);
    return figures;
}

// Shared body of the two ProgramStart benchmarks. One home serves all iterations, so later starts
// find whatever earlier ones left in it. A failed start ends the benchmark before any counter is
// set.
void runStarts(benchmark::State &state, bool bigPlaylist)
{
    if (!QFile::exists(programPath())) {
        state.SkipWithError("KestroPlayer is not built");
        return;
    }
    std::unique_ptr<Home> home = bench::makeBigHome(bigPlaylist);
    StartFigures worst;
    double firstFrames = 0, onScreens = 0, shells = 0;
    int runs = 0;
    for (auto _ : state) {
        const StartFigures figures = startOnce(*home);
        if (!figures.ok) {
            state.SkipWithError("the program did not reach the shell");
            return;
        }
        // The iteration's time is the time to the shell, so killing the process and reading its
        // figures are not counted.
        state.SetIterationTime(figures.shell);
        firstFrames += figures.firstFrame;
        onScreens += figures.onScreen;
        shells += figures.shell;
        // Each worst value is kept on its own, so the three may come from different starts.
        worst.firstFrame = std::max(worst.firstFrame, figures.firstFrame);
        worst.shell = std::max(worst.shell, figures.shell);
        worst.peakMegabytes = std::max(worst.peakMegabytes, figures.peakMegabytes);
        ++runs;
    }
    // The divisor is at least 1, so zero completed runs give 0 instead of a division by zero.
    state.counters["first_frame_s"] = firstFrames / std::max(1, runs);
    state.counters["on_screen_s"] = onScreens / std::max(1, runs);
    state.counters["shell_s"] = shells / std::max(1, runs);
    state.counters["worst_first_frame_s"] = worst.firstFrame;
    state.counters["worst_shell_s"] = worst.shell;
    state.counters["peak_MB"] = worst.peakMegabytes;
}

void BM_ProgramStart_NoPlaylist(benchmark::State &state)
{
    runStarts(state, false);
}
void BM_ProgramStart_BigPlaylist(benchmark::State &state)
{
    runStarts(state, true);
}

// A fresh home (onboarding done, one M3U playlist saved, nothing downloaded yet) for each start, the
// playlist of 20,000 channels served with or without a guide of 1,000,000 programmes named on its
// first line.
struct FirstStartServer {
    // 10,000 guide channels with 100 programmes each make the 1,000,000 programmes. With twice as
    // many playlist channels, every guide channel is used by two of them.
    static constexpr int channels = 20'000;
    static constexpr int guideChannels = 10'000;
    static constexpr int programmesPerChannel = 100;

    // Declared before the server and therefore destroyed after it, so the guide file exists for as
    // long as the server may serve it.
    QTemporaryDir files;
    testing::LoopbackServer server;

    FirstStartServer()
    {
        testing::XmltvFixtureOptions options;
        options.channels = guideChannels;
        options.programmesPerChannel = programmesPerChannel;
        // 3,600,000 ms is one hour, so the guide's first programmes begin an hour before the
        // benchmark is set up.
        options.firstStartMillis = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        options.compact = true;
        testing::ScriptedResponse guide;
        guide.bodyFile = testing::writeXmltvFixture(files.filePath(QStringLiteral("guide.xml")), options, false).path;
        guide.contentType = "application/xml";
        server.route("GET", "/guide.xml", guide);
        for (const bool withGuide : {false, true}) {
            // The two playlists differ only in this first line, so a difference in start time
            // comes from the guide and not from the channels.
            QByteArray text = withGuide ? "#EXTM3U url-tvg=\"" + server.url(QStringLiteral("/guide.xml")).toUtf8() + "\"\n"
                                        : QByteArray("#EXTM3U\n");
            // Channel 10,003 gets the id of guide channel 3 (10,003 % 10,000) and falls in group 3
            // (10,003 % 40). Logos and streams point at the local machine, so no outside host is
            // needed.
            for (int i = 0; i < channels; ++i)
                text += QStringLiteral("#EXTINF:-1 tvg-id=\"%1\" tvg-logo=\"http://127.0.0.1:9/logo/%2.png\" "
                                       "group-title=\"Group %3\",Channel %2\nhttp://127.0.0.1:9/live/%2.ts\n")
                            .arg(testing::xmltvFixtureChannelId(i % guideChannels))
                            .arg(i)
                            .arg(i % 40)
                            .toUtf8();
            testing::ScriptedResponse playlist = testing::ScriptedResponse::text(text, 200, "audio/x-mpegurl");
            server.route("GET", withGuide ? "/guided.m3u" : "/plain.m3u", playlist);
        }
    }

    // Prepares the home through the application's own repositories in this process, then closes
    // the store so that the launched program can open it. The server must stay up while that
    // program runs, because the saved profile points to it.
    std::unique_ptr<Home> freshHome(bool withGuide)
    {
        auto home = std::make_unique<Home>();
        QDir().mkpath(QFileInfo(home->documents()).path());
        QDir().mkpath(home->support());
        ProviderContainer container({appEnvironmentProvider.overrideWithValue(home->environment()),
                                     secureStorageProvider.overrideWithValue(std::make_shared<bench::MemorySecrets>())});
        auto profiles = container.read(sourceProfilesRepositoryProvider);
        testing::await(profiles->completeOnboarding());
        SourceProfile profile;
        profile.id = QStringLiteral("first");
        profile.name = QStringLiteral("First start");
        // No epgUrl is set here, unlike in makeBigHome, so the guide is named only by the
        // playlist's first line.
        profile.playlistUrl = server.url(withGuide ? QStringLiteral("/guided.m3u") : QStringLiteral("/plain.m3u"));
        testing::await(profiles->saveProfile(profile));
        testing::await(container.notifier(selectedSourceProfileIdProvider)->restore(profile.id));
        // The store is fetched before the container is disposed, because the wait below needs it
        // to see when closing is done.
        auto store = testing::await(container.future(localMetadataStoreProvider));
        container.dispose();
        testing::waitUntil([&] { return store->isClosed(); }, std::chrono::minutes(1));
        return home;
    }
};

// Start to shell at a first start with the guide, against the same start without it (the ratio is
// the figure: at most 1.5). Starts with and without the guide take turns.
void BM_FirstStartWithGuide(benchmark::State &state)
{
    if (!QFile::exists(programPath())) {
        state.SkipWithError("KestroPlayer is not built");
        return;
    }
    // Made once, outside the timed loop, so generating the guide and both playlists doesn't enter
    // the figures.
    FirstStartServer served;
    double with = 0, without = 0;
    int runs = 0;
    for (auto _ : state) {
        // Every start gets a home of its own, since a used one would no longer be a first start.
        const std::unique_ptr<Home> plainHome = served.freshHome(false);
        const StartFigures plain = startOnce(*plainHome);
        const std::unique_ptr<Home> guidedHome = served.freshHome(true);
        const StartFigures guided = startOnce(*guidedHome);
        if (!plain.ok || !guided.ok) {
            state.SkipWithError("the program did not reach the shell");
            return;
        }
        // Only the guided start is reported as the benchmark's time; the plain one appears in the
        // counters alone.
        state.SetIterationTime(guided.shell);
        with += guided.shell;
        without += plain.shell;
        ++runs;
    }
    state.counters["shell_with_guide_s"] = with / std::max(1, runs);
    state.counters["shell_without_guide_s"] = without / std::max(1, runs);
    // Dividing the sums equals dividing the means, as both cover the same runs: 18 s against 15 s
    // gives 1.2.
    state.counters["ratio"] = without > 0 ? with / without : 0;
}

} // namespace

// Manual time is required because the benchmark functions report their own times. Three iterations
// here mean six program starts, one plain and one guided in each.
BENCHMARK(BM_FirstStartWithGuide)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramStart_NoPlaylist)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramStart_BigPlaylist)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
