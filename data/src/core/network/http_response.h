#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace kestro {

// How a request wants its answer's body.
enum class ResponseType {
    Json,  // decoded when the content type is JSON, otherwise kept as text
    Text,  // UTF-8, malformed sequences replaced
    Bytes, // as received
};

// What the body of an answer was decoded into.
enum class HttpBodyKind { None, Json, Text, Bytes };

struct HttpResponse {
    int status = 0;
    QUrl url;                                    // the final address, after redirects
    QList<QPair<QByteArray, QByteArray>> headers; // as received
    QByteArray contentType;
    QByteArray bytes; // the raw body, whatever the decoded kind

    HttpBodyKind kind = HttpBodyKind::None;
    QJsonValue json; // when kind is Json
    QString text;    // when kind is Text

    bool hasBody() const { return kind != HttpBodyKind::None; }
    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The decoded JSON object, or an empty one when the body is none or no object.
    QJsonObject jsonObject() const;
    // The body as text whatever its kind (JSON written back compactly, bytes decoded as UTF-8).
    QString bodyText() const;
};

bool isJsonContentType(const QByteArray &contentType);

} // namespace kestro
