#pragma once

#include <QByteArray>
#include <QString>

namespace kestro {

// Header names are HTTP tokens; a request drops a header whose name is anything else rather than
// sending it malformed.
bool isHeaderName(const QString &name);

// A header value from outside (a profile's user agent, a referer, a stored etag) as it may be sent:
// without CR or LF, so it never ends the header line early.
QByteArray headerValue(const QString &value);

} // namespace kestro
