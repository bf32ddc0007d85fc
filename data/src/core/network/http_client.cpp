#include "core/network/http_client.h"

#include "core/network/redirect_policy.h"

#include "core/network/budgeted_body.h"
#include "core/network/content_decoder.h"
#include "core/network/json_value.h"
#include "core/network/log_redaction.h"
#include "core/network/plain_http_reply.h"
#include "core/network/request_headers.h"
#include "core/network/query_encoding.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <coroutine>
#include <mutex>
#include <utility>

namespace kestro {

Q_LOGGING_CATEGORY(lcHttp, "kestro.network", QtInfoMsg)

namespace {

using std::chrono::milliseconds;

// Resumes the awaiting coroutine once the reply has finished, always from the event loop: the reply
// may finish inside abort(), called from a timer or a data handler that lives in the coroutine's frame.
struct ReplyFinished {
    QNetworkReply *reply;
    QObject *context;

    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QObject::connect(
            reply, &QNetworkReply::finished, context,
            [handle] { QTimer::singleShot(0, [handle] { handle.resume(); }); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

bool hasAuthorization(const HttpHeaders &headers)
{
    for (const auto &h : headers) {
        if (isAuthorizationHeader(h.first))
            return true;
    }
    return false;
}

bool hasHeader(const HttpHeaders &headers, QStringView name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto &h) { return h.first.trimmed().compare(name, Qt::CaseInsensitive) == 0; });
}

// Errors that QNetworkAccessManager reports for an answer that came with a status.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError
        || (code >= 401 && code <= 499);
}

// Says so when a reply that announced its length brought fewer bytes; empty otherwise.
QString shortOfItsLength(const QNetworkReply &reply, qint64 received)
{
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid() || received >= announced.toLongLong())
        return {};
    return QStringLiteral("The connection closed after %1 of the %2 bytes announced.").arg(received).arg(announced.toLongLong());
}

HttpErrorKind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return HttpErrorKind::ConnectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::Cancelled;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpErrorKind::ConnectionError;
    default:
        return HttpErrorKind::Unknown;
    }
}

void decodeBody(HttpResponse &response, ResponseType type, bool accepted)
{
    if (response.bytes.isEmpty()) {
        response.kind = HttpBodyKind::None;
        return;
    }
    switch (type) {
    case ResponseType::Bytes:
        response.kind = HttpBodyKind::Bytes;
        return;
    case ResponseType::Text:
        response.kind = HttpBodyKind::Text;
        response.text = QString::fromUtf8(response.bytes);
        return;
    case ResponseType::Json:
        if (isJsonContentType(response.contentType)) {
            if (auto value = parseJsonValue(response.bytes)) {
                response.kind = HttpBodyKind::Json;
                response.json = *value;
                return;
            }
            if (accepted)
                throw FormatError(QStringLiteral("The service answered with malformed JSON."));
        }
        response.kind = HttpBodyKind::Text;
        response.text = QString::fromUtf8(response.bytes);
        return;
    }
}

// The system's proxy settings are asked for every request, on the thread that sends it, and on Linux
// the first question starts the system's proxy library on a thread of its own, which the asking thread
// waits for. Asked once on a worker as the first client is made, that start is over before the
// interface thread's first request.
void startSystemProxies()
{
    static std::once_flag started;
    std::call_once(started, [] {
        (void)QtConcurrent::run([] {
            (void)QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1/"))));
        });
    });
}

} // namespace

HttpClient::HttpClient(HttpClientConfig config)
    : _config(std::move(config)),
      _manager(new QNetworkAccessManager(), [](QNetworkAccessManager *m) { delete m; }),
      _connections(std::make_shared<PlainHttpConnections>())
{
    startSystemProxies();
}

HttpClient::~HttpClient() = default;

QUrl HttpClient::resolve(const QString &target, const HttpQuery &query) const
{
    const QString trimmed = target.trimmed();
    QUrl address(trimmed, QUrl::TolerantMode);
    if (address.scheme().isEmpty()) {
        // A path under the base address: appended, never resolved, so the base path stays.
        if (_config.baseUrl.isEmpty())
            return {};
        QString base = _config.baseUrl;
        while (base.endsWith(u'/'))
            base.chop(1);
        address = QUrl(base + (trimmed.startsWith(u'/') ? trimmed : u'/' + trimmed), QUrl::TolerantMode);
    }
    if (!isHttpAddress(address))
        return {};
    return withQuery(address, query);
}

namespace {

HttpRequest makeRequest(QByteArray method, QString target, std::optional<QByteArray> body, HttpRequestOptions options)
{
    HttpRequest request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.body = std::move(body);
    request.options = std::move(options);
    return request;
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::get(QString target, HttpQuery query, HttpRequestOptions options)
{
    HttpRequest request = makeRequest("GET", std::move(target), std::nullopt, std::move(options));
    request.query = std::move(query);
    return send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::post(QString target, QByteArray jsonBody, HttpRequestOptions options)
{
    return send(makeRequest("POST", std::move(target), std::move(jsonBody), std::move(options)));
}

QCoro::Task<HttpResponse> HttpClient::put(QString target, QByteArray jsonBody, HttpRequestOptions options)
{
    return send(makeRequest("PUT", std::move(target), std::move(jsonBody), std::move(options)));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QString target, HttpRequestOptions options)
{
    return send(makeRequest("DELETE", std::move(target), std::nullopt, std::move(options)));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // Nothing of `this` is used after the first suspension: the client may go away meanwhile.
    const std::shared_ptr<QNetworkAccessManager> manager = _manager;
    const std::shared_ptr<PlainHttpConnections> connections = _connections;
    const HttpClientConfig config = _config;
    HttpRequestOptions options = std::move(request.options);

    const QUrl url = resolve(request.target, request.query);
    if (!url.isValid()) {
        throw HttpError(HttpErrorKind::Unknown, redactAddress(request.target),
                        QStringLiteral("Only http and https addresses with a host are requested."));
    }
    const QString shown = redactAddress(url);
    if (options.cancelToken.isCancelled())
        throw HttpError(HttpErrorKind::Cancelled, shown);

    QNetworkRequest netRequest(url);
    netRequest.setTransferTimeout(0); // time-outs are ours, see below
    netRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!options.followRedirects) {
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    } else {
        applyRedirectPolicy(netRequest, hasAuthorization(options.headers));
    }
    for (const auto &[name, value] : options.headers) {
        if (!isHeaderName(name)) {
            qCWarning(lcHttp) << "dropping request header with an invalid name";
            continue;
        }
        netRequest.setRawHeader(name.toLatin1(), headerValue(value));
    }
    if (request.body)
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    // Compressed answers are asked for here rather than by the network layer, which would inflate
    // them itself, drop their length and pass a body cut short for a whole one: the raw body comes
    // with its announced length, and the inflater below knows where its stream ends.
    if (!hasHeader(options.headers, u"Accept-Encoding"))
        netRequest.setRawHeader("Accept-Encoding", "gzip, deflate");

    qCDebug(lcHttp).noquote() << request.method << shown;

    QNetworkReply *reply = nullptr;
    // Plain http frames its bodies itself (see the end of this function); https and proxied requests
    // go through the network layer.
    if (PlainHttpReply::handles(url))
        reply = new PlainHttpReply(connections, manager.get(), netRequest, request.method, request.body);
    else if (request.method == "GET" && !request.body)
        reply = manager->get(netRequest);
    else if (request.body)
        reply = manager->sendCustomRequest(netRequest, request.method, *request.body);
    else
        reply = manager->sendCustomRequest(netRequest, request.method);
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);
    decideRedirects(reply);
    // Pieces are taken as they come, into onData or the budgeted body: the network runs at most this
    // far ahead of them, and a reply given up leaves no more than this behind. (Unbounded, a fast
    // sender of tiny chunks keeps the network thread reading and piling up pieces it never hands on.)
    reply->setReadBufferSize(1 << 20);

    const milliseconds connectTimeout = options.connectTimeout.value_or(config.connectTimeout);
    const milliseconds sendTimeout = options.sendTimeout.value_or(config.sendTimeout);
    const milliseconds receiveTimeout = options.receiveTimeout.value_or(config.receiveTimeout);

    std::optional<HttpErrorKind> abortedAs;
    bool stoppedEarly = false;
    bool dataCallbackFailed = false;
    std::exception_ptr dataError;
    // A body read whole: gathered as it comes within its budget, so that an endless or huge answer
    // ends at the budget instead of growing in memory until it ends.
    const qint64 bodyBudget = options.maxBodyBytes.value_or(config.maxBodyBytes);
    BudgetedBody body(bodyBudget, [bodyBudget] {
        throw FormatError(QStringLiteral("The answer goes past the %1 bytes that an answer to this request may bring.")
                              .arg(bodyBudget));
    });
    auto isAccepted = [&options](int code) {
        return options.acceptStatus ? options.acceptStatus(code) : (code >= 200 && code <= 299);
    };
    auto failTransfer = [&](std::exception_ptr error) {
        dataError = std::move(error);
        dataCallbackFailed = true;
        stoppedEarly = true;
        reply->abort();
    };
    auto abortAs = [&](HttpErrorKind kind) {
        if (abortedAs || stoppedEarly || reply->isFinished())
            return;
        abortedAs = kind;
        reply->abort();
    };

    QTimer connectTimer, sendTimer, receiveTimer, totalTimer;
    for (QTimer *timer : {&connectTimer, &sendTimer, &receiveTimer, &totalTimer})
        timer->setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] { abortAs(HttpErrorKind::ConnectionTimeout); });
    QObject::connect(&sendTimer, &QTimer::timeout, reply, [&] { abortAs(HttpErrorKind::SendTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, reply, [&] { abortAs(HttpErrorKind::ReceiveTimeout); });
    QObject::connect(&totalTimer, &QTimer::timeout, reply, [&] { abortAs(HttpErrorKind::ReceiveTimeout); });
    if (connectTimeout.count() > 0)
        connectTimer.start(connectTimeout);
    if (options.totalTimeout && options.totalTimeout->count() > 0)
        totalTimer.start(*options.totalTimeout);

    auto receiving = [&] {
        connectTimer.stop();
        sendTimer.stop();
        if (receiveTimeout.count() > 0)
            receiveTimer.start(receiveTimeout);
    };
    // The receive time-out measures progress: it starts again only after `progressBytes` more of the body.
    const qint64 progressBytes = std::max<qint64>(1, options.progressBytes);
    qint64 progressMark = 0;
    auto bodyProgress = [&](qint64 received) {
        if (received < progressMark) // a redirect's answer starts over
            progressMark = 0;
        if (received - progressMark < progressBytes)
            return;
        progressMark = received;
        receiving();
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 sent, qint64 total) {
        if (sent <= 0 || sent >= total)
            return;
        connectTimer.stop();
        if (sendTimeout.count() > 0)
            sendTimer.start(sendTimeout);
    });
    // Bytes of the answer taken from the reply so far.
    qint64 taken = 0;
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] {
        // The network layer sends the request again by itself when the connection closes while it
        // takes it to be still sending or waiting; once part of the answer was taken, the next answer
        // would be joined onto it.
        if (taken > 0 && !stoppedEarly && !abortedAs) {
            failTransfer(std::make_exception_ptr(HttpError(
                HttpErrorKind::ConnectionError, shown,
                QStringLiteral("The connection closed after %1 bytes of the answer.").arg(taken))));
            return;
        }
        progressMark = 0;
        receiving();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, receiving);
    if (!options.onData) {
        // A head announcing more than the budget ends the request before any of its body is taken.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (stoppedEarly || abortedAs || !status.isValid() || !isAccepted(status.toInt()))
                return;
            try {
                body.announced(reply->rawHeader("Content-Length"));
            } catch (...) {
                failTransfer(std::current_exception());
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) { bodyProgress(received); });
    bool headShown = false;
    constexpr qint64 errorBodyLimit = 1 << 20;
    QByteArray errorBody;
    bool errorBodyCut = false;
    // The body of the answer undone from its encoding, made at its first piece. An accepted answer's
    // goes to onData or into the budgeted body; an error's into errorBody, up to its limit.
    std::unique_ptr<ContentDecoder> decoder;
    std::unique_ptr<ContentDecoder> errorDecoder;
    auto acceptedDecoder = [&]() -> ContentDecoder & {
        if (!decoder) {
            ContentDecoder::Output output;
            if (options.onData) {
                output = [&](const char *data, qsizetype size) {
                    const bool more = options.onData(QByteArray(data, size));
                    if (!more)
                        stoppedEarly = true;
                    return more;
                };
            } else {
                output = [&](const char *data, qsizetype size) {
                    body.add(data, size);
                    return true;
                };
            }
            decoder = std::make_unique<ContentDecoder>(reply->rawHeader("Content-Encoding"), std::move(output));
        }
        return *decoder;
    };
    // An error page is read only for its message: one in an unknown encoding or broken off is kept as
    // far as it could be read.
    auto readErrorBody = [&](const QByteArray &raw) {
        if (errorBodyCut || raw.isEmpty())
            return;
        try {
            if (!errorDecoder) {
                errorDecoder = std::make_unique<ContentDecoder>(
                    reply->rawHeader("Content-Encoding"), [&](const char *data, qsizetype size) {
                        errorBody.append(data, std::min<qsizetype>(size, errorBodyLimit - errorBody.size()));
                        return errorBody.size() < errorBodyLimit;
                    });
            }
            errorDecoder->feed(raw);
        } catch (const FormatError &) {
            if (!errorDecoder)
                errorBody.append(raw.first(std::min<qsizetype>(raw.size(), errorBodyLimit - errorBody.size())));
            errorBodyCut = true;
        }
        if (errorBody.size() >= errorBodyLimit)
            errorBodyCut = true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        connectTimer.stop();
        sendTimer.stop();
        if (!receiveTimer.isActive() && receiveTimeout.count() > 0)
            receiveTimer.start(receiveTimeout);
        if (stoppedEarly || abortedAs)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const int code = status.toInt();
        const QByteArray raw = reply->readAll();
        taken += raw.size();
        if (!isAccepted(code)) {
            // An error's body is only read for its message: its first mebibyte is kept, and a body
            // that goes on past it (an endless or huge error page) is not waited for.
            readErrorBody(raw);
            if (errorBodyCut) {
                stoppedEarly = true;
                reply->abort();
            }
            return;
        }
        if (!options.onData) {
            try {
                acceptedDecoder().feed(raw);
            } catch (...) {
                failTransfer(std::current_exception());
            }
            return;
        }
        try {
            if (!headShown) {
                headShown = true;
                if (options.onHead) {
                    HttpResponse head;
                    head.status = code;
                    head.url = reply->url();
                    head.headers = reply->rawHeaderPairs();
                    head.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
                    options.onHead(head);
                }
            }
            acceptedDecoder().feed(raw);
        } catch (...) {
            failTransfer(std::current_exception());
            return;
        }
        if (stoppedEarly)
            reply->abort();
    });

    const int cancelListener = options.cancelToken.onCancel([&] { abortAs(HttpErrorKind::Cancelled); });
    struct ListenerGuard {
        HttpCancelToken token;
        int id;
        ~ListenerGuard() { token.removeListener(id); }
    } listenerGuard{options.cancelToken, cancelListener};

    co_await ReplyFinished{reply, manager.get()};

    reply->disconnect();
    for (QTimer *timer : {&connectTimer, &sendTimer, &receiveTimer, &totalTimer})
        timer->stop();

    if (abortedAs) {
        qCDebug(lcHttp).noquote() << request.method << shown << httpErrorKindName(*abortedAs);
        throw HttpError(*abortedAs, shown);
    }
    if (dataCallbackFailed)
        std::rethrow_exception(dataError);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool brokenTransfer = error != QNetworkReply::NoError && !isStatusError(error) && !stoppedEarly;
    if (!status.isValid() || brokenTransfer) {
        const HttpErrorKind kind = status.isValid() ? HttpErrorKind::ConnectionError : transportKind(error);
        QString detail = redactAddressesInText(reply->errorString());
        if (status.isValid() && error == QNetworkReply::RemoteHostClosedError) {
            const qint64 received = taken + (reply->isOpen() ? reply->bytesAvailable() : 0);
            if (const QString shortOf = shortOfItsLength(*reply, received); !shortOf.isEmpty())
                detail = shortOf;
            else if (reply->rawHeader("Transfer-Encoding").toLower().contains("chunked"))
                detail = QStringLiteral("The connection closed after %1 bytes, before the last chunk of the answer.").arg(received);
        }
        qCInfo(lcHttp).noquote() << request.method << shown << httpErrorKindName(kind) << detail;
        throw HttpError(kind, shown, detail);
    }

    HttpResponse response;
    response.status = status.toInt();
    response.url = reply->url();
    response.headers = reply->rawHeaderPairs();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // A redirect that was to be followed and still ends the reply is no answer: it must not pass as an
    // empty body. The network layer gives up on a redirect loop this way now and then, with the loop's
    // last redirect, and now and then after it has already dropped that redirect's headers for the next
    // request, so the status alone tells it.
    const bool unfollowedRedirect = options.followRedirects && isFollowedRedirectStatus(response.status);
    const bool accepted = !unfollowedRedirect && isAccepted(response.status);
    if (!stoppedEarly || !accepted) {
        // What the reply still holds; an aborted one (an error page cut at its limit) holds nothing.
        const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
        if (!accepted) {
            readErrorBody(rest);
            response.bytes = std::exchange(errorBody, {});
        } else {
            if (decoder || !rest.isEmpty())
                acceptedDecoder().feed(rest);
            if (!options.onData)
                response.bytes = body.take();
        }
    }
    // A body is whole only when that can be told: its announced length came, its last chunk came, or
    // its compressed stream reached its end. The network layer reads a plain connection unbuffered:
    // its chunk parser, looking ahead for the end of a size line, can take in the connection's end
    // without a word, and its next read then ends the reply as one without a length, so that a plain
    // chunked body cut short would pass for a whole one. Plain http requests therefore go through
    // PlainHttpReply, which frames the body itself and ends a body cut short (before its length, inside
    // a chunk or before the last chunk) with RemoteHostClosedError, handled above. Over TLS or a proxy
    // the network layer's connection is buffered and reports such a close; a reply it still ends
    // early without an error is caught here by its announced length or its compressed stream.
    if (accepted && !stoppedEarly && request.method != "HEAD") {
        const qint64 rawBytes = decoder ? decoder->rawBytes() : 0;
        QString detail = shortOfItsLength(*reply, rawBytes);
        if (detail.isEmpty() && decoder && !decoder->isComplete()) {
            detail = QStringLiteral("The connection closed after %1 bytes, before the end of the compressed answer.")
                         .arg(rawBytes);
        }
        if (!detail.isEmpty()) {
            qCInfo(lcHttp).noquote() << request.method << shown << httpErrorKindName(HttpErrorKind::ConnectionError) << detail;
            throw HttpError(HttpErrorKind::ConnectionError, shown, detail);
        }
    }
    if (!stoppedEarly || !accepted) {
        decodeBody(response, options.responseType, accepted);
    }
    qCDebug(lcHttp).noquote() << request.method << shown << response.status;
    if (!accepted)
        throw HttpError(HttpErrorKind::BadResponse, shown, {}, std::move(response));
    co_return response;
}

} // namespace kestro
