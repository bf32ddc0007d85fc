#include "images/network_image_loader.h"

#include "images/image_decoder.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace kestro {

namespace {

// Remembered failures are few in practice (dead logo hosts); the bound only keeps a pathological
// playlist from growing the set without end.
constexpr qsizetype maximumRememberedFailures = 4096;

} // namespace

NetworkImageLoader &NetworkImageLoader::instance()
{
    static NetworkImageLoader *loader = new NetworkImageLoader(QCoreApplication::instance());
    return *loader;
}

NetworkImageLoader::NetworkImageLoader(QObject *parent)
    : QObject(parent), _network(new QNetworkAccessManager(this))
{
    // Redirects are followed only to other http(s) addresses and never from https down to http.
    _network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkImageLoader::~NetworkImageLoader()
{
    for (const auto &download : std::as_const(_downloads)) {
        if (download->reply) {
            download->reply->disconnect(this);
            download->reply->abort();
        }
    }
}

bool NetworkImageLoader::isLoadableUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

QString NetworkImageLoader::keyOf(const ImageRequest &request)
{
    return request.cacheKey.isEmpty() ? request.url : request.cacheKey;
}

QString NetworkImageLoader::entryKey(const ImageRequest &request)
{
    // One source decoded at two widths is two entries.
    return QString::number(qMax(0, request.decodeWidth)) + QLatin1Char('@') + keyOf(request);
}

std::optional<QImage> NetworkImageLoader::cached(const ImageRequest &request)
{
    return _cache.get(entryKey(request));
}

bool NetworkImageLoader::hasFailed(const ImageRequest &request) const
{
    return !isLoadableUrl(request.url) || _failures.contains(keyOf(request));
}

void NetworkImageLoader::answerLater(QObject *context, const Callback &done, const ImageResult &result)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, hadContext, done, result] {
            if (hadContext && !guard)
                return;
            done(result);
        },
        Qt::QueuedConnection);
}

void NetworkImageLoader::load(const ImageRequest &request, QObject *receiver, Callback done)
{
    if (!isLoadableUrl(request.url)) {
        answerLater(receiver, done, ImageResult{QImage(), QStringLiteral("Not an http or https address")});
        return;
    }
    const QString key = entryKey(request);
    if (std::optional<QImage> image = _cache.get(key)) {
        answerLater(receiver, done, ImageResult{*image, {}});
        return;
    }
    if (_failures.contains(keyOf(request))) {
        answerLater(receiver, done, ImageResult{QImage(), QStringLiteral("The image failed to load before")});
        return;
    }
    const bool isNew = !_pending.contains(key);
    if (isNew) {
        auto pending = std::make_shared<Pending>();
        pending->failureKey = keyOf(request);
        pending->decodeWidth = qMax(0, request.decodeWidth);
        pending->svg = request.svg;
        _pending.insert(key, pending);
    }
    std::shared_ptr<Pending> pending = _pending.value(key);
    pending->waiters.append(Waiter{receiver, receiver != nullptr, std::move(done)});
    if (receiver)
        connect(receiver, &QObject::destroyed, this, &NetworkImageLoader::dropReceiver, Qt::UniqueConnection);
    if (!isNew)
        return;
    // Another width of the same image already being downloaded: its bytes serve this entry too.
    if (const std::shared_ptr<Download> download = _downloads.value(pending->failureKey)) {
        download->entries.append(key);
        return;
    }
    auto download = std::make_shared<Download>();
    download->entries.append(key);
    _downloads.insert(pending->failureKey, download);
    start(pending->failureKey, request);
}

void NetworkImageLoader::start(const QString &downloadKey, const ImageRequest &request)
{
    QNetworkRequest networkRequest{QUrl(request.url, QUrl::StrictMode)};
    networkRequest.setTransferTimeout(int(_transferTimeout.count()));
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &[name, value] : request.headers) {
        // A header from a playlist must never add lines of its own to the request.
        if (name.isEmpty() || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) ||
            value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
            continue;
        networkRequest.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    QNetworkReply *reply = _network->get(networkRequest);
    const std::shared_ptr<Download> download = _downloads.value(downloadKey);
    download->reply = reply;
    const qint64 cap = _maximumBodyBytes;
    const std::weak_ptr<Download> weak = download;
    const auto tooLarge = [reply, weak] {
        if (const std::shared_ptr<Download> d = weak.lock())
            d->tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, cap, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            tooLarge();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [cap, tooLarge](qint64 received, qint64) {
        if (received > cap)
            tooLarge();
    });
    connect(reply, &QNetworkReply::finished, this, [this, downloadKey, reply] {
        reply->deleteLater();
        finishReply(downloadKey, reply);
    });
}

void NetworkImageLoader::finishReply(const QString &downloadKey, QNetworkReply *reply)
{
    const std::shared_ptr<Download> download = _downloads.value(downloadKey);
    if (!download || download->reply != reply)
        return; // an abandoned download of this key
    _downloads.remove(downloadKey);

    // The entries still waited for; those nobody waits for any more are dropped (cancelled, not failed).
    QList<std::pair<QString, std::shared_ptr<Pending>>> waiting;
    for (const QString &key : std::as_const(download->entries)) {
        const std::shared_ptr<Pending> pending = _pending.value(key);
        if (!pending || !pending->downloading)
            continue;
        if (pending->waiters.isEmpty()) {
            _pending.remove(key);
            continue;
        }
        waiting.append({key, pending});
    }
    if (waiting.isEmpty())
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    QByteArray body;
    if (download->tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        // Error statuses come with QNetworkReply's matching error as well: name the status then.
        const bool statusError = status && (status < 200 || status >= 300);
        error = download->tooLarge ? QStringLiteral("Image body too large")
                : statusError      ? QStringLiteral("Image request failed with status %1").arg(status)
                                   : QStringLiteral("Image request failed (network error %1)").arg(int(reply->error()));
    } else {
        body = reply->readAll();
        // QNetworkReply can end a reply whose connection closed early without an error, as if the server
        // had announced no length: a body shorter than its announced length is cut, however it decodes.
        // (When Qt inflates a compressed body it drops the length header, so only raw bodies are checked.)
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && body.size() < announced.toLongLong())
            error = QStringLiteral("Image request failed (network error: the connection closed after %1 of %2 bytes)")
                        .arg(body.size())
                        .arg(announced.toLongLong());
    }
    if (!error.isEmpty()) {
        rememberFailure(downloadKey);
        for (const auto &[key, pending] : std::as_const(waiting))
            complete(key, ImageResult{QImage(), error});
        return;
    }
    const bool svgReply = reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("svg"));
    for (const auto &[key, pending] : std::as_const(waiting)) {
        pending->downloading = false;
        decode(key, pending, body, pending->svg || svgReply);
    }
}

void NetworkImageLoader::decode(const QString &key, const std::shared_ptr<Pending> &pending, const QByteArray &body,
                                bool svg)
{
    const int width = pending->decodeWidth;
    auto *watcher = new QFutureWatcher<DecodedImage>(this);
    const std::weak_ptr<Pending> weak = pending;
    connect(watcher, &QFutureWatcher<DecodedImage>::finished, this, [this, watcher, key, weak] {
        watcher->deleteLater();
        const DecodedImage decoded = watcher->result();
        const std::shared_ptr<Pending> done = weak.lock();
        if (decoded.image.isNull()) {
            if (done)
                rememberFailure(done->failureKey);
        } else {
            _cache.put(key, decoded.image);
        }
        if (done && _pending.value(key) == done)
            complete(key, decoded.image.isNull() ? ImageResult{QImage(), decoded.error} : ImageResult{decoded.image, {}});
    });
    watcher->setFuture(QtConcurrent::run([body, width, svg] { return decodeImage(body, width, svg); }));
}

void NetworkImageLoader::complete(const QString &key, const ImageResult &result)
{
    const std::shared_ptr<Pending> pending = _pending.take(key);
    if (!pending)
        return;
    for (const Waiter &waiter : std::as_const(pending->waiters)) {
        if (waiter.hadReceiver && !waiter.receiver)
            continue;
        // Each callback runs on its own so that one that throws or deletes views cannot hurt the others.
        try {
            waiter.done(result);
        } catch (...) {
        }
    }
}

void NetworkImageLoader::rememberFailure(const QString &failureKey)
{
    if (_failures.contains(failureKey))
        return;
    _failures.insert(failureKey);
    _failureOrder.push_back(failureKey);
    while (qsizetype(_failureOrder.size()) > maximumRememberedFailures) {
        _failures.remove(_failureOrder.front());
        _failureOrder.pop_front();
    }
}

void NetworkImageLoader::forgetFailure(const QString &cacheKey)
{
    _failures.remove(cacheKey);
    std::erase(_failureOrder, cacheKey);
}

void NetworkImageLoader::clear()
{
    _cache.clear();
    _failures.clear();
    _failureOrder.clear();
}

void NetworkImageLoader::dropReceiver(QObject *receiver)
{
    QStringList idle;
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        QList<Waiter> &waiters = it.value()->waiters;
        waiters.removeIf([receiver](const Waiter &w) { return w.hadReceiver && (!w.receiver || w.receiver == receiver); });
        if (waiters.isEmpty())
            idle.append(it.key());
    }
    for (const QString &key : std::as_const(idle)) {
        const std::shared_ptr<Pending> pending = _pending.take(key);
        if (!pending->downloading)
            continue; // still decoding: the image goes to the cache, nobody is told
        // The key's download is cancelled once no entry of any width waits for it.
        const std::shared_ptr<Download> download = _downloads.value(pending->failureKey);
        if (!download)
            continue;
        download->entries.removeAll(key);
        if (download->entries.isEmpty()) {
            _downloads.remove(pending->failureKey);
            if (download->reply)
                download->reply->abort(); // finishReply finds no download of its own and only lets it go
        }
    }
}

} // namespace kestro
