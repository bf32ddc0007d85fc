#pragma once

#include "ports/errors.h"
#include "ports/user_message.h"

#include <QString>

namespace kestro {

class HttpError;

// A failed catalog load, carrying one sentence meant for the user; message() is its English text.
class PlaylistLoadException : public KestroError {
public:
    explicit PlaylistLoadException(UserMessage message)
        : KestroError(message.english()), _userMessage(std::move(message)) {}
    const UserMessage &userMessage() const noexcept { return _userMessage; }

private:
    UserMessage _userMessage;
};

// An Xtream Codes provider that refused the account's username and password: its answer to an action
// is the account object with "user_info"."auth" 0, what panels send for a wrong login.
class XtreamLoginRejected : public PlaylistLoadException {
public:
    XtreamLoginRejected();
};

// Fails with XtreamLoginRejected when body is such an answer. Only a short JSON object is read: a
// catalogue list is never one.
void throwIfXtreamLoginRejected(const QByteArray &body);

// A playlist download that went past its size budget.
class PlaylistTooLargeError : public PlaylistLoadException {
public:
    PlaylistTooLargeError();
};

// An Xtream Codes catalogue answer that went past its size budget.
class XtreamCatalogTooLargeError : public PlaylistLoadException {
public:
    XtreamCatalogTooLargeError();
};

// The provider's own message in an error body: the first non-blank of "message", "error", "detail",
// "status" of a JSON object, else the whole trimmed body. A web page, markup or a text longer than a
// sentence (220 characters) is no message: the result is then empty.
QString extractProviderErrorMessage(const QString &body);

// The sentence for a provider answer whose status the request does not accept: the provider's
// message; without one, for a body that is no message (an error page), the sentence for the status;
// for no body at all, the status itself.
UserMessage describeProviderAnswer(int status, const QString &body);

// The sentence for an HTTP status that the request did not accept (a positive status).
UserMessage providerStatusSentence(int status);

// The sentence for a failed request to the playlist provider.
UserMessage describeNetworkError(const HttpError &error);

} // namespace kestro
