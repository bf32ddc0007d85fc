/*
 * Runs MpvPlayer with a real mpv core against a generated clip served from a loopback server, and
 * checks the address policy on its own. Calls go to the player from the test's thread, while
 * property reports, file events and command results come back through the event loop, so the tests
 * poll with waitUntil. Checks placed before the first wait show that a call returned without
 * waiting for the core. Several tests end by disposing the player, after which further calls must
 * fail or do nothing instead of hanging.
 */
#include "plugins/media_engine/mpv_player.h"
#include "plugins/media_engine/stream_address_policy.h"

#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <QSignalSpy>

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

// With the null audio output mpv plays at normal pace without needing a sound device on the test
// machine.
MpvPlayerSettings quiet()
{
    return MpvPlayerSettings{{{"ao", "null"}}};
}

// Remembers the latest value of every reported property.
struct PropertyLog {
    explicit PropertyLog(MpvPlayer &player)
    {
        QObject::connect(&player, &MpvPlayer::propertyChanged, &player,
                         [this](const QByteArray &name, const QVariant &value) { latest[name] = value; });
    }
    // A property not reported yet gives an invalid QVariant, which converts to 0, false or an
    // empty list, so the tests can poll before the first report arrives.
    QVariant operator[](const QByteArray &name) const { return latest.value(name); }
    QHash<QByteArray, QVariant> latest;
};

class MpvPlayerTest : public ::testing::Test {
protected:
    // The clip is generated once for the whole suite and only read afterwards; the server is a
    // fixture member, so each test gets a fresh one with an empty request record.
    static void SetUpTestSuite()
    {
        media = new TempDir;
        generateTestMedia(media->file(QStringLiteral("clip.mp4")),
                          {.seconds = 3, .audioLanguages = {QStringLiteral("eng"), QStringLiteral("fra")}});
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }
    void SetUp() override { server.mount("/media", media->path()); }

    static TempDir *media;
    LoopbackServer server;
};

TempDir *MpvPlayerTest::media = nullptr;

} // namespace

TEST_F(MpvPlayerTest, PlaysServedFileAndReportsPositionDurationAndTracks)
{
    MpvPlayer player(quiet());
    // The one option this engine version does not know is skipped instead of failing the player.
    EXPECT_EQ(player.skippedOptions(), QList<QByteArray>{"subs-fallback"});
    EXPECT_EQ(player.property("ytdl").toBool(), false);
    EXPECT_EQ(player.property("load-scripts").toBool(), false);

    PropertyLog log(player);
    player.loadFile(server.url(QStringLiteral("/media/clip.mp4")), {});
    player.setFlag("pause", false);

    ASSERT_TRUE(waitUntil([&] { return log["time-pos"].toDouble() > 0.5; }));
    EXPECT_NEAR(log["duration"].toDouble(), 3.0, 0.1);
    const QVariantList tracks = log["track-list"].toList();
    QStringList kinds;
    QStringList languages;
    for (const QVariant &track : tracks) {
        kinds << track.toMap().value(QStringLiteral("type")).toString();
        if (track.toMap().value(QStringLiteral("type")) == QStringLiteral("audio"))
            languages << track.toMap().value(QStringLiteral("lang")).toString();
    }
    // The audio tracks must appear in the order given to generateTestMedia, eng before fra, after
    // the video track.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("audio")}));
    EXPECT_EQ(languages, (QStringList{QStringLiteral("eng"), QStringLiteral("fra")}));

    // The clip lasts three seconds and about half a second has been played, so this wait has to
    // cover some 2.5 seconds of playback.
    ASSERT_TRUE(waitUntil([&] { return log["eof-reached"].toBool(); }));
}

TEST_F(MpvPlayerTest, ARequestedPropertyComesBackAmongTheEventsWithoutWaitingForTheCore)
{
    MpvPlayer player(quiet());
    // None of these is observed: every report of them is a reply.
    QList<QPair<QByteArray, QVariant>> replies;
    // Observed properties are reported through the same signal, so the filter keeps them out of
    // the count of three that the wait below relies on.
    QObject::connect(&player, &MpvPlayer::propertyChanged, &player, [&](const QByteArray &name, const QVariant &value) {
        if (name == "no-such-property" || name == "network-timeout" || name == "filename")
            replies.append({name, value});
    });
    player.requestProperty("no-such-property");
    player.requestProperty("network-timeout");
    player.requestProperty("filename");
    // The replies come from the event loop, in the order asked.
    EXPECT_TRUE(replies.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 3; }));
    EXPECT_EQ(replies[0].first, "no-such-property");
    EXPECT_FALSE(replies[0].second.isValid());
    EXPECT_EQ(replies[1].first, "network-timeout");
    EXPECT_DOUBLE_EQ(replies[1].second.toDouble(), 5.0);
    // Unavailable while no file is loaded: an invalid value, as property() gives.
    EXPECT_EQ(replies[2].first, "filename");
    EXPECT_FALSE(replies[2].second.isValid());

    player.dispose();
    // After disposal a property request must return quietly; unlike setFlag, which throws MpvError
    // then, an exception here would fail the test.
    player.requestProperty("network-timeout");
}

TEST_F(MpvPlayerTest, CommandsRunWithoutWaitingOneAtATimeInTheOrderGiven)
{
    MpvPlayer player(quiet());
    QStringList finished;
    auto watch = [&](QFuture<void> future, const QString &name) {
        // With the player as context, both continuations run on its thread through the event loop,
        // so the list needs no lock. The name is captured by value because the parameter is gone
        // by the time they run.
        future.then(&player, [&finished, name] { finished << name; }).onFailed(&player, [&finished, name](const MpvError &error) {
            finished << name + QStringLiteral(" failed: ") + QString::number(error.code());
        });
    };
    watch(player.commandAsync({"set", "volume", "20"}), QStringLiteral("first"));
    watch(player.commandAsync({"no-such-command"}), QStringLiteral("second"));
    watch(player.commandAsync({"set", "volume", "30"}), QStringLiteral("third"));
    EXPECT_TRUE(finished.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));
    // The failure in the middle takes its own place in the order and does not keep the third
    // command from running.
    EXPECT_EQ(finished[0], QStringLiteral("first"));
    EXPECT_TRUE(finished[1].startsWith(QStringLiteral("second failed: "))) << finished[1].toStdString();
    EXPECT_EQ(finished[2], QStringLiteral("third"));
    EXPECT_DOUBLE_EQ(player.property("volume").toDouble(), 30);

    // Disposed with commands under way: each fails instead of waiting for ever.
    QFuture<void> running = player.commandAsync({"set", "volume", "40"});
    QFuture<void> waiting = player.commandAsync({"set", "volume", "50"});
    player.dispose();
    for (QFuture<void> *future : {&running, &waiting}) {
        ASSERT_TRUE(future->isFinished());
        // waitForFinished rethrows the exception stored in the future, which is how a command
        // dropped by disposal tells its caller.
        EXPECT_THROW(future->waitForFinished(), MpvError);
    }
    EXPECT_THROW(player.commandAsync({"stop"}).waitForFinished(), MpvError);
}

TEST_F(MpvPlayerTest, OpensStopsAndPropertySetsKeepTheirOrderAndALaterOpenDropsOnlyWhatItMakesMoot)
{
    const QString clip = server.url(QStringLiteral("/media/clip.mp4"));
    MpvPlayer player(quiet());
    QList<qint64> started;
    QList<MpvPlayer::EndReason> ended;
    QObject::connect(&player, &MpvPlayer::fileStarted, &player, [&](qint64 entry) { started << entry; });
    QObject::connect(&player, &MpvPlayer::fileEnded, &player,
                     [&](MpvPlayer::EndReason reason, int, qint64) { ended << reason; });

    // Given in one go, none waited for: the stop never overtakes the open before it, so the player
    // ends with no file. The core may clear the file before it begins (it then neither starts nor
    // ends), or start it and end it by the stop; its start, if any, is reported before the stop's reply.
    QFuture<qint64> opened = player.loadFileAsync(clip, {});
    player.setPropertyAsync("pause", false);
    QFuture<void> stopped = player.commandAsync({"stop"});
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }));
    ASSERT_TRUE(opened.isFinished());
    // A real open yields a positive playlist entry id, the same one fileStarted reports; a dropped
    // open yields -1 instead, as checked further down.
    EXPECT_GT(opened.result(), 0);
    EXPECT_EQ(player.property("playlist-count").toLongLong(), 0) << "the open ran after the stop";
    EXPECT_TRUE(started.isEmpty() || started == QList<qint64>{opened.result()});
    // The reply to the stop may arrive before the end of the file is reported. Waiting for as many
    // ends as starts covers both outcomes: 0 and 0 if the file never began, 1 and 1 if it did.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == started.size() && player.property("idle-active").toBool(); }));
    EXPECT_TRUE(ended.isEmpty() || ended == QList<MpvPlayer::EndReason>{MpvPlayer::EndReason::stop});
    EXPECT_FALSE(player.property("pause").toBool());

    // Behind a running call, a newer open drops the seek and the open it replaces, never a setting.
    started.clear();
    // This call occupies the core, so the four after it queue up. Of seek, volume 30, open and
    // open, the last open leaves volume 30 and itself.
    QFuture<void> running = player.setPropertyAsync("volume", 20.0);
    QFuture<void> seek = player.commandAsync({"seek", "1", "absolute"});
    QFuture<void> volume = player.setPropertyAsync("volume", 30.0);
    QFuture<qint64> replaced = player.loadFileAsync(clip, {});
    QFuture<qint64> latest = player.loadFileAsync(clip, {});
    EXPECT_TRUE(seek.isFinished()) << "dropped at once";
    ASSERT_TRUE(replaced.isFinished());
    // A replaced open finishes normally with -1 rather than with an error, so its caller can tell
    // it from a failed one.
    EXPECT_EQ(replaced.result(), -1);
    ASSERT_TRUE(waitUntil([&] { return latest.isFinished() && !started.isEmpty(); }));
    // Exactly one start, with the latest id: the replaced open never reached the core.
    EXPECT_EQ(started, QList<qint64>{latest.result()});
    EXPECT_TRUE(running.isFinished() && volume.isFinished());
    EXPECT_DOUBLE_EQ(player.property("volume").toDouble(), 30);
}

TEST_F(MpvPlayerTest, RequestHeadersReachTheServerIntactAndAreClearedForTheNextFile)
{
    MpvPlayer player(quiet());
    PropertyLog log(player);
    // Both values contain commas, which mpv uses to separate the items of a list option. Headers
    // joined into one string without escaping would be cut there, for example after "(X11".
    const QStringList headers{QStringLiteral("User-Agent: KestroTest/1.0 (X11, Linux x86_64)"),
                              QStringLiteral("Referer: http://provider.test/a,b?c=1,2")};
    player.loadFile(server.url(QStringLiteral("/media/clip.mp4")), headers);
    ASSERT_TRUE(waitUntil([&] { return log["duration"].toDouble() > 0; }));

    ASSERT_TRUE(server.waitForRequests(1));
    const auto first = server.requests().first();
    EXPECT_EQ(first.header("User-Agent"), "KestroTest/1.0 (X11, Linux x86_64)");
    EXPECT_EQ(first.header("Referer"), "http://provider.test/a,b?c=1,2");

    // The query tells requests for the second file from those for the first, of which the player
    // may have sent several.
    player.loadFile(server.url(QStringLiteral("/media/clip.mp4?again")), {});
    auto secondFileRequests = [&] {
        QList<RecordedRequest> out;
        for (const auto &request : server.requests())
            if (request.rawQuery == "again")
                out.append(request);
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return !secondFileRequests().isEmpty(); }));
    EXPECT_FALSE(secondFileRequests().first().hasHeader("Referer"));
}

TEST_F(MpvPlayerTest, RefusedOpenEndsTheFileWithAnError)
{
    MpvPlayer player(quiet());
    QSignalSpy ended(&player, &MpvPlayer::fileEnded);
    QStringList errors;
    QObject::connect(&player, &MpvPlayer::logMessage, &player,
                     [&](const QByteArray &prefix, const QByteArray &, const QString &text) {
                         errors << QString::fromUtf8(prefix) + QStringLiteral(": ") + text;
                     });
    player.loadFile(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(refusedPort()), {});
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended.first().at(0).value<MpvPlayer::EndReason>(), MpvPlayer::EndReason::error);
    // No further wait: at least one log line has to be in by the time the end of the file is
    // reported.
    EXPECT_FALSE(errors.isEmpty());
}

TEST_F(MpvPlayerTest, DisposeDestroysTheCoreAndRefusesFurtherCalls)
{
    auto player = std::make_unique<MpvPlayer>(quiet());
    QSignalSpy disposing(player.get(), &MpvPlayer::disposing);
    // What has to end before the core (a render context) is handed over while `disposing` goes out and
    // runs on the disposal's worker, in order, with the core still there.
    const int coresBefore = MpvPlayer::liveEngines();
    // Guards the list and the thread id, which the disposal's worker writes and the test thread
    // reads at the end.
    std::mutex stepsMutex;
    QStringList steps;
    std::thread::id stepThread;
    QObject::connect(player.get(), &MpvPlayer::disposing, player.get(), [&] {
        EXPECT_TRUE(player->isDisposing());
        for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
            // The name is copied because the loop variable is gone when the step runs. The other
            // captures are references, which hold because the test waits for the disposal to
            // finish before its locals go away.
            player->endBeforeCore([&, name] {
                std::lock_guard lock(stepsMutex);
                // The player's own core is part of coresBefore, so a lower count here means it has
                // already ended; the suffix then makes the final comparison fail and shows which
                // step came too late.
                steps << name + (MpvPlayer::liveEngines() == coresBefore ? QString() : QStringLiteral(" after the core"));
                stepThread = std::this_thread::get_id();
            });
        }
    });
    player->loadFile(server.url(QStringLiteral("/media/clip.mp4")), {});
    QFuture<void> done = player->dispose();
    EXPECT_EQ(disposing.size(), 1);
    // The disposing state lasts only while the signal goes out. Once dispose() returns the player
    // counts as disposed and refuses calls, even though the worker may still be ending the core.
    EXPECT_FALSE(player->isDisposing());
    EXPECT_TRUE(player->isDisposed());
    EXPECT_THROW(player->setFlag("pause", false), MpvError);
    EXPECT_THROW(player->loadFile(server.url(QStringLiteral("/media/clip.mp4")), {}), MpvError);
    // A second dispose hands back the same pending disposal.
    player->dispose();
    EXPECT_EQ(disposing.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    std::lock_guard lock(stepsMutex);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // The steps must not run on the calling thread, or ending the core would block the interface.
    EXPECT_NE(stepThread, std::this_thread::get_id());
}

TEST(StreamAddressPolicy, OnlyNetworkStreamsAreOpened)
{
    struct Case {
        const char *address;
        bool permitted;
    };
    const Case cases[] = {
        {"http://example.test/live/1.ts", true},
        {"HTTPS://example.test/movie.mkv", true},
        {"rtmp://example.test/app/stream", true},
        {"rtsp://10.0.0.2:554/cam", true},
        {"udp://@239.0.0.1:1234", true},
        {"rtp://239.0.0.1:5004", true},
        {"  http://example.test/padded.m3u8  ", true},
        {"file:///etc/passwd", false},
        {"/home/user/video.mp4", false},
        {"av://v4l2:/dev/video0", false},
        {"lavfi://testsrc", false},
        {"edl://a.mkv,0,10", false},
        {"memory://abc", false},
        {"http:///nohost", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPermittedStreamAddress(QString::fromUtf8(c.address)), c.permitted) << c.address;

    // Subtitles follow a wider rule than streams: absolute local paths and file URLs are accepted
    // as well as network addresses, while relative paths and mpv's own schemes stay refused.
    EXPECT_TRUE(isPermittedSubtitleAddress(QStringLiteral("/home/user/film.srt")));
    EXPECT_TRUE(isPermittedSubtitleAddress(QStringLiteral("file:///home/user/film.srt")));
    EXPECT_TRUE(isPermittedSubtitleAddress(QStringLiteral("https://subs.test/1.srt")));
    EXPECT_FALSE(isPermittedSubtitleAddress(QStringLiteral("lavfi://x")));
    EXPECT_FALSE(isPermittedSubtitleAddress(QStringLiteral("relative.srt")));
}
