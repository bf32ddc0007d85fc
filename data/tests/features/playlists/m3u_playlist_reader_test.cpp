#include "features/playlists/data/m3u_playlist_reader.h"

#include "core/network/http_client.h"
#include "features/playlists/data/m3u_parser.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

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
