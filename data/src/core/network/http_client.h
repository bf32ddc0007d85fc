#pragma once

#include "core/network/http_error.h"
#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace kestro {

class PlainHttpConnections;

struct HttpClientConfig {
    // Paths are appended to it ("/device" under ".../api/v1" gives ".../api/v1/device"); absolute
    // http/https targets ignore it. May be empty for a client of absolute addresses only.
    QString baseUrl;
    // From the start of a request until it has been sent (connecting, TLS, writing the request).
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    // Longest silence while waiting for the head or the next piece of the body; 0: none.
    std::chrono::milliseconds receiveTimeout{std::chrono::seconds(20)};
    // Longest silence while a request body is going out; 0: none.
    std::chrono::milliseconds sendTimeout{0};
    // The most an answer read whole into memory (a request without onData) may bring, unless the
    // request gives its own. The service's largest answers (a page of a thousand favourites, one
    // title's cast and crew) are about a megabyte, and an account with several thousand favourites in
    // one answer still fits 16 MiB many times over; it bounds what an endless or huge answer costs.
    // Larger downloads stream through onData under their own budget.
    qint64 maxBodyBytes = qint64(16) << 20;
};

// A thin HTTP client over QNetworkAccessManager, on the interface thread; plain http requests reached
// without a proxy go over a transport of its own (PlainHttpReply) that frames bodies itself. The only
// header it adds of its own is Accept-Encoding (gzip, deflate; unless the request gives one), as it
// inflates answers itself to know that a compressed body is whole: the same client talks to the
// maker's service and to third-party playlist providers, so every other header, the authorization
// included, is given per request. An accepted body is handed on only when nothing shows it cut short
// (its announced length came, a chunked one's last chunk came, a compressed one reached the end of its
// stream); otherwise the request fails as a ConnectionError. Requests only go to http/https addresses
// with a host. Failures are HttpError with a kind, and for a refused status the response; an answer
// read whole that goes past its size budget is a FormatError, like any answer that is not what was asked.
class HttpClient {
public:
    explicit HttpClient(HttpClientConfig config);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpClientConfig &config() const { return _config; }

    // The address a request goes to, or an invalid QUrl when the client would refuse it.
    QUrl resolve(const QString &target, const HttpQuery &query = {}) const;

    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QString target, HttpQuery query = {}, HttpRequestOptions options = {});
    // A JSON body (already written) with content type application/json.
    QCoro::Task<HttpResponse> post(QString target, QByteArray jsonBody, HttpRequestOptions options = {});
    QCoro::Task<HttpResponse> put(QString target, QByteArray jsonBody, HttpRequestOptions options = {});
    QCoro::Task<HttpResponse> deleteResource(QString target, HttpRequestOptions options = {});

private:
    HttpClientConfig _config;
    // Shared with the requests in flight, so that a client destroyed mid-request lets them finish.
    std::shared_ptr<QNetworkAccessManager> _manager;
    // Kept connections of the plain http requests, which this client makes itself (see send()).
    std::shared_ptr<PlainHttpConnections> _connections;
};

} // namespace kestro
