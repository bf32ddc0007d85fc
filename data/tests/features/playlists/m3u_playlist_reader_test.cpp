#include "features/playlists/data/m3u_playlist_reader.h"

#include "core/network/http_client.h"
#include "features/playlists/data/m3u_parser.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::LoopbackServer;
using kestro::testing::ScriptedResponse;
using kestro::testing::TempDir;

namespace {

// Declared after the server in each test, so that its connections close before the server stops.
struct Client {
    HttpClient http{HttpClientConfig{}};
    HttpClient &operator()() { return http; }
};

QString loadError(HttpClient &client, const QString &address)
{
    try {
        await(downloadPlaylist(client, address, {}));
    } catch (const PlaylistLoadException &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(M3uPlaylistReader, DownloadsWithTheProfileHeadersAndDecodesLeniently)
{
    LoopbackServer server;
    server.route("GET", "/list.m3u", ScriptedResponse::text("\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,Caf\xC3\xA9 \xFF\nhttp://s/1\n"));
    server.route("GET", "/empty.m3u", ScriptedResponse::text(""));
    ScriptedResponse moved = ScriptedResponse::text("", 302);
    moved.headers = {{"Location", "/list.m3u"}};
    server.route("GET", "/moved", moved);
    Client client;

    const QString text = await(downloadPlaylist(client(), QStringLiteral("  ") + server.url("/moved") + QStringLiteral(" "),
                                                {{QStringLiteral("User-Agent"), QStringLiteral("Kestro/1")}}));
    // The byte-order mark reaches the parser as one character; a malformed byte becomes U+FFFD.
    EXPECT_TRUE(text.startsWith(QChar(0xFEFF)));
    const QList<Channel> channels = M3uParser().parse(text);
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].name, QStringLiteral("Café \uFFFD"));
    EXPECT_EQ(server.requestsTo("/list.m3u").value(0).header("User-Agent"), QByteArray("Kestro/1"));

    EXPECT_EQ(await(downloadPlaylist(client(), server.url("/empty.m3u"), {})), QStringLiteral("#EXTM3U"));
}

TEST(M3uPlaylistReader, RefusedAnswersAndBadAddressesCarryTheirSentence)
{
    LoopbackServer server;
    server.route("GET", "/json404", ScriptedResponse::json(R"({"error":"Not found"})", 404));
    server.route("GET", "/empty404", ScriptedResponse::text("", 404));
    server.route("GET", "/text500", ScriptedResponse::text("  Server exploded \n", 500));
    server.route("GET", "/empty884", ScriptedResponse::text("", 884));
    server.route("GET", "/text884", ScriptedResponse::text("Blocked", 884));
    server.route("GET", "/status", ScriptedResponse::json(R"({"message":" ","status":"Account disabled"})", 403));
    Client client;

    const std::pair<QString, QString> cases[] = {
        {server.url("/json404"), QStringLiteral("Not found")},
        {server.url("/empty404"), QStringLiteral("The playlist server returned status 404 and refused the request.")},
        {server.url("/text500"), QStringLiteral("Server exploded")},
        {server.url("/empty884"),
         QStringLiteral("Provider response 884: the playlist server refused this request. This often means the account is "
                        "expired, the source is restricted to a specific app/IP, or custom headers are required.")},
        {server.url("/text884"), QStringLiteral("Provider response 884: Blocked")},
        {server.url("/status"), QStringLiteral("Account disabled")},
        {QString(), QStringLiteral("The playlist URL is invalid.")},
        {QStringLiteral("   "), QStringLiteral("The playlist URL is invalid.")},
        {QStringLiteral("server/list.m3u"), QStringLiteral("The playlist URL is invalid.")},
        {QStringLiteral("http://"), QStringLiteral("The playlist URL is invalid.")},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("The playlist URL is invalid.")},
        {QStringLiteral("ftp://host/list.m3u"), QStringLiteral("The playlist URL is invalid.")},
    };
    for (const auto &[address, sentence] : cases)
        EXPECT_EQ(loadError(client(), address), sentence) << address.toStdString();

    // A dead server is the client's own error, not a playlist sentence.
    EXPECT_THROW(await(downloadPlaylist(client(), QStringLiteral("http://127.0.0.1:%1/x").arg(kestro::testing::refusedPort()), {})),
                 HttpError);
}

// A captive portal or a panel's login page is no playlist of 0 entries, and an error page's markup
// is no message from the provider: its status says what happened.
TEST(M3uPlaylistReader, WebPagesAreNeitherPlaylistsNorMessages)
{
    const QByteArray page = "\n  <!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>Log in</body></html>";
    LoopbackServer server;
    server.route("GET", "/portal", ScriptedResponse::text(page, 200, "text/html"));
    server.route("GET", "/bom-portal", ScriptedResponse::text("\xEF\xBB\xBF" + page, 200, "text/html"));
    server.route("GET", "/commented", ScriptedResponse::text("<!-- made by a tool -->\n#EXTINF:-1,A\nhttp://s/1\n"));
    server.route("GET", "/gone", ScriptedResponse::text(page, 404, "text/html"));
    server.route("GET", "/gateway", ScriptedResponse::text(page, 502, "text/html"));
    server.route("GET", "/busy", ScriptedResponse::text(QByteArray(300, 'x'), 503));
    Client client;

    for (const char *path : {"/portal", "/bom-portal"}) {
        try {
            await(downloadPlaylist(client(), server.url(path), {}));
            ADD_FAILURE() << "a web page read as a playlist: " << path;
        } catch (const FormatError &) {
        }
    }
    EXPECT_EQ(M3uParser().parse(await(downloadPlaylist(client(), server.url("/commented"), {}))).size(), 1);

    EXPECT_EQ(loadError(client(), server.url("/gone")), QStringLiteral("The requested item is no longer available from the provider."));
    EXPECT_EQ(loadError(client(), server.url("/gateway")),
              QStringLiteral("The provider server is temporarily unavailable. Please try again later."));
    EXPECT_EQ(loadError(client(), server.url("/busy")),
              QStringLiteral("The provider server is temporarily unavailable. Please try again later."));
}

TEST(M3uPlaylistReader, LocalFilesAreStrictUtf8)
{
    TempDir dir;
    const QString good = dir.write(QStringLiteral("good.m3u"), "\xEF\xBB\xBF#EXTM3U url-tvg=\"a.xml\"\r\n#EXTINF:-1,A\nhttp://s/1\n");
    const QString bad = dir.write(QStringLiteral("bad.m3u"), "#EXTM3U\n#EXTINF:-1,\xFF\nhttp://s/1\n");

    EXPECT_EQ(M3uParser().parse(readPlaylistFile(good)).size(), 1);
    EXPECT_EQ(readPlaylistFileFirstLine(good), QStringLiteral("\uFEFF#EXTM3U url-tvg=\"a.xml\""));
    // Only the first line needs to be valid to find the guide.
    EXPECT_EQ(readPlaylistFileFirstLine(bad), QStringLiteral("#EXTM3U"));
    EXPECT_THROW(readPlaylistFile(bad), FileSystemError);
    EXPECT_THROW(readPlaylistFile(dir.file(QStringLiteral("missing.m3u"))), FileSystemError);
    EXPECT_THROW(readPlaylistFileFirstLine(dir.file(QStringLiteral("missing.m3u"))), FileSystemError);
}

TEST(M3uPlaylistReader, ALargeFileReadsAsItsWholeText)
{
    // Sequences of one to four bytes over most of a megabyte: each shift puts another byte of a
    // sequence at every offset, so whatever pieces the file is read in, some end inside a sequence.
    const QByteArray pattern("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n");
    TempDir dir;
    for (int shift = 0; shift < int(pattern.size()); ++shift) {
        const QByteArray bytes = QByteArray(shift, 'x') + pattern.repeated(80'000);
        const QString path = dir.write(QStringLiteral("big%1.m3u").arg(shift), bytes);
        EXPECT_EQ(readPlaylistFile(path), QString::fromUtf8(bytes)) << "shift " << shift;
    }
    // Malformed far from the start, and cut off at the end of a large file.
    QByteArray malformed = pattern.repeated(80'000);
    malformed[malformed.size() - 1000] = '\xFF';
    EXPECT_THROW(readPlaylistFile(dir.write(QStringLiteral("malformed.m3u"), malformed)), FileSystemError);
    EXPECT_THROW(readPlaylistFile(dir.write(QStringLiteral("cut.m3u"), pattern.repeated(80'000) + "\xF0\x9F")),
                 FileSystemError);
}

TEST(M3uPlaylistReader, FirstLineStopsReadingAfterTheFirstLine)
{
    LoopbackServer server;
    ScriptedResponse slow;
    slow.contentType = "audio/x-mpegurl";
    // The rest of the playlist takes six seconds to come: a reader waiting for it would time out.
    slow.chunks = {QByteArray("#EXTM3U url-tvg=\"http://g/1.xml\""), QByteArray("\n#EXTINF:-1,A\n")};
    for (int i = 0; i < 20; ++i)
        slow.chunks.append(QByteArray(4096, 'x'));
    slow.chunkDelay = std::chrono::milliseconds(300);
    server.route("GET", "/list.m3u", slow);
    Client client;
    EXPECT_EQ(await(downloadPlaylistFirstLine(client(), server.url("/list.m3u"), {}), std::chrono::milliseconds(4000)),
              QStringLiteral("#EXTM3U url-tvg=\"http://g/1.xml\""));
}

TEST(M3uPlaylistReader, ASequenceCutOffAtTheEndIsNeverDropped)
{
    // "Caf" followed by the first byte of "é": the last sequence ends with the input.
    const QByteArray cut("#EXTM3U\n#EXTINF:-1,Caf\xC3");
    const QByteArray cutFirstLine("#EXTM3U url-tvg=\"g.xml\" x\xE2\x82");
    TempDir dir;
    LoopbackServer server;
    server.route("GET", "/cut.m3u", ScriptedResponse::text(cut));
    server.route("GET", "/cut-first.m3u", ScriptedResponse::text(cutFirstLine));
    Client client;

    // Files must be valid to their last byte.
    EXPECT_THROW(readPlaylistFile(dir.write(QStringLiteral("cut.m3u"), cut)), FileSystemError);
    EXPECT_THROW(readPlaylistFileFirstLine(dir.write(QStringLiteral("cut-first.m3u"), cutFirstLine)), FormatError);
    // Downloads read the cut sequence as U+FFFD.
    const QString text = await(downloadPlaylist(client(), server.url("/cut.m3u"), {}));
    EXPECT_TRUE(text.startsWith(QStringLiteral("#EXTM3U\n#EXTINF:-1,Caf\uFFFD"))) << text.toStdString();
    const QString first = await(downloadPlaylistFirstLine(client(), server.url("/cut-first.m3u"), {}));
    EXPECT_TRUE(first.startsWith(QStringLiteral("#EXTM3U url-tvg=\"g.xml\" x\uFFFD"))) << first.toStdString();
}

namespace {

using namespace std::chrono_literals;

// A body made as it is sent, `piece` over and over (endless unless `length` ends it); `sent` counts
// the bytes handed to the connection.
struct MadeBody {
    QByteArray piece;
    std::shared_ptr<std::atomic<qint64>> sent = std::make_shared<std::atomic<qint64>>(0);

    ScriptedResponse response(qint64 length = -1, std::chrono::milliseconds between = 0ms) const
    {
        ScriptedResponse r = ScriptedResponse::text({}, 200, "audio/x-mpegurl");
        r.generate = [piece = piece, sent = sent, length](qint64 at) {
            if (length >= 0 && at >= length)
                return QByteArray();
            sent->store(at + piece.size());
            return piece;
        };
        r.generatedLength = length;
        r.chunkDelay = between;
        return r;
    }
};

// Lets the event loop run for a moment: a connection that was given up is closed by then.
void settle(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Error>
bool failsWith(QCoro::Task<QString> task)
{
    try {
        await(std::move(task), std::chrono::seconds(60));
    } catch (const Error &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

TEST(M3uPlaylistBudget, ABodyPastTheBudgetFailsWithItsSentenceAndIsReadNoFurther)
{
    LoopbackServer server;
    const MadeBody entries{QByteArray("#EXTINF:-1 group-title=\"News\",Channel\nhttp://s/1.ts\n").repeated(1000)};
    PlaylistDownloadLimits limits;
    limits.maxBytes = qint64(4) << 20;
    server.route("GET", "/endless.m3u", entries.response());
    server.route("GET", "/huge.m3u", entries.response(qint64(5) << 30));
    server.route("GET", "/fits.m3u", entries.response(limits.maxBytes));
    server.route("GET", "/fits-chunked.m3u", [&](const kestro::testing::RecordedRequest &) {
        ScriptedResponse r = entries.response();
        r.generate = [piece = entries.piece, max = limits.maxBytes](qint64 at) {
            return at >= max ? QByteArray() : piece.first(std::min<qint64>(piece.size(), max - at));
        };
        return r;
    });
    server.route("GET", "/one-over.m3u", entries.response(limits.maxBytes + 1));
    Client client;

    // A body of the budget's size loads, announced or chunked; one byte more does not.
    for (const char *path : {"/fits.m3u", "/fits-chunked.m3u"}) {
        const QString text = await(downloadPlaylist(client(), server.url(QString::fromLatin1(path)), {}, limits));
        EXPECT_EQ(text.size(), limits.maxBytes) << path;
    }
    EXPECT_TRUE(failsWith<PlaylistTooLargeError>(downloadPlaylist(client(), server.url("/one-over.m3u"), {}, limits)));

    // An endless body ends at the budget with the sentence, and the connection is given up.
    try {
        await(downloadPlaylist(client(), server.url("/endless.m3u"), {}, limits), std::chrono::seconds(60));
        ADD_FAILURE() << "an endless body loaded";
    } catch (const PlaylistTooLargeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The playlist is too large to load."));
    }
    settle(300ms);
    const qint64 sent = entries.sent->load();
    settle(300ms);
    EXPECT_EQ(entries.sent->load(), sent) << "the body is still being read";
    // What went out beyond the budget is only what the connection's buffers hold.
    EXPECT_LT(sent, limits.maxBytes + (qint64(32) << 20));

    // A length beyond the real budget ends the download at its head.
    entries.sent->store(0);
    EXPECT_TRUE(failsWith<PlaylistTooLargeError>(downloadPlaylist(client(), server.url("/huge.m3u"), {})));
    EXPECT_LT(entries.sent->load(), PlaylistDownloadLimits().maxBytes / 4);
}

TEST(M3uPlaylistTimeouts, ATricklingReplyAndOneThatNeverEndsTimeOut)
{
    LoopbackServer server;
    // A few bytes now and then: the receive time-out never passes between two of them.
    const MadeBody trickle{QByteArray("#EXTINF:-1,A\n")};
    server.route("GET", "/trickle.m3u", trickle.response(-1, 40ms));
    // Plenty of progress, but no end.
    const MadeBody flood{QByteArray(64 * 1024, '#')};
    server.route("GET", "/flood.m3u", flood.response(-1, 20ms));
    ScriptedResponse silent = ScriptedResponse::text("#EXTM3U\n");
    silent.delay = 1s;
    server.route("GET", "/silent.m3u", silent);
    Client client;

    PlaylistDownloadLimits limits;
    limits.receiveTimeout = 300ms;
    limits.progressBytes = 4096;
    limits.deadline = 1500ms;
    limits.maxBytes = qint64(1) << 40;
    for (const char *path : {"/trickle.m3u", "/flood.m3u", "/silent.m3u"}) {
        try {
            await(downloadPlaylist(client(), server.url(QString::fromLatin1(path)), {}, limits), std::chrono::seconds(60));
            ADD_FAILURE() << path << " loaded";
        } catch (const HttpError &e) {
            EXPECT_EQ(e.kind(), HttpErrorKind::ReceiveTimeout) << path;
        }
    }
    // The trickle was given up at its first receive time-out, long before the deadline.
    EXPECT_LT(trickle.sent->load(), 4096);
}

TEST(M3uPlaylistReader, AFirstLineWithoutALineEndIsReadNoFurtherThanItsLimit)
{
    LoopbackServer server;
    const MadeBody endless{QByteArray(16 * 1024, 'x')};
    server.route("GET", "/endless.m3u", [&](const kestro::testing::RecordedRequest &) {
        ScriptedResponse r = endless.response();
        r.generate = [piece = endless.piece, sent = endless.sent](qint64 at) {
            sent->store(at);
            return at == 0 ? QByteArray("#EXTM3U url-tvg=\"http://g/1.xml\" ") + piece : piece;
        };
        return r;
    });
    Client client;
    PlaylistDownloadLimits limits;
    limits.firstLineMaxBytes = 64 * 1024;

    const QString line = await(downloadPlaylistFirstLine(client(), server.url("/endless.m3u"), {}, limits),
                               std::chrono::seconds(60));
    EXPECT_EQ(line.size(), limits.firstLineMaxBytes);
    EXPECT_TRUE(line.startsWith(QStringLiteral("#EXTM3U url-tvg=\"http://g/1.xml\" xxx")));
    settle(300ms);
    const qint64 sent = endless.sent->load();
    settle(300ms);
    EXPECT_EQ(endless.sent->load(), sent) << "the body is still being read";

    // A file: 16 MiB with no line end gives its first MiB, and a character cut by the limit reads as
    // U+FFFD (the file itself is valid).
    TempDir dir;
    const QString path = dir.write(QStringLiteral("one-line.m3u"), "#EXTM3U " + QByteArray(16 << 20, 'y'));
    const QString first = readPlaylistFileFirstLine(path);
    EXPECT_EQ(first.size(), PlaylistDownloadLimits().firstLineMaxBytes);
    const QString accents = dir.write(QStringLiteral("accents.m3u"), "#EXTM3U " + QByteArray("\xC3\xA9").repeated(100));
    EXPECT_EQ(readPlaylistFileFirstLine(accents, 9), QStringLiteral("#EXTM3U \uFFFD"));
    EXPECT_EQ(readPlaylistFileFirstLine(accents, 10), QStringLiteral("#EXTM3U é"));
}
