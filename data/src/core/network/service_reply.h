#pragma once

#include "core/network/http_response.h"

#include <QJsonObject>

#include <optional>

namespace kestro {

// The JSON object of a service reply, whatever content type it was labelled with. An empty body
// reads as the empty object; none when the body is not a JSON object.
std::optional<QJsonObject> serviceReplyObject(const HttpResponse &response);

} // namespace kestro
