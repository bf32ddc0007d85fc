#pragma once

#include "core/network/http_request.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace kestro {

class HttpClient;

// Limits of the playlist downloads. A real playlist of 200,000 entries is 60 to 120 MB; the size
// budget leaves twice that and bounds what one download can hold (its text, decoded, takes twice as
// much again). A download ends as timed out when it stays silent for the receive time-out, when less
// than `progressBytes` come within one receive time-out (a reply that trickles), or at its deadline.
struct PlaylistDownloadLimits {
    qint64 maxBytes = qint64(256) << 20;
    std::chrono::milliseconds receiveTimeout{std::chrono::seconds(120)};
    qint64 progressBytes = qint64(64) << 10;
    // The whole download: 256 MB in this time needs 150 kB/s, a 100 MB playlist 60 kB/s.
    std::chrono::milliseconds deadline{std::chrono::minutes(30)};
    // The first line, read for the guide address: a header line is a few hundred bytes; what comes
    // after this many is not read.
    qsizetype firstLineMaxBytes = qsizetype(1) << 20;
    std::chrono::milliseconds firstLineDeadline{std::chrono::minutes(2)};
};

// A downloaded playlist body as text: "#EXTM3U" for an empty body, otherwise UTF-8 with every
// malformed sequence replaced. A leading byte-order mark stays a U+FEFF for the parser to drop.
QString decodePlaylistBytes(const QByteArray &bytes);

// The downloaded text, unless it is a web page (it starts with "<" and has no #EXTINF line and no
// #EXTM3U header): that throws FormatError, so what was stored stays.
QString rejectWebPage(QString text);

// A provider's error body as text (empty stays empty).
QString decodeErrorBody(const QByteArray &bytes);

// A playlist file the user picked, as strict UTF-8. Throws FileSystemError when the file is missing,
// unreadable or not valid UTF-8.
QString readPlaylistFile(const QString &path);

// The first line of a playlist file (strict UTF-8), reading no further than needed and no more than
// `maxBytes` of it.
QString readPlaylistFileFirstLine(const QString &path, qsizetype maxBytes = PlaylistDownloadLimits().firstLineMaxBytes);

// Downloads an M3U playlist: http/https only ("The playlist URL is invalid." otherwise), the
// profile's headers, redirects followed; every status from 200 to 999 is an answer, and one outside
// 200..399 fails with the provider's own sentence. A body beyond the size budget fails with
// PlaylistTooLargeError as soon as that is known; transport failures and time-outs are the client's
// errors. The body is decoded on the thread pool.
QCoro::Task<QString> downloadPlaylist(HttpClient &client, QString playlistUrl, HttpHeaders headers,
                                      PlaylistDownloadLimits limits = {});

// The first line of the playlist behind an address, read as a stream that stops after that line
// (or after the limit's bytes of it), decoded on the thread pool.
QCoro::Task<QString> downloadPlaylistFirstLine(HttpClient &client, QString playlistUrl, HttpHeaders headers,
                                               PlaylistDownloadLimits limits = {});

} // namespace kestro
