#include "testing/loopback_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace kestro::testing;

TEST(LoopbackServer, ServesScriptedRoutesAndLogsRequests)
{
    LoopbackServer server;
    server.route("GET", "/hello", ScriptedResponse::text("hi", 201));
    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Get("/hello?a=1%2B2&b=x+y", {{"X-Test", "yes"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 201);
    EXPECT_EQ(res->body, "hi");
    auto missing = client.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    const auto log = server.requestsTo("/hello");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].queryValue("a"), "1+2");
    EXPECT_EQ(log[0].queryValue("b"), "x+y");
    EXPECT_EQ(log[0].header("x-test"), "yes");
}

TEST(LoopbackServer, SendsChunkedBodies)
{
    LoopbackServer server;
    ScriptedResponse r;
    r.chunks = {"ab", "cd", "ef"};
    server.route("GET", "/stream", r);
    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Get("/stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "abcdef");

    // Cut off: the connection closes in the middle of the second chunk, without the closing chunk.
    r.cutAfter = 3;
    server.route("GET", "/cut", r);
    std::string received;
    auto cut = client.Get("/cut", [&](const char *data, size_t length) {
        received.append(data, length);
        return true;
    });
    EXPECT_FALSE(cut);
    EXPECT_EQ(received, "abc");
}

namespace {

// What a bare client reads on one connection until the server ends it, and whether it ended with a
// FIN (a read of nothing) rather than a reset.
struct RawAnswer {
    QByteArray head;
    QByteArray body; // as framed on the wire
    bool endedWithFin = false;
};

RawAnswer rawGet(int port, const QByteArray &path)
{
    RawAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval patience{10, 0}; // a server that never closes fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QByteArray all;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                answer.endedWithFin = n == 0;
                break;
            }
            all.append(buffer, n);
        }
        const qsizetype end = all.indexOf("\r\n\r\n");
        answer.head = all.left(end);
        answer.body = end < 0 ? QByteArray() : all.mid(end + 4);
    }
    ::close(fd);
    return answer;
}

} // namespace

// Bodies broken off are cut on the wire exactly where asked, framing included, and the connection then
// ends with a FIN, as a server that goes away cleanly ends it; so does a body sent until the close.
TEST(LoopbackServer, CutBodiesEndWhereAskedWithAFin)
{
    LoopbackServer server;
    ScriptedResponse chunked;
    chunked.chunks = {"ab", "cd", "ef"};
    ScriptedResponse untilClose = ScriptedResponse::text("abcdef");
    untilClose.untilClose = true;
    struct Case {
        const char *path;
        ScriptedResponse response;
        qsizetype cut;
        QByteArray framed;
    };
    const Case cases[] = {
        {"/inside-a-chunk", chunked, 3, "2\r\nab\r\n2\r\nc"},
        {"/before-the-last-chunk", chunked, 6, "2\r\nab\r\n2\r\ncd\r\n2\r\nef\r\n"},
        {"/until-close", untilClose, -1, "abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedResponse r = c.response;
        r.cutAfter = c.cut;
        server.route("GET", c.path, r);
        const RawAnswer answer = rawGet(server.port(), c.path);
        EXPECT_EQ(answer.body, c.framed);
        EXPECT_TRUE(answer.endedWithFin);
        const bool chunkedHead = answer.head.toLower().contains("transfer-encoding: chunked");
        EXPECT_EQ(chunkedHead, c.cut >= 0) << answer.head.constData();
        EXPECT_FALSE(answer.head.toLower().contains("content-length")) << answer.head.constData();
    }
}

TEST(LoopbackServer, RefusedPortRefuses)
{
    httplib::Client client("127.0.0.1", refusedPort());
    client.set_connection_timeout(1, 0);
    EXPECT_FALSE(client.Get("/"));
}
