#pragma once

#include "core/network/http_request.h"

#include <QString>
#include <QUrl>

#include <exception>

namespace kestro {

// An address as logs and error texts may show it: scheme, host, port and the last path segment only,
// so credentials in the user part, the query or an Xtream path never appear.
// «http://u:p@host:8080/live/user/pass/12.ts?token=x» gives «http://host:8080/12.ts».
QString redactAddress(const QUrl &address);
QString redactAddress(const QString &address);

// A text with every address in it redacted as above (error texts of Qt and of the media engine often
// quote the whole address, query and credentials included).
QString redactAddressesInText(const QString &text);

// The text of a caught error (its message, or what() of another exception; empty for anything else)
// with every address in it redacted as above.
QString redactedErrorText(const std::exception_ptr &error);

// Header values as logs may show them: authorization headers become "<redacted>".
HttpHeaders redactHeaders(const HttpHeaders &headers);
bool isAuthorizationHeader(const QString &name);

} // namespace kestro
