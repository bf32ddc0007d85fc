#pragma once

#include "core/network/http_response.h"
#include "ports/errors.h"

#include <optional>

namespace kestro {

// What went wrong with a request, as callers word it for the user or decide on a retry.
enum class HttpErrorKind {
    ConnectionTimeout, // nothing was sent before the connect time-out
    SendTimeout,       // the request body did not go out in time
    ReceiveTimeout,    // the server stayed silent for longer than the receive time-out
    BadCertificate,
    BadResponse, // an answer whose status the request does not accept; carries the response
    Cancelled,
    ConnectionError, // refused, unreachable, reset, closed early
    Unknown,         // anything else, an address the client refuses included
};

QString httpErrorKindName(HttpErrorKind kind);

// A failed HTTP request. Its text names the class, the kind and the redacted address, never a secret.
class HttpError : public KestroError {
public:
    HttpError(HttpErrorKind kind, QString redactedAddress, QString detail = {},
              std::optional<HttpResponse> response = std::nullopt);

    HttpErrorKind kind() const noexcept { return _kind; }
    // The address as logs may show it (see redactAddress).
    const QString &address() const noexcept { return _address; }
    // The underlying transport error text, e.g. "Connection refused"; empty when there is none.
    const QString &detail() const noexcept { return _detail; }
    const std::optional<HttpResponse> &response() const noexcept { return _response; }
    std::optional<int> status() const;

private:
    HttpErrorKind _kind;
    QString _address;
    QString _detail;
    std::optional<HttpResponse> _response;
};

} // namespace kestro
