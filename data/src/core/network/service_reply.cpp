/*
 * Reads a reply body as a JSON object, using the already parsed document or parsing the raw bytes
 * itself.
 */
#include "core/network/service_reply.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kestro {

std::optional<QJsonObject> serviceReplyObject(const HttpResponse &response)
{
    // A parsed null or array gives nullopt; only blank raw bytes count as the empty object.
    if (response.kind == HttpBodyKind::Json)
        return response.json.isObject() ? std::optional(response.json.toObject()) : std::nullopt;
    if (response.bytes.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace kestro
