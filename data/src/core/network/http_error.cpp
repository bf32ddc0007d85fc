/*
 * Words an HTTP failure for logs and callers. The constructor has the message put together once,
 * from the kind's name and whichever of status, address and detail are present, and hands it to
 * the base class. The address is printed exactly as given, so it must be redacted before it gets
 * here.
 */
#include "core/network/http_error.h"

namespace kestro {

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("connection time-out");
    case HttpErrorKind::SendTimeout:
        return QStringLiteral("send time-out");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("receive time-out");
    case HttpErrorKind::BadCertificate:
        return QStringLiteral("bad certificate");
    case HttpErrorKind::BadResponse:
        return QStringLiteral("bad response");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("cancelled");
    case HttpErrorKind::ConnectionError:
        return QStringLiteral("connection error");
    case HttpErrorKind::Unknown:
        return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new kind is not handled above.
    return QStringLiteral("unknown");
}

namespace {

QString describe(HttpErrorKind kind, const QString &address, const QString &detail,
                 const std::optional<HttpResponse> &response)
{
    QString text = QStringLiteral("HttpError [") + httpErrorKindName(kind) + QStringLiteral("]");
    if (response)
        text += QStringLiteral(" status ") + QString::number(response->status);
    if (!address.isEmpty())
        text += u' ' + address;
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

} // namespace

// The base is initialised before the members, so describe() reads the arguments while they are
// still intact; the moves come after.
HttpError::HttpError(HttpErrorKind kind, QString redactedAddress, QString detail,
                     std::optional<HttpResponse> response)
    : KestroError(describe(kind, redactedAddress, detail, response)),
      _kind(kind),
      _address(std::move(redactedAddress)),
      _detail(std::move(detail)),
      _response(std::move(response))
{
}

std::optional<int> HttpError::status() const
{
    if (_response)
        return _response->status;
    return std::nullopt;
}

} // namespace kestro
