#pragma once

#include "core/network/http_request.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kestro {

class HttpClient;

// A downloaded playlist body as text: "#EXTM3U" for an empty body, otherwise UTF-8 with every
// malformed sequence replaced. A leading byte-order mark stays a U+FEFF for the parser to drop.
QString decodePlaylistBytes(const QByteArray &bytes);

// A provider's error body as text (empty stays empty).
QString decodeErrorBody(const QByteArray &bytes);

// A playlist file the user picked, as strict UTF-8. Throws FileSystemError when the file is missing,
// unreadable or not valid UTF-8.
QString readPlaylistFile(const QString &path);

// The first line of a playlist file (strict UTF-8), reading no further than needed.
QString readPlaylistFileFirstLine(const QString &path);

// Downloads an M3U playlist: http/https only ("The playlist URL is invalid." otherwise), the
// profile's headers, redirects followed; every status from 200 to 999 is an answer, and one outside
// 200..399 fails with the provider's own sentence. Transport failures are the client's errors.
// The body is decoded on the thread pool.
QCoro::Task<QString> downloadPlaylist(HttpClient &client, QString playlistUrl, HttpHeaders headers);

// The first line of the playlist behind an address, read as a stream that stops after that line.
QCoro::Task<QString> downloadPlaylistFirstLine(HttpClient &client, QString playlistUrl, HttpHeaders headers);

} // namespace kestro
