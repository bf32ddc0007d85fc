#pragma once

#include "core/network/http_request.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kestro {

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), so that "+", "&",
// "=" and spaces in a password reach the server as they were typed.
QByteArray encodeQueryValue(const QString &value);

// "k1=v1&k2=v2", each name and value encoded by encodeQueryValue.
QByteArray encodeQuery(const HttpQuery &query);

// One address path segment: everything but the unreserved characters and "!$&()*+,;=:@" is
// percent-encoded, so that "/", "?", "#", "%", quotes, spaces and non-ASCII letters stay inside it.
QByteArray encodePathSegment(const QString &value);

// Form encoding (application/x-www-form-urlencoded): as above but a space becomes "+".
QByteArray formEncodeValue(const QString &value);

// The address with the parameters appended after any query it already has, fully encoded.
QUrl withQuery(const QUrl &address, const HttpQuery &query);

// True for http and https addresses that name a host.
bool isHttpAddress(const QUrl &address);

} // namespace kestro
