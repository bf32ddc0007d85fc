#include "testing/loopback_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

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

TEST(LoopbackServer, RefusedPortRefuses)
{
    httplib::Client client("127.0.0.1", refusedPort());
    client.set_connection_timeout(1, 0);
    EXPECT_FALSE(client.Get("/"));
}
