#include "features/playlists/data/m3u_playlist_reader.h"

#include "core/concurrency/background_task.h"
#include "core/network/http_client.h"
#include "core/network/query_encoding.h"
#include "features/playlists/data/playlist_load_exception.h"

#include <QFile>
#include <QStringDecoder>

#include <chrono>
#include <memory>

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

qsizetype lineEnd(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' || bytes.at(i) == '\r')
            return i;
    }
    return -1;
}

// The first line, strict UTF-8. A download that ends inside a sequence (a body cut short) reads that
// sequence as U+FFFD, as the downloaded playlist itself does; a file must be valid to its end.
QString firstLineOf(const QByteArray &bytes, bool downloaded)
{
    const qsizetype end = lineEnd(bytes);
    const QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (downloaded && end < 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(line);
        if (!decoder.hasError()) {
            if (!strictUtf8(line))
                text += lenientUtf8(line).mid(text.size()); // the cut-off tail, as replacement characters
            return text;
        }
    } else if (const std::optional<QString> text = strictUtf8(line)) {
        return *text;
    }
    throw FormatError(QStringLiteral("The playlist's first line is not valid UTF-8."));
}

QUrl checkedPlaylistAddress(const QString &playlistUrl)
{
    const QUrl url(playlistUrl.trimmed(), QUrl::StrictMode);
    if (playlistUrl.trimmed().isEmpty() || !url.isValid() || !isHttpAddress(url))
        throw PlaylistLoadException(QStringLiteral("The playlist URL is invalid."));
    return url;
}

} // namespace

QString decodePlaylistBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("#EXTM3U");
    return lenientUtf8(bytes);
}

QString decodeErrorBody(const QByteArray &bytes)
{
    return lenientUtf8(bytes);
}

QString readPlaylistFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open the playlist file: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("Cannot read the playlist file: %1").arg(file.errorString()));
    std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        throw FileSystemError(QStringLiteral("The playlist file is not valid UTF-8 text."));
    return std::move(*text);
}

QString readPlaylistFileFirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open the playlist file: %1").arg(file.errorString()));
    QByteArray bytes;
    while (!file.atEnd() && lineEnd(bytes) < 0) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Cannot read the playlist file: %1").arg(file.errorString()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    return firstLineOf(bytes, false);
}

QCoro::Task<QString> downloadPlaylist(HttpClient &client, QString playlistUrl, HttpHeaders headers)
{
    const QUrl url = checkedPlaylistAddress(playlistUrl);
    HttpRequestOptions options;
    options.headers = std::move(headers);
    options.responseType = ResponseType::Bytes;
    options.receiveTimeout = 120s;
    options.sendTimeout = 20s;
    options.followRedirects = true;
    options.acceptStatus = [](int status) { return status >= 200 && status <= 999; };
    auto request = client.get(url.toString(QUrl::FullyEncoded), {}, std::move(options));
    HttpResponse response = co_await std::move(request);
    if (response.status < 200 || response.status > 399)
        throw PlaylistLoadException(describeProviderAnswer(response.status, decodeErrorBody(response.bytes)));
    auto job = runInBackground([bytes = std::move(response.bytes)] { return decodePlaylistBytes(bytes); });
    co_return co_await std::move(job);
}

QCoro::Task<QString> downloadPlaylistFirstLine(HttpClient &client, QString playlistUrl, HttpHeaders headers)
{
    const QUrl url(playlistUrl, QUrl::StrictMode);
    auto received = std::make_shared<QByteArray>();
    HttpRequestOptions options;
    options.headers = std::move(headers);
    options.responseType = ResponseType::Bytes;
    options.onData = [received](const QByteArray &piece) {
        received->append(piece);
        return lineEnd(*received) < 0;
    };
    auto request = client.get(url.toString(QUrl::FullyEncoded), {}, std::move(options));
    co_await std::move(request);
    co_return firstLineOf(*received, true);
}

} // namespace kestro
