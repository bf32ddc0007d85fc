/*
 * Sends requests through the HTTP client to scripted servers on the loopback interface, so
 * framing, timeouts and broken connections happen on real sockets. A test sets its routes first,
 * builds a client with quickConfig, and runs each request's task with await; a request due to fail
 * goes through expectHttpError, which turns the thrown error into a value to inspect. Options
 * given with a request take the place of the client's own limits. Tests of address building need
 * no server, and those at the end check what logs and error texts may show.
 */
#include "core/network/http_client.h"
#include "core/network/log_redaction.h"
#include "core/network/query_encoding.h"

#include "testing/await.h"
#include "testing/backlog_full_listener.h"
#include "testing/early_answer_server.h"
#include "testing/loopback_server.h"
#include "testing/stale_connection_server.h"
#include "testing/xmltv_fixture.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::LoopbackServer;
using kestro::testing::RecordedRequest;
using kestro::testing::ScriptedResponse;

namespace kestro {
namespace {

// The two-second limits keep a stuck request from hanging the run; tests that wait for a timeout
// set a shorter one in the request's options. An empty base is allowed, and then just absolute
// addresses can be resolved.
HttpClientConfig quickConfig(const QString &base)
{
    HttpClientConfig config;
    config.baseUrl = base;
    config.connectTimeout = 2s;
    config.receiveTimeout = 2s;
    return config;
}

HttpError expectHttpError(QCoro::Task<HttpResponse> task)
{
    try {
        await(std::move(task));
    } catch (const HttpError &error) {
        return error;
    }
    ADD_FAILURE() << "request did not fail with HttpError";
    return HttpError(HttpErrorKind::Unknown, {});
}

TEST(HttpClientAddress, PathsAreAppendedToTheBaseAndOnlyHttpAddressesWithAHostAreAccepted)
{
    const HttpClient client(quickConfig(QStringLiteral("https://svc.example/api/v1/")));
    struct Case {
        const char *target;
        const char *expected; // empty: refused
    } cases[] = {
        {"/device", "https://svc.example/api/v1/device"},
        {"playlists/17", "https://svc.example/api/v1/playlists/17"},
        {"http://provider.example:8080/player_api.php", "http://provider.example:8080/player_api.php"},
        {"HTTPS://Provider.example/get.php", "https://provider.example/get.php"},
        {"file:///etc/passwd", ""},
        {"data:text/plain,hello", ""},
        {"ftp://provider.example/list.m3u", ""},
        {"http:///no-host", ""},
    };
    for (const Case &c : cases) {
        const QUrl resolved = client.resolve(QString::fromUtf8(c.target));
        // A refused target comes back as an invalid QUrl, whose text is empty, so one comparison
        // serves both outcomes. The upper-case "HTTPS" case shows the scheme and host in lower
        // case, as QUrl writes them.
        EXPECT_EQ(resolved.toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected)) << c.target;
    }

    // With no base there is nothing to append a relative path to, so the result is invalid rather
    // than a guess at a host.
    const HttpClient noBase(quickConfig({}));
    EXPECT_FALSE(noBase.resolve(QStringLiteral("/device")).isValid());
}

TEST(HttpClientAddress, QueryValuesAreEncodedStrictlyAndAppendedAfterAnExistingQuery)
{
    const HttpClient client(quickConfig({}));
    // Each reserved character in the password has to be escaped, or it would change the query's
    // meaning: a raw & would start a new parameter, and many servers read a raw + as a space. The
    // é becomes its two UTF-8 bytes, %C3%A9.
    const QUrl url = client.resolve(QStringLiteral("http://p.example/get.php?type=m3u"),
                                    {{QStringLiteral("username"), QStringLiteral("me")},
                                     {QStringLiteral("password"), QStringLiteral("a+b c&d=é/?")}});
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              QStringLiteral("type=m3u&username=me&password=a%2Bb%20c%26d%3D%C3%A9%2F%3F"));
    // Form encoding has its own rule for spaces: a space turns into +, so a literal + must become
    // %2B to be told apart from it.
    EXPECT_EQ(formEncodeValue(QStringLiteral("a b+c")), QByteArray("a+b%2Bc"));
}

TEST(HttpClientRequest, SendsExactPathQueryAndOnlyTheGivenHeaders)
{
    LoopbackServer server;
    server.route("POST", "/api/v1/device/heartbeat", ScriptedResponse::json(R"({"sync_generation":3})"));
    // The reply sets a cookie, so the second GET of this path would carry a Cookie header if the
    // client kept cookies between requests.
    server.route("GET", "/api/v1/playlists",
                 [](const RecordedRequest &) {
                     ScriptedResponse r = ScriptedResponse::json("{}");
                     r.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
                     return r;
                 });
    HttpClient client(quickConfig(server.url(QStringLiteral("/api/v1"))));

    HttpRequestOptions authorised;
    authorised.header(QStringLiteral("Authorization"), QStringLiteral("Bearer tok"));
    // The value holds a line break that would start a header of its own if it were written as it
    // stands. The client drops the CR and LF and keeps the rest, so the server gets one value,
    // "AgentX-Injected: 1".
    authorised.header(QStringLiteral("User-Agent"), QStringLiteral("Agent\r\nX-Injected: 1"));
    const HttpResponse reply = await(client.post(QStringLiteral("/device/heartbeat"), R"({"a":1})", authorised));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.jsonObject().value(QStringLiteral("sync_generation")).toInt(), 3);

    // Two GETs are needed: the first follows the authorised POST and shows whether its headers
    // leak, the second follows the reply that set the cookie.
    await(client.get(QStringLiteral("/playlists"), {{QStringLiteral("page"), QStringLiteral("2")}}));
    await(client.get(QStringLiteral("/playlists"), {{QStringLiteral("page"), QStringLiteral("3")}}));

    const auto log = server.requests();
    // The indexes below need all three requests, so a wrong count ends the test here instead of
    // reading past the list.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].target, QByteArray("/api/v1/device/heartbeat"));
    EXPECT_EQ(log[0].header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(log[0].header("User-Agent"), QByteArray("AgentX-Injected: 1"));
    EXPECT_FALSE(log[0].hasHeader("X-Injected"));
    EXPECT_EQ(log[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(log[0].body, QByteArray(R"({"a":1})"));
    EXPECT_EQ(log[1].target, QByteArray("/api/v1/playlists?page=2"));
    for (const auto &r : {log[1], log[2]}) {
        EXPECT_FALSE(r.hasHeader("Authorization")) << "headers of one request leak into another";
        EXPECT_FALSE(r.hasHeader("Cookie")) << "cookies are not kept between requests";
    }
}

TEST(HttpClientResponse, BodyIsDecodedByResponseTypeAndContentType)
{
    LoopbackServer server;
    server.route("GET", "/json", ScriptedResponse::json(R"({"token":"t"})"));
    server.route("GET", "/scalar", ScriptedResponse::json(R"("just text")"));
    // The body would parse as JSON, but its content type is plain text, so it must come back
    // undecoded.
    server.route("GET", "/plain", ScriptedResponse::text("{\"looks\":\"json\"}"));
    server.route("GET", "/broken", ScriptedResponse::json("{not json"));
    server.route("GET", "/empty", ScriptedResponse::json(""));
    // The length is 3 bytes of byte-order mark, 7 of "#EXTM3U" and the final 0xFF, 11 in all.
    // Decoding as UTF-8 would replace the 0xFF, so getting the same bytes back shows that no text
    // step touched them.
    server.route("GET", "/bytes", ScriptedResponse::text(QByteArray("\xEF\xBB\xBF#EXTM3U\xFF", 11)));
    HttpClient client(quickConfig(server.baseUrl()));

    const HttpResponse json = await(client.get(QStringLiteral("/json")));
    EXPECT_EQ(json.kind, HttpBodyKind::Json);
    EXPECT_EQ(json.jsonObject().value(QStringLiteral("token")).toString(), QStringLiteral("t"));

    const HttpResponse scalar = await(client.get(QStringLiteral("/scalar")));
    EXPECT_EQ(scalar.kind, HttpBodyKind::Json);
    EXPECT_EQ(scalar.json.toString(), QStringLiteral("just text"));

    const HttpResponse plain = await(client.get(QStringLiteral("/plain")));
    EXPECT_EQ(plain.kind, HttpBodyKind::Text) << "JSON is decoded only for a JSON content type";
    EXPECT_EQ(plain.text, QStringLiteral("{\"looks\":\"json\"}"));

    // Broken JSON under a JSON content type is reported as FormatError, since the transfer itself
    // succeeded. An empty body under the same type is no error; the response just has no body.
    EXPECT_THROW(await(client.get(QStringLiteral("/broken"))), FormatError);
    EXPECT_FALSE(await(client.get(QStringLiteral("/empty"))).hasBody());

    HttpRequestOptions asBytes;
    asBytes.responseType = ResponseType::Bytes;
    const HttpResponse bytes = await(client.get(QStringLiteral("/bytes"), {}, asBytes));
    EXPECT_EQ(bytes.kind, HttpBodyKind::Bytes);
    EXPECT_EQ(bytes.bytes, QByteArray("\xEF\xBB\xBF#EXTM3U\xFF", 11));
}

TEST(HttpClientErrors, EachFailureHasItsKind)
{
    LoopbackServer server;
    // The 600 ms delay lies between the request's own 150 ms limit and the config's two seconds,
    // so a timeout shows that the request's value is the one in force.
    server.route("GET", "/stalled", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::json("{}");
        r.delay = 600ms;
        return r;
    });
    // The head arrives in full and the connection then closes without the body, so a good status
    // alone must not make the request succeed.
    server.route("GET", "/dropped", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::json("{\"a\":1}");
        r.dropAfterHead = true;
        return r;
    });
    HttpClient client(quickConfig(server.baseUrl()));

    // Nothing accepts on this port, so the system turns the connection down at once. No status
    // exists because no answer was read, and the detail keeps the system's reason.
    const HttpError refused = expectHttpError(
        client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(kestro::testing::refusedPort())));
    EXPECT_EQ(refused.kind(), HttpErrorKind::ConnectionError);
    EXPECT_FALSE(refused.status());
    EXPECT_TRUE(refused.detail().contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << refused.detail().toStdString();

    HttpRequestOptions impatient;
    impatient.receiveTimeout = 150ms;
    EXPECT_EQ(expectHttpError(client.get(QStringLiteral("/stalled"), {}, impatient)).kind(),
              HttpErrorKind::ReceiveTimeout);

    EXPECT_EQ(expectHttpError(client.get(QStringLiteral("/dropped"))).kind(), HttpErrorKind::ConnectionError);

    // With its backlog full the listener neither accepts nor refuses, so the connection attempt
    // hangs until connectTimeout ends it. The listener must stay alive until the request has
    // failed, or the port would begin to refuse and the kind would be ConnectionError.
    const kestro::testing::BacklogFullListener full;
    HttpRequestOptions quickConnect;
    quickConnect.connectTimeout = 150ms;
    const HttpError connect = expectHttpError(
        client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(full.port()), {}, quickConnect));
    EXPECT_EQ(connect.kind(), HttpErrorKind::ConnectionTimeout);

    // This scheme is turned down when the address is resolved, as in the address test, so none of
    // the network kinds applies.
    EXPECT_EQ(expectHttpError(client.get(QStringLiteral("file:///etc/hostname"))).kind(), HttpErrorKind::Unknown);
}

TEST(HttpClientErrors, RefusedStatusCarriesTheDecodedResponseUnlessTheRequestAcceptsIt)
{
    LoopbackServer server;
    server.route("POST", "/auth/device", ScriptedResponse::json(R"({"message":"Device key rejected"})", 422));
    server.route("GET", "/list.m3u", ScriptedResponse::text("gone", 404));
    server.route("GET", "/html", ScriptedResponse::text("<h1>oops</h1>", 502, "text/html"));
    HttpClient client(quickConfig(server.baseUrl()));

    const HttpError rejected = expectHttpError(client.post(QStringLiteral("/auth/device"), "{}"));
    EXPECT_EQ(rejected.kind(), HttpErrorKind::BadResponse);
    EXPECT_EQ(rejected.status(), 422);
    // The response is optional in an error, as the refused connection in the test before has no
    // status, so it is checked before it is dereferenced.
    ASSERT_TRUE(rejected.response());
    EXPECT_EQ(rejected.response()->jsonObject().value(QStringLiteral("message")).toString(),
              QStringLiteral("Device key rejected"));
    EXPECT_TRUE(rejected.message().startsWith(QStringLiteral("HttpError")));

    const HttpError html = expectHttpError(client.get(QStringLiteral("/html")));
    EXPECT_EQ(html.status(), 502);
    EXPECT_EQ(html.response()->kind, HttpBodyKind::Text);
    EXPECT_EQ(html.response()->text, QStringLiteral("<h1>oops</h1>"));

    HttpRequestOptions anyAnswer;
    anyAnswer.responseType = ResponseType::Bytes;
    // The request's own predicate decides what counts as success. Here it takes in 404, so the
    // answer returns as an ordinary response with its body and nothing is thrown.
    anyAnswer.acceptStatus = [](int status) { return status >= 200 && status <= 999; };
    const HttpResponse gone = await(client.get(QStringLiteral("/list.m3u"), {}, anyAnswer));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.bytes, QByteArray("gone"));
}

// A playlist or a catalogue whose connection closed before its announced end is cut: it fails as a
// broken connection, read whole or in pieces, even where the network layer ends the reply without an
// error (an answer that waits before its request is made takes that road).
TEST(HttpClientErrors, ABodyShorterThanItsAnnouncedLengthFailsAsABrokenConnection)
{
    // The 2000 entries come to tens of kilobytes, far more than the first bytes of an answer, so a
    // cut leaves a clear gap between what came and what was announced.
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < 2000; ++i)
        list += "#EXTINF:-1,Channel " + QByteArray::number(i) + "\nhttp://s/" + QByteArray::number(i) + "\n";
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "read whole");
        kestro::testing::EarlyAnswerServer server({"application/json", "{}"}, {"audio/x-mpegurl", list}, 100);
        HttpClient client(quickConfig({}));
        // The order matters: the first request sets up the connection, then the second answer is
        // sent and seen to be sent, and just then is the second request made. It thus finds its
        // answer already waiting.
        ASSERT_EQ(await(client.get(server.url("/first"))).status, 200);
        server.sendEarlyAnswer();
        ASSERT_TRUE(kestro::testing::waitUntil([&] { return server.earlyAnswerSent(); }));
        QByteArray seen;
        HttpRequestOptions options;
        // Without a callback the client collects the body itself, so leaving onData empty is what
        // makes the first pass a whole read. In that pass seen stays empty.
        if (streamed) {
            options.onData = [&](const QByteArray &piece) {
                seen += piece;
                return true;
            };
        }
        const HttpError error = expectHttpError(client.get(server.url("/list.m3u"), {}, options));
        EXPECT_EQ(error.kind(), HttpErrorKind::ConnectionError) << error.detail().toStdString();
        EXPECT_LT(seen.size(), list.size());
    }
}

// A body is handed on only when it is known whole: its announced length came, its chunks ended with
// the last, zero-size one, or its compressed stream reached its end. Senders cut short, with a length
// or chunked (in 1-byte pieces too, broken off inside a chunk, or missing only the last chunk),
// compressed or plain, fail as a broken connection that says how far the answer came, whether the body
// is read whole or streamed; the same bodies sent whole load byte for byte, and so does one sent with
// neither length nor chunks, which ends with its connection.
TEST(HttpClientWholeBody, ABodyCutShortFailsHoweverItIsFramedAndAWholeOneLoads)
{
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < 3000; ++i)
        list += "#EXTINF:-1 group-title=\"Group " + QByteArray::number(i % 40) + "\",Channel " + QByteArray::number(i)
            + "\nhttp://provider.example/live/" + QByteArray::number(i) + ".ts\n";
    const QByteArray gzip = kestro::testing::gzipBytes(list);
    const QByteArray last = "#EXTINF:-1,Last\nhttp://s/last\n";
    const QByteArray deflate = qCompress(list).mid(4); // the zlib stream without Qt's length prefix
    // Splits a body into chunks, the last one shorter if need be: 10 bytes by 4 give 4, 4 and 2.
    // The size must be above zero, or the loop would not advance; the caller below passes an empty
    // list for the other framings.
    const auto pieces = [](const QByteArray &bytes, qsizetype size) {
        QList<QByteArray> out;
        for (qsizetype at = 0; at < bytes.size(); at += size)
            out.append(bytes.mid(at, size));
        return out;
    };
    // The sign of pieceSize picks the framing. A positive one clears the body and sends the
    // chunks, zero leaves the body to go with its length, and a negative one sends it with no end
    // mark but the close of the connection.
    const auto sent = [](const QByteArray &body, const QByteArray &encoding, qsizetype pieceSize, qsizetype cut,
                         const QList<QByteArray> &chunks, bool extensions) {
        ScriptedResponse r = ScriptedResponse::text(body, 200, "application/octet-stream");
        if (!encoding.isEmpty())
            r.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
        if (pieceSize > 0) {
            r.body.clear();
            r.chunks = chunks;
        }
        r.untilClose = pieceSize < 0;
        // Long extensions: their size lines come to more than any head may.
        if (extensions)
            r.chunkExtension = ";note=" + QByteArray(1000, 'x');
        r.cutAfter = cut;
        return r;
    };
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray encoding;
        qsizetype pieceSize; // 0: sent with its length; -1: with neither length nor chunks; otherwise
                             // chunked in pieces of this size
        qsizetype cut;       // -1: whole; otherwise the bytes sent before the connection closes
        bool extensions = false; // chunked with extensions on each size line and a trailer
    };
    // The gzip trailer is 8 bytes, a checksum and a length, so the cut at size minus 8 delivers
    // all the compressed data and still has to fail. The cut at list.size() sends every byte of
    // the plain list and leaves out just the closing zero-size chunk. The two-member body must be
    // read on past the end of the first gzip stream, or the last entry would be lost.
    const Case cases[] = {
        {"gzip-length-cut-at-half", gzip, "gzip", 0, gzip.size() / 2},
        {"gzip-chunked-cut-at-half-1-byte-pieces", gzip, "gzip", 1, gzip.size() / 2},
        {"gzip-chunked-cut-at-half-4k-pieces", gzip, "gzip", 4096, gzip.size() / 2},
        {"gzip-chunked-cut-before-its-trailer", gzip, "gzip", 4096, gzip.size() - 8},
        {"deflate-chunked-cut-at-half", deflate, "deflate", 4096, deflate.size() / 2},
        {"gzip-chunked-one-byte-short", gzip, "gzip", 64, gzip.size() - 1},
        {"plain-length-cut-at-half", list, {}, 0, list.size() / 2},
        {"plain-chunked-cut-at-half-4k-pieces", list, {}, 4096, list.size() / 2},
        {"plain-chunked-cut-at-half-1-byte-pieces", list, {}, 1, list.size() / 2},
        {"plain-chunked-without-its-last-chunk", list, {}, 4096, list.size()},
        {"gzip-length-whole", gzip, "gzip", 0, -1},
        {"gzip-chunked-whole-1-byte-pieces", gzip, "gzip", 1, -1},
        {"gzip-two-members-whole", gzip + kestro::testing::gzipBytes(last), "gzip", 512, -1},
        {"deflate-whole", deflate, "deflate", 0, -1},
        {"plain-chunked-whole-64-byte-pieces", list, {}, 64, -1},
        {"plain-chunked-whole-with-extensions-and-a-trailer", list, {}, 128, -1, true},
        {"plain-until-the-connection-closes", list, {}, -1, -1},
    };
    LoopbackServer server;
    // Each case has a route named after it, so the loop below can ask for a case by name, once per
    // way of reading.
    for (const Case &c : cases) {
        const QByteArray path = QByteArray("/") + c.name;
        server.route("GET", path, sent(c.body, c.encoding, c.pieceSize, c.cut, c.pieceSize > 0 ? pieces(c.body, c.pieceSize) : QList<QByteArray>{},
                                        c.extensions));
    }
    HttpClient client(quickConfig(server.baseUrl()));
    for (const Case &c : cases) {
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? " streamed" : " read whole"));
            QByteArray seen;
            HttpRequestOptions options;
            options.responseType = ResponseType::Bytes;
            // The list is about a quarter of a mebibyte, so this budget leaves room for every case
            // and a failure below comes from the cut, not from the size.
            options.maxBodyBytes = qint64(1) << 20;
            if (streamed) {
                options.onData = [&](const QByteArray &piece) {
                    seen += piece;
                    return true;
                };
            }
            const QString path = QLatin1Char('/') + QLatin1String(c.name);
            if (c.cut >= 0) {
                const HttpError error = expectHttpError(client.get(path, {}, options));
                EXPECT_EQ(error.kind(), HttpErrorKind::ConnectionError) << error.detail().toStdString();
                // The detail names how far the answer came. For a chunked answer it also names the
                // missing last chunk, as there is no announced length to measure against.
                EXPECT_TRUE(error.detail().startsWith(QStringLiteral("The connection closed after ")))
                    << error.detail().toStdString();
                if (c.pieceSize > 0) {
                    EXPECT_TRUE(error.detail().endsWith(QStringLiteral(", before the last chunk of the answer.")))
                        << error.detail().toStdString();
                }
                // Pieces may be handed on before the cut is noticed, so a caller that streams must
                // be ready to drop what it has. When the body was read whole, seen is empty, and
                // the check holds at once.
                if (c.encoding.isEmpty()) {
                    EXPECT_TRUE(list.startsWith(seen)) << "what was handed on is not the start of the body";
                }
                continue;
            }
            const HttpResponse response = await(client.get(path, {}, options));
            // Adding both parts also catches a client that hands the pieces on and keeps them as
            // well: the sum would then be the list twice over. Comparing inside EXPECT_TRUE keeps
            // the large bodies out of a failure's message.
            const QByteArray body = streamed ? seen + response.bytes : response.bytes;
            EXPECT_TRUE(body == (QByteArray(c.name).contains("two-members") ? list + last : list));
        }
    }
}

// Data that does not inflate, or an encoding that was not asked for, is not a body to hand on.
TEST(HttpClientWholeBody, ACorruptOrUnaskedEncodingIsUnreadable)
{
    LoopbackServer server;
    const auto encoded = [](QByteArray body, QByteArray encoding) {
        ScriptedResponse r = ScriptedResponse::text(std::move(body), 200, "application/octet-stream");
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), std::move(encoding)));
        return r;
    };
    // The explicit 4 is needed because the header's start holds a zero byte, where a plain C
    // string would end. Six of the 0xFF bytes fill the rest of the 10-byte gzip header; the next
    // one selects a block type that deflate reserves, so inflating fails.
    server.route("GET", "/corrupt", encoded(QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(300, '\xff'), "gzip"));
    server.route("GET", "/brotli", encoded("\x0b\x02\x80hello\x03", "br"));
    server.route("GET", "/refused", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::text(kestro::testing::gzipBytes("Service down"), 503);
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        return r;
    });
    HttpClient client(quickConfig(server.baseUrl()));
    HttpRequestOptions options;
    options.responseType = ResponseType::Text;
    for (const char *path : {"/corrupt", "/brotli"})
        EXPECT_THROW(await(client.get(QString::fromLatin1(path), {}, options)), FormatError) << path;
    // An error page is inflated for its message like any body.
    const HttpError refused = expectHttpError(client.get(QStringLiteral("/refused"), {}, options));
    // The status decides the kind of failure here, so the error is an HttpError that carries the
    // page and not the FormatError of the two cases above.
    EXPECT_EQ(refused.status(), 503);
    ASSERT_TRUE(refused.response());
    EXPECT_EQ(refused.response()->text, QStringLiteral("Service down"));
}

TEST(HttpClientTimeouts, ReceiveTimeoutIsInactivityAndTotalTimeoutBoundsTheWholeRequest)
{
    LoopbackServer server;
    // Five chunks with 80 ms between them take at least 320 ms, longer than the 300 ms inactivity
    // limit below, while each gap is well within it.
    server.route("GET", "/trickle", [](const RecordedRequest &) {
        // Not a compressible type: the server would otherwise gzip the chunks and send them at the end.
        ScriptedResponse r = ScriptedResponse::text({}, 200, "application/octet-stream");
        r.chunks = {"a", "b", "c", "d", "e"};
        r.chunkDelay = 80ms;
        return r;
    });
    HttpClient client(quickConfig(server.baseUrl()));

    HttpRequestOptions inactivity;
    inactivity.receiveTimeout = 300ms; // less than the whole transfer, more than any gap
    inactivity.responseType = ResponseType::Text;
    EXPECT_EQ(await(client.get(QStringLiteral("/trickle"), {}, inactivity)).text, QStringLiteral("abcde"));

    // The copy keeps the inactivity limit, which no gap reaches, so just the 150 ms total can end
    // this request, partway through the chunks. Both limits report the same kind.
    HttpRequestOptions bounded = inactivity;
    bounded.totalTimeout = 150ms;
    EXPECT_EQ(expectHttpError(client.get(QStringLiteral("/trickle"), {}, bounded)).kind(),
              HttpErrorKind::ReceiveTimeout);
}

TEST(HttpClientCancel, CancellingEndsTheRequestWithCancelled)
{
    LoopbackServer server;
    server.route("GET", "/slow", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::json("{}");
        r.delay = 500ms;
        return r;
    });
    HttpClient client(quickConfig(server.baseUrl()));

    HttpRequestOptions options;
    auto task = client.get(QStringLiteral("/slow"), {}, options);
    // The task is under way before it is awaited. Waiting until the server has the request makes
    // sure that the cancel hits one in flight; without it the request might be cancelled before it
    // was sent, which is the other case below.
    ASSERT_TRUE(server.waitForRequests(1));
    options.cancelToken.cancel();
    EXPECT_EQ(expectHttpError(std::move(task)).kind(), HttpErrorKind::Cancelled);

    // A token cancelled beforehand sends nothing.
    server.clearRequests();
    // A token stays cancelled, so the same options can be used again here. A new request needs a
    // fresh token.
    EXPECT_EQ(expectHttpError(client.get(QStringLiteral("/slow"), {}, options)).kind(), HttpErrorKind::Cancelled);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(HttpClientStreaming, PiecesGoToTheCallbackWhichMayStopEarly)
{
    LoopbackServer server;
    server.route("GET", "/list.m3u", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::text({}, 200, "application/octet-stream");
        // The first chunk ends in a newline, so the callback says stop at the first piece. The 30
        // ms gaps put the address at least 60 ms behind it, which is why it must not turn up in
        // seen.
        r.chunks = {"#EXTM3U url-tvg=\"g.xml\"\n", "#EXTINF:-1,One\n", "http://s/1\n"};
        r.chunkDelay = 30ms;
        return r;
    });
    HttpClient client(quickConfig(server.baseUrl()));

    QByteArray seen;
    HttpRequestOptions options;
    // Returning true asks for more and false ends the transfer. Stopping this way is a success:
    // the caller gets the response with its status, not a Cancelled error.
    options.onData = [&](const QByteArray &piece) {
        seen += piece;
        return !seen.contains('\n');
    };
    const HttpResponse head = await(client.get(QStringLiteral("/list.m3u"), {}, options));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(seen.startsWith("#EXTM3U url-tvg=\"g.xml\"\n"));
    EXPECT_FALSE(seen.contains("http://s/1"));
}

TEST(HttpClientStreaming, AnErrorPageWithNoEndIsCutAndFailsWithItsStatus)
{
    LoopbackServer server;
    // The number is captured by value because the handler runs long after this call has returned.
    // A length of -1 means that none is announced; the other page announces 5,000,000,000 bytes,
    // more than 32 bits can hold.
    const auto errorPage = [](qint64 announced) {
        return [announced](const RecordedRequest &) {
            ScriptedResponse r = ScriptedResponse::text({}, 500, "application/octet-stream");
            r.generate = [](qint64) { return QByteArray(64 * 1024, 'x'); }; // never ends by itself
            r.generatedLength = announced;
            return r;
        };
    };
    server.route("GET", "/endless", errorPage(-1));
    server.route("GET", "/huge", errorPage(5'000'000'000));
    server.route("GET", "/short", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::text("Service down", 503);
        return r;
    });
    HttpClient client(quickConfig(server.baseUrl()));

    for (const char *path : {"/endless", "/huge"}) {
        // Counting starts at zero for each path, so one page's pieces cannot hide behind the
        // other's. The callback accepts everything, so the end of the transfer has to come from
        // the client.
        qint64 piecesSeen = 0;
        HttpRequestOptions options;
        options.onData = [&](const QByteArray &piece) {
            piecesSeen += piece.size();
            return true;
        };
        const HttpError error = expectHttpError(client.get(QString::fromLatin1(path), {}, options));
        EXPECT_EQ(error.kind(), HttpErrorKind::BadResponse) << path;
        EXPECT_EQ(error.status(), 500) << path;
        ASSERT_TRUE(error.response()) << path;
        EXPECT_LE(error.response()->bytes.size(), 1 << 20) << path << ": only the start of the page is kept";
        EXPECT_EQ(piecesSeen, 0) << path << ": an error's body is never handed on as the answer";
    }

    HttpRequestOptions options;
    options.responseType = ResponseType::Text;
    // The callback is set but gets no part of the page; the text is found in the error's response
    // instead.
    options.onData = [](const QByteArray &) { return true; };
    const HttpError down = expectHttpError(client.get(QStringLiteral("/short"), {}, options));
    EXPECT_EQ(down.status(), 503);
    ASSERT_TRUE(down.response());
    EXPECT_EQ(down.response()->text, QStringLiteral("Service down")) << "a short error page is read whole";
}

// An answer read whole has a size budget (the request's, else the client's), kept as it comes: one
// without end, or one whose head announces more, fails as an unreadable answer and is taken no
// further; one of exactly the budget, announced or chunked, is read whole. An error page without end
// is cut at its first mebibyte as with a streamed request.
TEST(HttpClientBudget, AnAnswerReadWholeEndsAtItsBudget)
{
    constexpr qint64 budget = 256 * 1024;
    // One unit is 8 bytes, so a piece is 8192 and the budget of 262,144 is exactly 32 pieces. The
    // bytes need not form valid JSON, as they are asked for raw.
    const QByteArray piece = QByteArray("{\"n\":1},").repeated(1024);
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    // Builds a handler from the announced length and the real one, where -1 stands for none and
    // for no end. The piece is held by reference, so it must outlive the server; it is declared
    // before the server and therefore destroyed after it.
    const auto made = [&](int status, qint64 announced, qint64 length) {
        return [=, &piece](const RecordedRequest &) {
            ScriptedResponse r = ScriptedResponse::json({}, status);
            // Records how far the body has come before making the next piece, and an empty piece
            // ends it. For the one-over route the offset 262,144 leaves length minus offset at 1,
            // so the 33rd piece is a single byte and the body passes the budget by just that.
            r.generate = [=, &piece](qint64 at) {
                sent->store(at);
                if (length >= 0 && at >= length)
                    return QByteArray();
                return length >= 0 ? piece.first(std::min<qint64>(piece.size(), length - at)) : piece;
            };
            r.generatedLength = announced;
            return r;
        };
    };
    LoopbackServer server;
    server.route("GET", "/endless", made(200, -1, -1));
    server.route("GET", "/huge", made(200, qint64(5) << 30, -1));
    server.route("GET", "/one-over", made(200, budget + 1, budget + 1));
    server.route("GET", "/fits", made(200, budget, budget));
    server.route("GET", "/fits-chunked", made(200, -1, budget));
    server.route("GET", "/endless-error", made(500, -1, -1));

    struct Case {
        const char *path;
        bool clientBudget; // the budget is the client's, not the request's
        bool loads;
    };
    // The endless route runs twice, once with the request's budget and once with the client's, to
    // show that either one ends it. The two that fit differ in framing: one announces its length,
    // the other is chunked.
    const Case cases[] = {
        {"/endless", false, false}, {"/huge", false, false},        {"/one-over", false, false},
        {"/endless", true, false},  {"/fits", false, true},         {"/fits-chunked", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        HttpClientConfig config = quickConfig(server.baseUrl());
        if (c.clientBudget)
            config.maxBodyBytes = budget;
        HttpClient client(config);
        HttpRequestOptions options;
        options.responseType = ResponseType::Bytes;
        if (!c.clientBudget)
            options.maxBodyBytes = budget;
        // The counter is shared by all the routes, so it is cleared before each request; otherwise
        // an earlier case's offset could be read as this one's.
        sent->store(0);
        if (c.loads) {
            EXPECT_EQ(await(client.get(QString::fromLatin1(c.path), {}, options)).bytes.size(), budget);
            continue;
        }
        EXPECT_THROW(await(client.get(QString::fromLatin1(c.path), {}, options)), FormatError);
        // Given up: the server stops sending (its client went), and what went out past the budget is
        // what the connection's buffers held.
        EXPECT_TRUE(kestro::testing::waitUntil([&] { return server.generatedBodiesGoingOut() == 0; })) << "the answer is still being read";
        // Read after the wait above, when the server no longer adds to it. The limit is the 256
        // KiB budget plus 16 MiB of room for data already in the buffers, tiny beside a body that
        // has no end.
        EXPECT_LT(sent->load(), budget + (qint64(16) << 20));
    }

    HttpClient client(quickConfig(server.baseUrl()));
    HttpRequestOptions options;
    options.maxBodyBytes = budget;
    // The budget of 256 KiB does not turn this into a FormatError: a refused status wins, and the
    // error brings its status and the start of the page.
    const HttpError error = expectHttpError(client.get(QStringLiteral("/endless-error"), {}, options));
    EXPECT_EQ(error.status(), 500);
    ASSERT_TRUE(error.response());
    EXPECT_LE(error.response()->bytes.size(), 1 << 20) << "only the start of an error page is kept";
}

// Connections are kept for the next request. One that the server closes as that request comes, before
// any of its answer, is no failure: the request goes once more on a new connection. A request that may
// not be sent twice (a POST) never goes on a kept connection.
TEST(HttpClientConnections, ARequestOnAKeptConnectionThatTheServerClosedGoesAgainOnANewOne)
{
    kestro::testing::StaleConnectionServer server(R"({"ok":true})");
    HttpClient client(quickConfig({}));
    for (const char *path : {"/first", "/second"})
        EXPECT_TRUE(await(client.get(server.url(path))).jsonObject().value(QStringLiteral("ok")).toBool()) << path;
    // The first request opens one connection. It is closed as the second request comes, and the
    // repeat opens another, which makes two; the caller sees nothing but the good answer.
    EXPECT_EQ(server.connections(), 2) << "the second request did not go first on the kept connection";

    EXPECT_TRUE(await(client.post(server.url("/third"), "{}")).jsonObject().value(QStringLiteral("ok")).toBool());
    // The POST opens a third connection instead of using one left from the GETs. Going out on a
    // kept one would leave the count at 2.
    EXPECT_EQ(server.connections(), 3);
}

TEST(HttpClientLifetime, AClientDestroyedMidRequestLetsTheRequestFinish)
{
    LoopbackServer server;
    server.route("GET", "/x", [](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::json(R"({"ok":true})");
        r.delay = 100ms;
        return r;
    });
    auto client = std::make_unique<HttpClient>(quickConfig(server.baseUrl()));
    auto task = client->get(QStringLiteral("/x"));
    // The delay of 100 ms means the answer is still to come when the client goes. What the running
    // request needs must therefore not belong to the client object alone, or the task would resume
    // on freed memory.
    client.reset();
    EXPECT_TRUE(await(std::move(task)).jsonObject().value(QStringLiteral("ok")).toBool());
}

TEST(LogRedaction, AddressesKeepSchemeHostPortAndLastSegmentAndAuthorizationIsHidden)
{
    // User name, password, middle path segments and query are dropped, while the port stays. An
    // address without a path is shown with "/", and text that is no address becomes a fixed word,
    // so nothing of it is repeated in a log.
    struct Case {
        const char *address;
        const char *shown;
    } cases[] = {
        {"http://user:pw@iptv.example:8080/live/name/secret/123.ts?token=x", "http://iptv.example:8080/123.ts"},
        {"https://svc.example/api/v1/device", "https://svc.example/device"},
        {"http://p.example/get.php?username=a&password=b", "http://p.example/get.php"},
        {"http://p.example", "http://p.example/"},
        {"not an address", "<address>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redactAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown)) << c.address;

    // The lower-case name shows that the header is matched whatever its case. Just the value is
    // replaced; names and order stay, so the list can still be read by position.
    const HttpHeaders shown = redactHeaders({{QStringLiteral("authorization"), QStringLiteral("Bearer t")},
                                             {QStringLiteral("User-Agent"), QStringLiteral("VLC")}});
    EXPECT_EQ(shown[0].second, QStringLiteral("<redacted>"));
    EXPECT_EQ(shown[1].second, QStringLiteral("VLC"));
}

TEST(LogRedaction, ErrorTextsNeverCarryTheQueryOrPathSecrets)
{
    LoopbackServer server;
    // The 403 makes the request fail with an error whose text names the address. The secrets sit
    // in both places an address can carry them here, the middle of the path and the added query.
    server.route("GET", "/live/user/pass/1.ts", ScriptedResponse::text("no", 403));
    HttpClient client(quickConfig({}));
    const HttpError error = expectHttpError(client.get(server.url(QStringLiteral("/live/user/pass/1.ts")),
                                                       {{QStringLiteral("password"), QStringLiteral("hunter2")}}));
    EXPECT_FALSE(error.message().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(error.message().contains(QStringLiteral("/pass/")));
    // The last segment must remain, so that a log still tells which item failed.
    EXPECT_TRUE(error.message().contains(QStringLiteral("1.ts")));
}

} // namespace
} // namespace kestro
