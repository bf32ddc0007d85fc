#pragma once

#include "core/network/http_cancel_token.h"
#include "core/network/http_response.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestro {

using HttpHeaders = QList<QPair<QString, QString>>;
// Query parameters in the order they are sent; values are encoded strictly ("+" becomes "%2B").
using HttpQuery = QList<QPair<QString, QString>>;

// Per-request settings. Time-outs left empty take the client's.
// The declared constructors keep these types from being aggregates: GCC 12 destroys an aggregate
// temporary that is an argument inside a co_await expression twice (`co_await get(url, {}, {})`).
struct HttpRequestOptions {
    HttpRequestOptions() {}
    HttpHeaders headers;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // What counts as progress for the receive time-out: it starts again when the head comes and each
    // time this many more body bytes have come, so a reply that trickles a byte now and then still
    // times out. 1: every piece counts.
    qint64 progressBytes = 1;
    // The whole request, head and body, is abandoned after this long (a receive time-out).
    std::optional<std::chrono::milliseconds> totalTimeout;
    ResponseType responseType = ResponseType::Json;
    // Statuses handed back as answers; any other is a BadResponse error. Empty: 200..299.
    std::function<bool(int status)> acceptStatus;
    HttpCancelToken cancelToken;
    // When set, body pieces go here instead of into the response; returning false ends the
    // transfer early, and the request then completes normally with what the head said.
    std::function<bool(const QByteArray &piece)> onData;
    // With onData: called once with the head of an accepted answer (status, headers, content type, no
    // body) before its first piece; what it throws ends the request with that failure.
    std::function<void(const HttpResponse &head)> onHead;
    // Without onData the accepted answer is read whole into the response, within this many bytes (the
    // client's maxBodyBytes when empty): counted as it comes, and a head announcing more ends the
    // request before its body. Past it the request fails with a FormatError. An error's body is read
    // only for its message, up to its first mebibyte.
    std::optional<qint64> maxBodyBytes;
    bool followRedirects = true;

    HttpRequestOptions &header(const QString &name, const QString &value)
    {
        headers.append({name, value});
        return *this;
    }
};

struct HttpRequest {
    HttpRequest() {}
    QByteArray method = "GET";
    // A path under the client's base address ("/device"), or an absolute http/https address.
    QString target;
    HttpQuery query;
    std::optional<QByteArray> body;
    QByteArray contentType = "application/json"; // sent only with a body
    HttpRequestOptions options;
};

} // namespace kestro
