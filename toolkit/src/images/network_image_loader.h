#pragma once

#include "images/image_cache.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestro {

// One image to load: where from, under which key, with which request headers, at which width.
struct ImageRequest {
    QString url;                              // an http or https address with a host; anything else fails at once
    QString cacheKey;                         // identity in the cache; the address when empty
    QList<QPair<QString, QString>> headers;   // sent with the request (user agent, referer, origin ...)
    int decodeWidth = 0;                      // decode at this width in pixels (0: the image's own width)
    bool svg = false;                         // force SVG rendering; otherwise told from the reply and the bytes
};

// The outcome of a load: an image, or the reason there is none.
struct ImageResult {
    QImage image;
    QString error;
    bool ok() const { return !image.isNull(); }
};

// The process's one network image loader, for channel logos, posters, backdrops and avatars.
//
// `cached()` answers synchronously from memory (views show such an image at once, without a fade);
// `load()` answers later, exactly once, on the interface thread, unless the receiver is gone by then.
// Behaviour:
// - only http and https addresses with a host are requested; file:, data:, qrc:, host-less and unparsable
//   addresses fail without a request;
// - the request headers go with the request (values holding CR or LF are dropped);
// - bitmaps are decoded off the interface thread at the asked width; SVG through Qt Svg;
// - concurrent loads of one key share one request, whatever widths they decode at; when every
//   receiver is gone the request is cancelled;
// - decoded images stay in an LRU cache of 200 entries and 52,428,800 bytes (both settable);
// - failures (error status, cut or oversized body, undecodable bytes) are remembered per key: later
//   loads of that key fail without a request until `forgetFailure` or `clear`.
class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const ImageResult &)>;

    static constexpr qint64 defaultMaximumBodyBytes = 16 * 1024 * 1024;

    // The process-wide loader, created on first use (on the interface thread).
    static NetworkImageLoader &instance();

    explicit NetworkImageLoader(QObject *parent = nullptr);
    ~NetworkImageLoader() override;

    // True when the address may be requested at all (http/https with a host).
    static bool isLoadableUrl(const QString &url);

    std::optional<QImage> cached(const ImageRequest &request);
    // True when the key failed before and will not be requested again.
    bool hasFailed(const ImageRequest &request) const;
    void load(const ImageRequest &request, QObject *receiver, Callback done);

    ImageCache &cache() { return _cache; }
    void setMaximumBodyBytes(qint64 bytes) { _maximumBodyBytes = bytes; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { _transferTimeout = timeout; }
    void forgetFailure(const QString &cacheKey);
    // Drops cached images and remembered failures (running loads go on).
    void clear();

    // Number of downloads running now (tests and diagnostics).
    int pendingRequests() const { return int(_pending.size()); }

private:
    struct Waiter {
        QPointer<QObject> receiver;
        bool hadReceiver;
        Callback done;
    };
    // One entry (a key at one width) being loaded: downloading while its key's download runs, then decoding.
    struct Pending {
        QString failureKey;
        QList<Waiter> waiters;
        int decodeWidth = 0;
        bool svg = false;
        bool downloading = true;
    };
    // The one request of a key, shared by the entries of every width that wait for it.
    struct Download {
        QPointer<QNetworkReply> reply;
        QStringList entries;
        bool tooLarge = false;
    };

    static QString keyOf(const ImageRequest &request);
    static QString entryKey(const ImageRequest &request);
    void start(const QString &downloadKey, const ImageRequest &request);
    void finishReply(const QString &downloadKey, QNetworkReply *reply);
    void decode(const QString &key, const std::shared_ptr<Pending> &pending, const QByteArray &body, bool svg);
    void complete(const QString &key, const ImageResult &result);
    void rememberFailure(const QString &failureKey);
    void dropReceiver(QObject *receiver);
    static void answerLater(QObject *context, const Callback &done, const ImageResult &result);

    QNetworkAccessManager *_network;
    ImageCache _cache;
    QHash<QString, std::shared_ptr<Pending>> _pending;
    QHash<QString, std::shared_ptr<Download>> _downloads;
    QSet<QString> _failures;
    std::deque<QString> _failureOrder;
    qint64 _maximumBodyBytes = defaultMaximumBodyBytes;
    std::chrono::milliseconds _transferTimeout{30000};
};

} // namespace kestro
