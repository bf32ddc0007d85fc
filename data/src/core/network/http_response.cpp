/*
 * Reads an answer that has already been decoded: header lookup, and the body as an object or as
 * text according to its kind.
 */
#include "core/network/http_response.h"

#include <QJsonDocument>

namespace kestro {

// The first match wins when a header is repeated. An absent header and one with an empty value
// look the same here; hasHeader() tells them apart.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject HttpResponse::jsonObject() const
{
    return kind == HttpBodyKind::Json && json.isObject() ? json.toObject() : QJsonObject();
}

QString HttpResponse::bodyText() const
{
    switch (kind) {
    case HttpBodyKind::None:
        return {};
    case HttpBodyKind::Text:
        return text;
    case HttpBodyKind::Bytes:
        return QString::fromUtf8(bytes);
    case HttpBodyKind::Json:
        if (json.isObject())
            return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
        if (json.isArray())
            return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
        // A JSON scalar comes back as received, since QJsonDocument can only be built from an
        // object or an array.
        return QString::fromUtf8(bytes);
    }
    return {};
}

// Parameters and case are dropped first: "Text/JSON; charset=utf-8" becomes "text/json" and
// matches.
bool isJsonContentType(const QByteArray &contentType)
{
    // "application/json", "application/problem+json", "text/json", each with any parameters.
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

} // namespace kestro
