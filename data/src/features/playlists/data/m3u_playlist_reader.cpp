#include "features/playlists/data/m3u_playlist_reader.h"

#include "core/concurrency/background_task.h"
#include "core/memory/huge_pages.h"
#include "core/network/budgeted_body.h"
#include "core/network/http_client.h"
#include "core/network/query_encoding.h"
#include "features/playlists/data/playlist_load_exception.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kestro {

namespace {

using namespace std::chrono_literals;

// Every decoder here sees the whole input at once: Stateless makes a sequence cut off by the end of the
// input an error (U+FFFD in the output) instead of a silently dropped tail.
constexpr auto decoderFlags = QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless;

// Decodes UTF-8, keeping an initial byte-order mark as a character; none when a sequence is malformed.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString lenientUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    return decoder.decode(bytes);
}

// How much of `bytes` ends on a whole UTF-8 sequence: all of it, or up to the lead of a sequence that
// its end cuts off (what follows in the input may complete it). Malformed bytes are cut nowhere.
qsizetype wholeSequencesEnd(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, size); ++back) {
        const auto unit = uchar(bytes[size - back]);
        if ((unit & 0xC0) == 0x80)
            continue; // a continuation byte: the lead stands further back
        const qsizetype length = (unit & 0xE0) == 0xC0 ? 2 : (unit & 0xF0) == 0xE0 ? 3 : (unit & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

qsizetype lineEnd(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r')
            return i;
    }
    return -1;
}

// Gathers the first line from the pieces of a body or a file: each piece is searched once, and no more
// than the limit is kept.
class FirstLine {
public:
    explicit FirstLine(qsizetype limit) : _limit(std::max<qsizetype>(0, limit)) {}

    // False once the line is complete: a line end came, or the limit was reached.
    bool add(QByteArrayView piece)
    {
        if (_complete)
            return false;
        piece = piece.first(std::min(piece.size(), _limit - _bytes.size()));
        const qsizetype end = lineEnd(piece);
        _bytes.append(end < 0 ? piece : piece.first(end));
        _ended = end >= 0;
        _complete = _ended || _bytes.size() >= _limit;
        return !_complete;
    }

    // The line as text, strict UTF-8. A line that ends without a line end (a body cut short, or the
    // limit) may end inside a sequence: that sequence reads as U+FFFD, as the downloaded playlist
    // itself does; a file that ends must be valid to its end.
    QString text(bool downloaded) const
    {
        const bool cut = !_ended && (downloaded || _bytes.size() >= _limit);
        if (cut) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            QString text = decoder.decode(_bytes);
            if (!decoder.hasError()) {
                if (!strictUtf8(_bytes))
                    text += lenientUtf8(_bytes).mid(text.size()); // the cut-off tail, as replacement characters
                return text;
            }
        } else if (const std::optional<QString> text = strictUtf8(_bytes)) {
            return *text;
        }
        throw FormatError(QStringLiteral("The playlist's first line is not valid UTF-8."));
    }

private:
    qsizetype _limit;
    QByteArray _bytes;
    bool _ended = false;
    bool _complete = false;
};

QUrl checkedPlaylistAddress(const QString &playlistUrl)
{
    const QUrl url(playlistUrl.trimmed(), QUrl::StrictMode);
    if (playlistUrl.trimmed().isEmpty() || !url.isValid() || !isHttpAddress(url))
        throw PlaylistLoadException(UserMessage(UserSentence::playlistUrlIsInvalid));
    return url;
}

} // namespace

QString decodePlaylistBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("#EXTM3U");
    return lenientUtf8(bytes);
}

QString rejectWebPage(QString text)
{
    // A captive portal or a panel's login page answers 200 with HTML: that is no (empty) playlist.
    QStringView start = QStringView(text);
    if (start.startsWith(QChar(0xFEFF)))
        start = start.sliced(1);
    if (start.trimmed().startsWith(u'<') && !text.contains(QLatin1String("#EXTINF")) && !text.contains(QLatin1String("#EXTM3U")))
        throw FormatError(QStringLiteral("The playlist address answered with a web page, not a playlist."));
    return text;
}

QString decodeErrorBody(const QByteArray &bytes)
{
    return lenientUtf8(bytes);
}

QString readPlaylistFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("Cannot open the playlist file: %1").arg(file.errorString()));
    // The file is read in pieces into one small buffer and each piece decoded straight into the text:
    // the file's bytes are never held whole, so only the text's memory is brought in, and that in
    // huge pages where the system has them. A piece ends on a whole sequence; a sequence cut by the
    // piece's end starts the next one, so the text is the same as if the file were decoded at once.
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    constexpr qsizetype pieceBytes = qsizetype(256) << 10;
    std::vector<char> piece(std::size_t(pieceBytes) + 4);
    const qsizetype expected = std::max<qsizetype>(0, file.size());
    QString text(decoder.requiredSpace(expected) + expected / pieceBytes + 16, Qt::Uninitialized);
    adviseHugePages(text.constData(), std::size_t(text.size()) * sizeof(QChar));
    qsizetype used = 0;
    qsizetype carried = 0; // bytes of a cut sequence at the start of the buffer
    for (;;) {
        const qint64 read = file.read(piece.data() + carried, pieceBytes);
        if (read < 0)
            throw FileSystemError(QStringLiteral("Cannot read the playlist file: %1").arg(file.errorString()));
        const qsizetype filled = carried + qsizetype(read);
        const qsizetype whole = read == 0 ? filled : wholeSequencesEnd(QByteArrayView(piece.data(), filled));
        const qsizetype room = used + decoder.requiredSpace(whole);
        if (room > text.size())
            text.resize(std::max(room, 2 * text.size()));
        used = decoder.appendToBuffer(text.data() + used, QByteArrayView(piece.data(), whole)) - text.constData();
        if (read == 0)
            break;
        carried = filled - whole;
        std::memmove(piece.data(), piece.data() + whole, std::size_t(carried));
    }
    if (decoder.hasError())
        throw FileSystemError(QStringLiteral("The playlist file is not valid UTF-8 text."));
    text.truncate(used);
    return text;
}

QString readPlaylistFileFirstLine(const QString &path, qsizetype maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open the playlist file: %1").arg(file.errorString()));
    FirstLine line(maxBytes);
    for (;;) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Cannot read the playlist file: %1").arg(file.errorString()));
        if (piece.isEmpty() || !line.add(piece))
            break;
    }
    return line.text(false);
}

QCoro::Task<QString> downloadPlaylist(HttpClient &client, QString playlistUrl, HttpHeaders headers,
                                      PlaylistDownloadLimits limits)
{
    const QUrl url = checkedPlaylistAddress(playlistUrl);
    // The body comes piece by piece into a buffer of its own, so that the budget is kept as it comes.
    auto body = std::make_shared<BudgetedBody>(limits.maxBytes, [] { throw PlaylistTooLargeError(); });
    HttpRequestOptions options;
    options.headers = std::move(headers);
    options.responseType = ResponseType::Bytes;
    options.receiveTimeout = limits.receiveTimeout;
    options.progressBytes = limits.progressBytes;
    options.totalTimeout = limits.deadline;
    options.sendTimeout = 20s;
    options.followRedirects = true;
    // Statuses from 400 up come back as the client's refusal, which carries the start of the error
    // page (its first mebibyte): an endless error page ends with its status, not with the budget.
    options.acceptStatus = [](int status) { return status >= 200 && status <= 399; };
    options.onHead = [body](const HttpResponse &head) { body->announced(head.header("content-length")); };
    options.onData = [body](const QByteArray &piece) {
        body->add(piece);
        return true;
    };
    auto request = client.get(url.toString(QUrl::FullyEncoded), {}, std::move(options));
    HttpResponse response;
    try {
        response = co_await std::move(request);
        body->add(response.bytes); // whatever the client still held at the end
    } catch (const HttpError &error) {
        const std::optional<HttpResponse> &refused = error.response();
        if (error.kind() != HttpErrorKind::BadResponse || !refused || refused->status < 400 || refused->status > 999)
            throw;
        response = *refused;
    }
    // From here on only the job touches the body: its pieces are joined and decoded there.
    if (response.status < 200 || response.status > 399) {
        auto describing = runInBackground([status = response.status, page = response.bytes] {
            return describeProviderAnswer(status, decodeErrorBody(page));
        });
        const UserMessage sentence = co_await std::move(describing);
        throw PlaylistLoadException(sentence);
    }
    auto job = runInBackground([body] { return rejectWebPage(decodePlaylistBytes(body->take())); });
    co_return co_await std::move(job);
}

QCoro::Task<QString> downloadPlaylistFirstLine(HttpClient &client, QString playlistUrl, HttpHeaders headers,
                                               PlaylistDownloadLimits limits)
{
    const QUrl url(playlistUrl, QUrl::StrictMode);
    auto line = std::make_shared<FirstLine>(limits.firstLineMaxBytes);
    HttpRequestOptions options;
    options.headers = std::move(headers);
    options.responseType = ResponseType::Bytes;
    options.totalTimeout = limits.firstLineDeadline;
    options.onData = [line](const QByteArray &piece) { return line->add(piece); };
    auto request = client.get(url.toString(QUrl::FullyEncoded), {}, std::move(options));
    co_await std::move(request);
    auto job = runInBackground([line] { return line->text(true); });
    co_return co_await std::move(job);
}

} // namespace kestro
