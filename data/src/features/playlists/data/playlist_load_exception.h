#pragma once

#include "ports/errors.h"

#include <QString>

namespace kestro {

class HttpError;

// A failed catalog load, carrying one complete English sentence meant for the user.
class PlaylistLoadException : public KestroError {
public:
    using KestroError::KestroError;
};

// A playlist download that went past its size budget.
class PlaylistTooLargeError : public PlaylistLoadException {
public:
    PlaylistTooLargeError();
};

// The provider's own message in an error body: the first non-blank of "message", "error", "detail",
// "status" of a JSON object, else the whole trimmed body.
QString extractProviderErrorMessage(const QString &body);

// The sentence for a provider answer whose status the request does not accept.
QString describeProviderAnswer(int status, const QString &body);

// The sentence for a failed request to the playlist provider.
QString describeNetworkError(const HttpError &error);

} // namespace kestro
