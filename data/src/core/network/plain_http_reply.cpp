/*
 * Carries out plain HTTP/1.x exchanges on TCP sockets behind the QNetworkReply interface, and
 * leaves hops with another scheme or a proxy to the network manager. A hop starts from the event
 * loop, takes an idle connection or opens a new one and writes the request; pump then moves the
 * answer through its stages as socket signals arrive. A followed redirect starts another hop on
 * the same reply. An exchange ends once, in finishAs, and its socket is closed or goes back to the
 * shared pool. The reply holds that pool weakly, so it may outlive it.
 */
#include "core/network/plain_http_reply.h"
#include "core/network/redirect_policy.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <utility>

namespace kestro {

namespace {

// A line of the head or of the chunk framing longer than this is no answer of ours to read.
constexpr qint64 kMaxLine = 64 * 1024;
// The whole head of an answer, its trailers included.
constexpr qint64 kMaxHead = 1024 * 1024;
// What a connection's socket takes in ahead of the framing.
constexpr qint64 kSocketBuffer = 256 * 1024;
// Idle connections kept: per host and port, and in all.
constexpr int kIdlePerServer = 4;
constexpr int kIdleInAll = 16;
// An idle connection older than this is closed rather than used.
constexpr qint64 kIdleMs = 30'000;

// Methods that may be sent again when a kept connection turns out to have closed before answering.
bool isIdempotent(const QByteArray &method)
{
    // The comparison is exact, so a method not listed here, POST among them, gets a fresh
    // connection for each request and is not sent a second time.
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS"
        || method == "TRACE";
}

// Looks for a whole entry of a comma-separated header value, ignoring case and the blanks around
// it: "Keep-Alive, Upgrade" has the token "keep-alive", "keep-alive-x" has not.
bool hasToken(const QByteArray &value, const QByteArray &token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Takes off one "\n" and then one "\r", so lines ending in CRLF and in a bare LF read the same.
QByteArray lineWithoutEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The Accept-Language the network layer sends when a request gives none.
QByteArray acceptLanguage()
{
    // The underscore goes first, so that the test for "en-" below can match: "de_DE" gives
    // "de-DE,en,*" and "en_US" gives "en-US,*".
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == u"C")
        return "en,*";
    if (locale.startsWith(u"en-"))
        return (locale + QStringLiteral(",*")).toLatin1();
    return (locale + QStringLiteral(",en,*")).toLatin1();
}

// Reads a Content-Length value: "10, 10" gives 10, while "10, 11", "+10" and an empty value give
// nothing. The bound of 18 digits keeps the number within a qint64, so the conversion cannot
// overflow.
std::optional<qint64> parseLength(const QByteArray &value)
{
    // Repeated fields arrive joined ("10, 10"); they must agree.
    std::optional<qint64> length;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 18
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const qint64 n = digits.toLongLong();
        if (length && *length != n)
            return std::nullopt;
        length = n;
    }
    return length;
}

} // namespace

PlainHttpConnections::~PlainHttpConnections()
{
    // Closed at once, so that no server is left holding an idle connection open for us.
    for (const Idle &idle : std::as_const(_idle)) {
        // A QObject may only be deleted directly in the thread it lives in; a socket of another
        // thread is left to that thread's event loop.
        if (idle.socket->thread() == QThread::currentThread())
            delete idle.socket;
        else
            idle.socket->deleteLater();
    }
}

// Hands an idle connection to this server over to the caller, who then owns it, or gives nullptr
// when none fits. Sockets of other threads are passed over, since a socket may only be used in its
// own thread.
QTcpSocket *PlainHttpConnections::take(const QString &host, quint16 port)
{
    const std::lock_guard lock(_mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Walks from the back because keep appends: the newest connection, the least likely to have
    // been closed by the server, is tried first, and removeAt does not shift the entries still to
    // be visited.
    for (qsizetype i = _idle.size() - 1; i >= 0; --i) {
        const Idle idle = _idle[i];
        if (idle.socket->thread() != QThread::currentThread())
            continue;
        // Stale entries are dropped whichever server they belong to, so a search also clears the
        // pool on its way. One kept 31 seconds ago is stale, one kept 10 seconds ago is not unless
        // it has lost its connection.
        const bool stale = idle.socket->state() != QAbstractSocket::ConnectedState || now - idle.since > kIdleMs;
        if (!stale && (idle.host != host || idle.port != port))
            continue;
        _idle.removeAt(i);
        if (stale) {
            idle.socket->abort();
            idle.socket->deleteLater();
            continue;
        }
        return idle.socket;
    }
    return nullptr;
}

// Takes over an idle socket for later use. Entries stand in the order they were kept, oldest
// first, which is what lets the first match serve as the oldest when one has to go.
void PlainHttpConnections::keep(const QString &host, quint16 port, QTcpSocket *socket)
{
    const std::lock_guard lock(_mutex);
    const auto sameServer = [&](const Idle &idle) { return idle.host == host && idle.port == port; };
    const bool serverFull = std::count_if(_idle.cbegin(), _idle.cend(), sameServer) >= kIdlePerServer;
    // A fifth connection to one server pushes out that server's oldest, even with room left in
    // all. With 16 idle and fewer than four of them for this server, the oldest of the whole pool
    // goes. At most one entry has to leave, since each call adds one.
    if (serverFull || _idle.size() >= kIdleInAll) {
        // The oldest: of this server's when it has its most, else of all.
        const auto evicted = serverFull ? std::find_if(_idle.begin(), _idle.end(), sameServer) : _idle.begin();
        evicted->socket->abort();
        evicted->socket->deleteLater();
        _idle.erase(evicted);
    }
    _idle.append({host, port, socket, QDateTime::currentMSecsSinceEpoch()});
}

// Tells whether this class can make the exchange itself: the scheme is "http", there is a host,
// and no proxy stands between. startHop asks again for each hop and relays when the answer is no.
bool PlainHttpReply::handles(const QUrl &url)
{
    if (url.scheme() != u"http" || url.host().isEmpty())
        return false;
    // What the manager asks: the application's proxy, else the system's for this address.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    // Only the first proxy offered counts, and an empty list means a direct connection.
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

PlainHttpReply::PlainHttpReply(std::shared_ptr<PlainHttpConnections> connections, QNetworkAccessManager *manager,
                               const QNetworkRequest &request, QByteArray method, std::optional<QByteArray> body)
    : _connections(std::move(connections)),
      _manager(manager),
      _hop(request),
      _method(std::move(method)),
      _body(std::move(body)),
      _redirectsLeft(request.maximumRedirectsAllowed())
{
    // The base class keeps its own copy of the request, address and operation for the caller to
    // query; _hop is the working copy that changes with each redirect.
    setRequest(request);
    setUrl(request.url());
    if (_method == "GET")
        setOperation(QNetworkAccessManager::GetOperation);
    else if (_method == "HEAD")
        setOperation(QNetworkAccessManager::HeadOperation);
    else if (_method == "PUT")
        setOperation(QNetworkAccessManager::PutOperation);
    else if (_method == "POST")
        setOperation(QNetworkAccessManager::PostOperation);
    else if (_method == "DELETE")
        setOperation(QNetworkAccessManager::DeleteOperation);
    else
        setOperation(QNetworkAccessManager::CustomOperation);
    // The device has to be open before QIODevice passes a read on to readData.
    open(QIODevice::ReadOnly);
    // redirectAllowed is a signal the caller emits on the reply as a go-ahead, so the reply
    // listens to itself.
    connect(this, &QNetworkReply::redirectAllowed, this, &PlainHttpReply::redirectAllowedNow);
    // Started from the event loop, once the caller has connected to the reply.
    QMetaObject::invokeMethod(this, &PlainHttpReply::startHop, Qt::QueuedConnection);
}

PlainHttpReply::~PlainHttpReply()
{
    // An answer that is still under way leaves the connection at an unknown point, so it is closed
    // and not kept.
    releaseSocket(false);
    if (_inner) {
        // Disconnected before the abort, because aborting makes the inner reply emit signals, and
        // their handlers must not run on a reply that is being destroyed.
        _inner->disconnect(this);
        _inner->abort();
        _inner->deleteLater();
    }
}

// Begins one exchange for the address in _hop, both for the first request and after each redirect.
// As it runs from the event loop, the reply may have been aborted in the meantime.
void PlainHttpReply::startHop()
{
    if (isFinished())
        return;
    const QUrl url = _hop.url();
    setUrl(url);
    // Checked per hop, so an "http" address that redirects to "https" begins on a socket here and
    // goes on through the manager.
    if (!handles(url)) {
        relay();
        return;
    }
    _host = url.host();
    _port = quint16(url.port(80));
    resetAnswer();
    _reused = false;
    const std::shared_ptr<PlainHttpConnections> connections = _connections.lock();
    // A kept connection may turn out dead once the request is on it, and only a method that may be
    // repeated can then go out again. The others start on a fresh connection.
    if (isIdempotent(_method) && connections) {
        if (QTcpSocket *kept = connections->take(_host, _port)) {
            _reused = true;
            attach(kept);
            writeRequest();
            // An answer may already wait on a kept connection.
            pump();
            return;
        }
    }
    connectFresh();
}

// Opens a new connection to the current host and port, for a hop without a kept one or for a
// retry. The request is written once the socket reports that it is connected.
void PlainHttpReply::connectFresh()
{
    // The socket gets no parent, so that it can outlive this reply in the pool; until then
    // releaseSocket sees to its end.
    auto *socket = new QTcpSocket();
    // Whether a proxy is to be used was settled before this reply was made.
    socket->setProxy(QNetworkProxy::NoProxy);
    attach(socket);
    connect(socket, &QTcpSocket::connected, this, &PlainHttpReply::writeRequest);
    // Names are looked up off this thread.
    socket->connectToHost(_host, _port);
}

void PlainHttpReply::attach(QTcpSocket *socket)
{
    // The counts below belong to one connection and start over with each socket, new or kept.
    _socket = socket;
    _peerClosed = false;
    _written = 0;
    _requestSent = false;
    // With a bounded buffer the socket stops reading when the caller is slow, and TCP then holds
    // the server back instead of the answer piling up in memory.
    socket->setReadBufferSize(kSocketBuffer);
    connect(socket, &QTcpSocket::readyRead, this, &PlainHttpReply::pump);
    connect(socket, &QTcpSocket::bytesWritten, this, &PlainHttpReply::written);
    // The last bytes may still lie in the socket's buffer when it closes. The close is therefore
    // only noted here, and pump acts on it once the buffer is empty.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        _peerClosed = true;
        pump();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing is no failure in itself: an answer without a length ends that way.
        // connectionEnded decides which case it is.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            _peerClosed = true;
            pump();
            return;
        }
        socketFailed();
    });
}

void PlainHttpReply::writeRequest()
{
    if (!_socket || isFinished())
        return;
    QUrl target = _hop.url();
    QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::RemoveScheme
        | QUrl::RemoveAuthority | QUrl::FullyEncoded;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;

    QByteArray head = _method + ' ' + target.toEncoded(format) + " HTTP/1.1\r\n";
    const auto given = [this](const char *name) { return _hop.hasRawHeader(name); };
    if (!given("Host")) {
        // An IPv6 address needs brackets, or its colons would run into the port; a name with other
        // than ASCII letters is written in its ASCII form.
        QByteArray host = QHostAddress(_host).protocol() == QAbstractSocket::IPv6Protocol
            ? '[' + _host.toLatin1() + ']'
            : QUrl::toAce(_host);
        if (_hop.url().port() != -1)
            host += ':' + QByteArray::number(_hop.url().port());
        head += "Host: " + host + "\r\n";
    }
    // The caller's headers go out as they are, except Content-Length: it is taken from the body
    // below, so the request cannot announce one size and send another.
    for (const QByteArray &name : _hop.rawHeaderList()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            head += name + ": " + _hop.rawHeader(name) + "\r\n";
    }
    if (_body)
        head += "Content-Length: " + QByteArray::number(_body->size()) + "\r\n";
    if (!given("Connection"))
        head += "Connection: Keep-Alive\r\n";
    if (!given("Accept-Language"))
        head += "Accept-Language: " + acceptLanguage() + "\r\n";
    if (!given("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    head += "\r\n";
    // written() needs the size of the head to tell it from body bytes, and the size of both to
    // know when the request is out.
    _headBytes = head.size();
    _requestBytes = head.size() + (_body ? _body->size() : 0);
    _socket->write(head);
    if (_body && !_body->isEmpty())
        _socket->write(*_body);
}

// Turns the socket's byte counts into progress of the body alone. With a head of 200 bytes and a
// body of 1000, 700 bytes written report 500 of 1000, and requestSent follows once at 1200.
void PlainHttpReply::written(qint64 bytes)
{
    if (isFinished() || _requestSent)
        return;
    _written += bytes;
    if (_body && !_body->isEmpty()) {
        const qint64 sent = std::clamp<qint64>(_written - _headBytes, 0, _body->size());
        emit uploadProgress(sent, _body->size());
    }
    if (_written >= _requestBytes) {
        _requestSent = true;
        emit requestSent();
    }
}

// Forgets the previous answer before a new hop or a retry. _redirectsLeft and _retried are left
// alone, since they count across attempts. _announced at -1 stands for an unknown length in
// downloadProgress.
void PlainHttpReply::resetAnswer()
{
    _stage = Stage::Connecting;
    _answerStarted = false;
    _statusSeen = false;
    _status = 0;
    _http11 = true;
    _answerHeadBytes = 0;
    _fields.clear();
    _untilClose = false;
    _keepAlive = false;
    _remaining = 0;
    _announced = -1;
    _received = 0;
    _goAhead = false;
}

// Reads on as far as the socket's bytes and the read limit allow, then returns and waits for the
// next call. New data, a closed connection and a read by the caller all lead here. The stage tells
// whether body bytes or a line come next, so the work can stop and resume at any point between
// them.
void PlainHttpReply::pump()
{
    if (!_socket || isFinished())
        return;
    if (_stage == Stage::Connecting)
        _stage = Stage::Head;
    // From the first byte of an answer on, the request is no longer sent again on another
    // connection.
    if (_socket->bytesAvailable() > 0)
        _answerStarted = true;
    bool delivered = false;
    bool ended = false;
    for (;;) {
        if (_stage == Stage::Body || _stage == Stage::ChunkData) {
            // With a limit of 64 KiB and 60 KiB unread, 4 KiB may come in. When there is no room
            // the rest stays in the socket, and readData calls for another round. Without a limit
            // the loop takes up to 256 KiB at a time until the socket is empty.
            const qint64 room = _readLimit > 0 ? _readLimit - unread() : kSocketBuffer;
            const qint64 available = _socket->bytesAvailable();
            if (room <= 0 || available <= 0)
                break;
            qint64 n = std::min(room, available);
            // Never reads past the body or the chunk, as what follows is framing and must be read
            // as lines.
            if (!_untilClose)
                n = std::min(n, _remaining);
            // Bytes the caller has already read are dropped before new ones are added, so the
            // buffer does not grow to the size of the whole body.
            if (_pendingAt > 0) {
                _pending.remove(0, _pendingAt);
                _pendingAt = 0;
            }
            const qsizetype at = _pending.size();
            _pending.resize(at + n);
            const qint64 got = _socket->read(_pending.data() + at, n);
            _pending.resize(at + std::max<qint64>(got, 0));
            if (got <= 0)
                break;
            _received += got;
            delivered = true;
            if (_untilClose)
                continue;
            _remaining -= got;
            if (_remaining > 0)
                continue;
            // The data of a chunk has a line end of its own, which is read as an empty line before
            // the next size.
            if (_stage == Stage::ChunkData) {
                _stage = Stage::ChunkEnd;
                continue;
            }
            ended = true;
            break;
        }
        if (_stage != Stage::Head && _stage != Stage::ChunkSize && _stage != Stage::ChunkEnd
            && _stage != Stage::Trailers)
            break;
        // Without a whole line there is nothing to do but wait for more, unless what has gathered
        // already exceeds the bound for a line.
        if (!_socket->canReadLine()) {
            if (_socket->bytesAvailable() > kMaxLine) {
                fail(ProtocolFailure, QStringLiteral("A line of the answer is too long"));
                return;
            }
            break;
        }
        const QByteArray raw = _socket->readLine(kMaxLine + 1);
        if (!raw.endsWith('\n')) {
            fail(ProtocolFailure, QStringLiteral("A line of the answer is too long"));
            return;
        }
        // The head and the trailers have a bound in all; the size lines of the chunks between them do not.
        if (_stage == Stage::Head || _stage == Stage::Trailers)
            _answerHeadBytes += raw.size();
        if (_answerHeadBytes > kMaxHead) {
            fail(ProtocolFailure, QStringLiteral("The head of the answer is too long"));
            return;
        }
        const QByteArray line = lineWithoutEnd(raw);
        if (_stage == Stage::Head) {
            if (!headLine(line))
                return;
            if (_stage == Stage::Done || _stage == Stage::Redirecting || isFinished())
                return;
            // An answer of "Content-Length: 0" ends here, because the body branch above waits for
            // at least one byte that would never come.
            if (_stage == Stage::Body && !_untilClose && _remaining == 0) {
                ended = true;
                break;
            }
            continue;
        }
        if (!bodyLine(line))
            return;
        if (_stage == Stage::Done) {
            ended = true;
            break;
        }
    }
    // Signalled once for all the body bytes of this round, and before complete(), so the caller
    // hears of the last bytes before finished. A slot may abort the reply, hence the check after
    // each signal.
    if (delivered) {
        emit readyRead();
        if (isFinished())
            return;
        emit downloadProgress(_received, _announced);
        if (isFinished())
            return;
    }
    if (ended) {
        complete();
        return;
    }
    // A closed connection counts as the end only when its buffer is used up; bytes held back by
    // the read limit are delivered first.
    if (_peerClosed && _socket && _socket->bytesAvailable() == 0)
        connectionEnded();
}

// One line of the head; false when the reply has ended with it.
bool PlainHttpReply::headLine(const QByteArray &line)
{
    if (!_statusSeen) {
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = line.split(' ');
        bool ok = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3;
        const int status = ok ? parts[1].toInt(&ok) : 0;
        if (!ok || status < 100) {
            fail(ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
            return false;
        }
        _statusSeen = true;
        _status = status;
        _http11 = parts[0] != "HTTP/1.0";
        // The reason is what follows the version, the code and two spaces: in "HTTP/1.1 200 OK" it
        // starts at 8 + 3 + 2 = 13. A line without a reason gives an empty one.
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2)));
        return true;
    }
    if (line.isEmpty())
        return headEnded();
    // A line that starts with a blank continues the field before it and is joined to that value
    // with one space; as the first field line it has nothing to continue.
    if (line.startsWith(' ') || line.startsWith('\t')) {
        if (_fields.isEmpty()) {
            fail(ProtocolFailure, QStringLiteral("The head of the answer is malformed"));
            return false;
        }
        _fields.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    // Refuses a line with no colon, with an empty name, or with blanks around the name, as in
    // "Name : x".
    if (colon <= 0 || name != name.trimmed()) {
        fail(ProtocolFailure, QStringLiteral("The head of the answer is malformed"));
        return false;
    }
    _fields.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

// Settles, at the empty line after the head, how the body is delimited, whether the connection can
// be kept and whether a redirect is followed. It gives false when pump must stop, because the
// reply has ended or is moving to another address.
bool PlainHttpReply::headEnded()
{
    if (_status < 200) {
        if (_status == 101) {
            fail(ProtocolFailure, QStringLiteral("The server switched protocols"));
            return false;
        }
        // An interim answer: the real one follows.
        _statusSeen = false;
        // The stage stays at the head and _answerHeadBytes is not reset, so a run of interim
        // answers counts against the same bound as the real head.
        _fields.clear();
        return true;
    }
    // The same reply serves all hops, so headers of an earlier answer would otherwise show up in
    // this one.
    clearHead();
    // Repeated fields are joined, as the network layer joins them.
    QList<QPair<QByteArray, QByteArray>> joined;
    for (const auto &field : std::as_const(_fields)) {
        const QByteArray &name = field.first;
        const auto same = std::find_if(joined.begin(), joined.end(), [&name](const auto &earlier) {
            return earlier.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        // Cookies are joined by a line break because a cookie may hold a comma itself, for
        // instance in its expiry date.
        if (same == joined.end())
            joined.append(field);
        else
            same->second += (name.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + field.second;
    }
    for (const auto &[name, value] : std::as_const(joined))
        setRawHeader(name, value);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, _status);

    const QByteArray connection = rawHeader("Connection");
    // HTTP/1.1 keeps a connection unless told "close", HTTP/1.0 closes it unless told
    // "keep-alive". A "close" in the request rules out reuse either way.
    _keepAlive = (_http11 ? !hasToken(connection, "close") : hasToken(connection, "keep-alive"))
        && !hasToken(_hop.rawHeader("Connection"), "close");
    // These answers end with their head even if it names a length; waiting for that many bytes
    // would never end.
    const bool noBody = _method == "HEAD" || _status == 204 || _status == 304;
    const QByteArray transferEncoding = rawHeader("Transfer-Encoding");
    bool chunked = false;
    // Transfer-Encoding goes before Content-Length, and the last coding decides: "gzip, chunked"
    // is read as chunks, while a list ending in anything else runs until the connection closes.
    if (!noBody && !transferEncoding.isEmpty()) {
        const QList<QByteArray> codings = transferEncoding.split(',');
        chunked = codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
        // A body chunked or not has no length of its own then.
        setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        _untilClose = !chunked;
    } else if (!noBody && hasRawHeader("Content-Length")) {
        const std::optional<qint64> length = parseLength(rawHeader("Content-Length"));
        if (!length) {
            fail(ProtocolFailure, QStringLiteral("The answer's length is malformed"));
            return false;
        }
        // Both start at the same number: _announced stays as the total for progress, _remaining
        // counts down to the end of the body.
        _announced = *length;
        _remaining = *length;
    } else if (!noBody) {
        _untilClose = true;
    }
    if (_untilClose)
        _keepAlive = false;

    const auto policy = _hop.attribute(QNetworkRequest::RedirectPolicyAttribute,
                                       int(QNetworkRequest::NoLessSafeRedirectPolicy)).toInt();
    if (isFollowedRedirectStatus(_status) && policy != QNetworkRequest::ManualRedirectPolicy) {
        const QUrl location = QUrl::fromEncoded(rawHeader("Location"));
        // A redirect without a Location gives an empty address, which is not valid and so ends the
        // reply with an error.
        if (!location.isValid()) {
            fail(ProtocolUnknownError, QStringLiteral("Unknown protocol specified"));
            return false;
        }
        if (_redirectsLeft > 0) {
            const QUrl prior = _hop.url();
            const QUrl next = location.isRelative() ? prior.resolved(location) : location;
            if (next.scheme() != u"http" && next.scheme() != u"https") {
                fail(ProtocolUnknownError, QStringLiteral("Unknown protocol specified"));
                return false;
            }
            if (policy == QNetworkRequest::SameOriginRedirectPolicy
                && (prior.host() != next.host() || prior.scheme() != next.scheme() || prior.port() != next.port())) {
                fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
                return false;
            }
            // The redirect's own body is not read: its connection goes.
            _stage = Stage::Redirecting;
            _redirectTarget = next;
            releaseSocket(false);
            // The caller can look at the redirect's own status and headers now, before the next
            // hop replaces them. Its slots may also abort the reply, so that is checked after both
            // signals.
            emit metaDataChanged();
            if (isFinished())
                return false;
            setUrl(next);
            emit redirected(next);
            if (isFinished())
                return false;
            // A user-verified redirect waits for its go-ahead (redirectAllowed).
            if (policy != QNetworkRequest::UserVerifiedRedirectPolicy)
                QMetaObject::invokeMethod(this, &PlainHttpReply::followRedirect, Qt::QueuedConnection);
            return false;
        }
        // Out of hops: the last redirect is the answer, which the caller knows for no answer.
    } else if (isFollowedRedirectStatus(_status) && _status != 305) {
        // A redirect that is not followed is handed over like an ordinary answer, body included,
        // with its target as an attribute in the form the server sent, which may be relative.
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(rawHeader("Location")));
    }

    _stage = chunked ? Stage::ChunkSize : Stage::Body;
    emit metaDataChanged();
    if (isFinished())
        return false;
    // With nothing to read after the head, the reply completes here, and false keeps pump from
    // touching it again.
    if (noBody) {
        _stage = Stage::Done;
        complete();
        return false;
    }
    return true;
}

// A line of the chunk framing; false when the reply has ended with it.
bool PlainHttpReply::bodyLine(const QByteArray &line)
{
    switch (_stage) {
    case Stage::ChunkSize: {
        // "1a2b" with optional extensions: "1a2b;name=value"
        const qsizetype extensions = line.indexOf(';');
        const QByteArray digits = (extensions < 0 ? line : line.first(extensions)).trimmed();
        // At most 15 hex digits, or 60 bits, always fit a qint64. "1a2b" gives 6699. The check of
        // each character also refuses a sign or an "0x", which the conversion might let through.
        bool ok = !digits.isEmpty() && digits.size() <= 15
            && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); });
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
        if (!ok) {
            fail(ProtocolFailure, QStringLiteral("A chunk of the answer is malformed"));
            return false;
        }
        // A chunk of size zero is the last one; after it come optional trailer lines, up to an
        // empty line.
        _stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
        _remaining = size;
        return true;
    }
    case Stage::ChunkEnd:
        // Anything but an empty line here means that the announced size and the data do not agree,
        // so the place of the next chunk is unknown.
        if (!line.isEmpty()) {
            fail(ProtocolFailure, QStringLiteral("A chunk of the answer is malformed"));
            return false;
        }
        _stage = Stage::ChunkSize;
        return true;
    case Stage::Trailers:
        // Trailer fields are not kept.
        if (line.isEmpty())
            _stage = Stage::Done;
        return true;
    default:
        return true;
    }
}

// Decides what a close by the server means once all its bytes are read: the regular end of a body
// without a length, a reason to try again if no byte of an answer came, or a failure of an answer
// cut short.
void PlainHttpReply::connectionEnded()
{
    if (isFinished())
        return;
    if (_stage == Stage::Body && _untilClose) {
        _stage = Stage::Done;
        complete();
        return;
    }
    if (!_answerStarted && retryOnFreshConnection())
        return;
    fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void PlainHttpReply::socketFailed()
{
    if (!_socket || isFinished())
        return;
    // The retry comes before the error is looked at, as a kept connection that broke says nothing
    // about whether the server can be reached.
    if (!_answerStarted && retryOnFreshConnection())
        return;
    switch (_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, QStringLiteral("Connection refused"));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, QStringLiteral("Host %1 not found").arg(_host));
        return;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimeoutError, QStringLiteral("Socket operation timed out"));
        return;
    default:
        fail(UnknownNetworkError, _socket->errorString());
        return;
    }
}

// A kept connection may have been closed by the server just as the request went out on it; the
// request then goes once more on a new connection, as the network layer sends it.
bool PlainHttpReply::retryOnFreshConnection()
{
    // Only a kept connection earns a second try, and only one per hop: a failure on a fresh
    // connection is taken as the real result. followRedirect clears _retried for the next hop.
    if (!_reused || _retried || !isIdempotent(_method))
        return false;
    _retried = true;
    releaseSocket(false);
    resetAnswer();
    _reused = false;
    connectFresh();
    return true;
}

// Passes the caller's go-ahead on to the relayed reply, or starts the waiting redirect. _goAhead
// keeps a repeated signal from queueing the same hop twice.
void PlainHttpReply::redirectAllowedNow()
{
    if (_inner) {
        emit _inner->redirectAllowed();
        return;
    }
    if (_stage == Stage::Redirecting && !_goAhead) {
        _goAhead = true;
        QMetaObject::invokeMethod(this, &PlainHttpReply::followRedirect, Qt::QueuedConnection);
    }
}

void PlainHttpReply::followRedirect()
{
    // This call was queued, so the reply may have been aborted since.
    if (isFinished() || _stage != Stage::Redirecting)
        return;
    --_redirectsLeft;
    // 307 and 308 keep the method and its body; the others ask again with GET (a HEAD stays HEAD).
    if (_status != 307 && _status != 308 && _method != "HEAD") {
        _method = "GET";
        _body.reset();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    _hop.setUrl(_redirectTarget);
    _hop.setMaximumRedirectsAllowed(_redirectsLeft);
    _retried = false;
    startHop();
}

// From here the manager makes the exchange; this reply passes on its head, body and end.
void PlainHttpReply::relay()
{
    // The manager can be gone by the time a hop is to be relayed.
    if (!_manager) {
        fail(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }
    _stage = Stage::Relaying;
    // The request goes over with the current address and the hops still left, and the manager
    // follows later redirects itself, even back to an "http" address.
    QNetworkRequest request = _hop;
    request.setMaximumRedirectsAllowed(_redirectsLeft);
    QNetworkReply *inner = nullptr;
    if (_method == "GET" && !_body)
        inner = _manager->get(request);
    else if (_body)
        inner = _manager->sendCustomRequest(request, _method, *_body);
    else
        inner = _manager->sendCustomRequest(request, _method);
    _inner = inner;
    if (_readLimit > 0)
        inner->setReadBufferSize(_readLimit);
    // The head is copied before the signal goes on, so that a slot reading headers or status from
    // this reply finds the new ones.
    connect(inner, &QNetworkReply::metaDataChanged, this, [this] {
        copyHead(*_inner);
        emit metaDataChanged();
    });
    connect(inner, &QNetworkReply::readyRead, this, [this] { emit readyRead(); });
    connect(inner, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(inner, &QNetworkReply::requestSent, this, &QNetworkReply::requestSent);
    connect(inner, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        setUrl(target);
        emit redirected(target);
    });
    // Copied once more at the end, so the final address and attributes are right even if the
    // exchange ended without another metaDataChanged.
    connect(inner, &QNetworkReply::finished, this, [this] {
        copyHead(*_inner);
        finishAs(_inner->error(), _inner->errorString());
    });
}

void PlainHttpReply::clearHead()
{
    const QList<QByteArray> names = rawHeaderList();
    // Setting a null value removes a raw header. The names are taken into a list first because the
    // loop changes the headers it goes through.
    for (const QByteArray &name : names)
        setRawHeader(name, QByteArray());
    setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    setAttribute(QNetworkRequest::RedirectionTargetAttribute, QVariant());
}

void PlainHttpReply::copyHead(const QNetworkReply &from)
{
    clearHead();
    for (const auto &[name, value] : from.rawHeaderPairs())
        setRawHeader(name, value);
    for (const auto attribute : {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
                                 QNetworkRequest::RedirectionTargetAttribute})
        setAttribute(attribute, from.attribute(attribute));
    setUrl(from.url());
}

void PlainHttpReply::complete()
{
    _stage = Stage::Done;
    // A server may answer before it has the whole request. The rest would still be on its way, so
    // the connection is kept only when everything was sent.
    releaseSocket(_keepAlive && _requestSent);
    finishAs(NoError, {});
}

// Ends the reply with an error. The connection is always closed, since after a failure nobody can
// tell where a next answer would begin.
void PlainHttpReply::fail(NetworkError error, const QString &text)
{
    _stage = Stage::Done;
    releaseSocket(false);
    finishAs(error, text);
}

// The one place where the reply ends, and a second call does nothing. The error is set and the
// reply marked finished before any signal, so slots see the final state, and errorOccurred comes
// before finished.
void PlainHttpReply::finishAs(NetworkError error, const QString &text)
{
    if (isFinished())
        return;
    _stage = Stage::Done;
    if (error != NoError)
        setError(error, text);
    setFinished(true);
    if (error != NoError)
        emit errorOccurred(error);
    emit finished();
}

void PlainHttpReply::releaseSocket(bool reusable)
{
    // The member is cleared and the signals are cut first, so that aborting the socket cannot lead
    // back into pump or socketFailed, and a kept socket no longer calls this reply.
    QTcpSocket *socket = std::exchange(_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    const std::shared_ptr<PlainHttpConnections> connections = _connections.lock();
    // Bytes left over after the answer would be read as the start of the next one, so such a
    // connection is not kept. _host and _port must still be those of this connection, which is why
    // a release comes before the next hop sets them.
    if (reusable && connections && socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
        connections->keep(_host, _port, socket);
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void PlainHttpReply::abort()
{
    if (isFinished())
        return;
    // The inner reply's finished signal then ends this one, through the handler set in relay.
    if (_inner) {
        _inner->abort();
        return;
    }
    releaseSocket(false);
    // An aborted reply gives up the bytes not yet read, and the device is closed before the
    // signals go out.
    _pending.clear();
    _pendingAt = 0;
    QIODevice::close();
    finishAs(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 PlainHttpReply::bytesAvailable() const
{
    // The base class adds what QIODevice holds in its own buffer, which has already left _pending
    // or the inner reply.
    return (_inner ? _inner->bytesAvailable() : unread()) + QNetworkReply::bytesAvailable();
}

void PlainHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    // Zero means no limit. pump measures its room against this value, and a relayed exchange is
    // bounded by the inner reply instead.
    _readLimit = size;
    if (_inner)
        _inner->setReadBufferSize(size);
}

qint64 PlainHttpReply::readData(char *data, qint64 maxSize)
{
    if (_inner)
        return _inner->read(data, maxSize);
    const qint64 n = std::min(maxSize, unread());
    // An empty buffer means the end (-1) only once the reply has finished; before that, 0 says
    // that more may come.
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::copy_n(_pending.constData() + _pendingAt, n, data);
    _pendingAt += n;
    if (_pendingAt == _pending.size()) {
        _pending.resize(0);
        _pendingAt = 0;
    }
    // What waited on the connection while the body held its most comes in now.
    if (_socket && !_pumpQueued && _socket->bytesAvailable() > 0) {
        // Queued, because pump emits readyRead and could finish the reply, which must not happen
        // inside the caller's read. The flag folds many small reads into one round.
        _pumpQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _pumpQueued = false;
                pump();
            },
            Qt::QueuedConnection);
    }
    return n;
}

} // namespace kestro
