#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QTcpSocket;

namespace kestro {

// Connections to plain http servers whose last answer ended where its framing said, kept open for the
// next request to the same host and port (as the network layer keeps its own).
class PlainHttpConnections {
public:
    PlainHttpConnections() = default;
    ~PlainHttpConnections();
    PlainHttpConnections(const PlainHttpConnections &) = delete;
    PlainHttpConnections &operator=(const PlainHttpConnections &) = delete;

    // An idle connection to host:port that is still open, on this thread; nullptr when there is none.
    // The caller owns it from here on.
    QTcpSocket *take(const QString &host, quint16 port);
    // Takes over a connection whose answer has ended, with nothing of it read yet.
    void keep(const QString &host, quint16 port, QTcpSocket *socket);

private:
    struct Idle {
        QString host;
        quint16 port;
        QTcpSocket *socket;
        qint64 since; // ms since the epoch
    };
    std::mutex _mutex;
    QList<Idle> _idle;
};

// A reply to a plain http request that frames the answer's body itself: by its Content-Length, by its
// chunks up to the last, zero-size one, or up to the connection's end when it gives neither. A
// connection that closes before the body's end finishes the reply with RemoteHostClosedError, the
// status and headers of the answer already set. (The network layer reads a plain connection
// unbuffered and can take such a close for the end of a body.) Redirects follow the request's policy
// as the network layer does; from a hop it does not handle itself (https, or a proxy to use) the
// manager takes over and this reply passes on what that one does.
class PlainHttpReply : public QNetworkReply {
    Q_OBJECT
public:
    // Whether a request to `url` goes this way: a plain http address reached without a proxy.
    static bool handles(const QUrl &url);

    PlainHttpReply(std::shared_ptr<PlainHttpConnections> connections, QNetworkAccessManager *manager,
                   const QNetworkRequest &request, QByteArray method, std::optional<QByteArray> body);
    ~PlainHttpReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    // The most of the body held unread: the connection is not read further while this much waits.
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Stage { Connecting, Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Redirecting, Relaying, Done };

    void startHop();
    void connectFresh();
    void attach(QTcpSocket *socket);
    void writeRequest();
    void written(qint64 bytes);
    void pump();
    bool headLine(const QByteArray &line);
    bool headEnded();
    bool bodyLine(const QByteArray &line);
    void connectionEnded();
    void socketFailed();
    bool retryOnFreshConnection();
    void redirectAllowedNow();
    void followRedirect();
    void relay();
    void copyHead(const QNetworkReply &from);
    void clearHead();
    void complete();
    void fail(NetworkError error, const QString &text);
    void finishAs(NetworkError error, const QString &text);
    void releaseSocket(bool reusable);
    void resetAnswer();
    qint64 unread() const { return _pending.size() - _pendingAt; }

    // Not kept alive by the reply: a reply waiting to be deleted must not hold a server's connection open.
    std::weak_ptr<PlainHttpConnections> _connections;
    QPointer<QNetworkAccessManager> _manager;
    QNetworkRequest _hop;
    QByteArray _method;
    std::optional<QByteArray> _body;
    int _redirectsLeft = 0;

    QTcpSocket *_socket = nullptr;
    QString _host;
    quint16 _port = 0;
    bool _reused = false;
    bool _retried = false;
    bool _peerClosed = false;
    qint64 _requestBytes = 0;
    qint64 _headBytes = 0;
    qint64 _written = 0;
    bool _requestSent = false;

    Stage _stage = Stage::Connecting;
    bool _answerStarted = false;
    bool _statusSeen = false;
    int _status = 0;
    bool _http11 = true;
    qint64 _answerHeadBytes = 0;
    QList<QPair<QByteArray, QByteArray>> _fields;
    bool _untilClose = false;
    bool _keepAlive = false;
    qint64 _remaining = 0;
    qint64 _announced = -1;
    qint64 _received = 0;
    QUrl _redirectTarget;
    bool _goAhead = false;

    QByteArray _pending;
    qsizetype _pendingAt = 0;
    qint64 _readLimit = 0;
    bool _pumpQueued = false;

    QPointer<QNetworkReply> _inner;
};

} // namespace kestro
