/*
 * Describes a message to the user as data instead of finished text, so that the wording can be
 * chosen later. One macro list pairs each sentence's id with its English text: expanded here it
 * yields the enum's values, and expanded in the implementation it yields the cases that return the
 * patterns. A message joins such an id with one text and one number, and english() puts the value
 * that the pattern asks for into its placeholder. Adding an entry to the list therefore extends
 * the enum and the patterns together.
 */
#pragma once

#include <QString>

namespace kestro {

// The sentences that the data layer hands to the user, each with its English text. The interface keys
// each one to its text table by the same name and shows it in the window's language; the English is
// for logs and for the errors' message().
#define KESTRO_USER_SENTENCES(X)                                                                                       \
    X(providerDidNotAcceptTheLogin, "The provider did not accept this login. Please check the username and password.") \
    X(playlistTooLargeToLoad, "The playlist is too large to load.")                                                    \
    X(providerCatalogTooLargeToLoad, "The provider's catalog is too large to load.")                                   \
    X(providerInvalidCatalog, "The provider returned an invalid catalog. Please try again.")                           \
    X(playlistUrlIsInvalid, "The playlist URL is invalid.")                                                            \
    X(accountCouldNotBeVerified,                                                                                       \
      "The playlist account could not be verified. Please check the account status in your panel.")                   \
    X(itemNoLongerAvailable, "The requested item is no longer available from the provider.")                           \
    X(providerIsBusy, "The provider is busy right now. Please wait a moment and try again.")                           \
    X(contentNotAvailableForRequest, "This content is not available from the provider for this request.")              \
    X(providerCouldNotCompleteRequest, "The provider could not complete this request. Please try again.")              \
    X(providerServerUnavailable, "The provider server is temporarily unavailable. Please try again later.")            \
    X(providerResponse884,                                                                                             \
      "Provider response 884: the playlist server refused this request. This often means the account is expired, "    \
      "the source is restricted to a specific app/IP, or custom headers are required.")                               \
    X(providerResponse884Detail, "Provider response 884: {detail}")                                                    \
    X(playlistServerReturnedStatus, "The playlist server returned status {status} and refused the request.")           \
    X(noInternetConnection, "No internet connection is available.")                                                    \
    X(playlistServerCouldNotBeReached, "The playlist server could not be reached.")                                    \
    X(connectionTimedOutOpeningPlaylist, "Connection timed out while opening the playlist.")                           \
    X(playlistServerTookTooLong, "The playlist server took too long to respond.")                                      \
    X(playlistServerInvalidResponse, "The playlist server returned an invalid response.")                              \
    X(playlistServerInvalidCertificate, "The playlist server returned an invalid certificate.")                        \
    X(playlistRequestWasCancelled, "The playlist request was cancelled.")                                              \
    X(failedToLoadThePlaylistSource, "Failed to load the playlist source.")                                            \
    X(enterAPlaylistUrl, "Enter a playlist URL.")                                                                      \
    X(connectThisDeviceBeforeSaving, "Connect this device to your account before saving online.")                      \
    X(enterAValidPlaylistUrl, "Enter a valid HTTP or HTTPS playlist URL.")                                             \
    X(couldNotSaveOnlineCheckDetails,                                                                                  \
      "Could not save online. Check the connection details and your account playlist limit.")                         \
    X(deviceSessionHasExpired, "Your device session has expired. Reconnect your account and retry.")                   \
    X(couldNotSaveOnlineCheckConnection,                                                                               \
      "Could not save online. Check your connection and retry. Your entries are still here.")                         \
    X(reconnectBeforeDeleting, "Reconnect your account before deleting this playlist.")                                \
    X(couldNotDeleteOnline, "Could not delete online. Check your connection and retry. Your playlist has been kept.")

// Numbered in list order after providerText: that is 0, providerDidNotAcceptTheLogin is 1,
// playlistTooLargeToLoad is 2. An entry inserted in the middle shifts the numbers after it, so the
// names are the stable part, not the numbers. providerText stands outside the list because it has
// no wording of its own.
enum class UserSentence {
    // The provider's own words (detail), shown as they are.
    providerText,
#define KESTRO_USER_SENTENCE_ID(id, english) id,
    // Keeps the id and drops the English text; the comma comes from the macro, as the list has
    // none between its entries.
    KESTRO_USER_SENTENCES(KESTRO_USER_SENTENCE_ID)
#undef KESTRO_USER_SENTENCE_ID
};

// One sentence for the user as a value: which sentence, with the text ({detail}) or the status
// ({status}) it carries.
struct UserMessage {
    // Gives providerText with no detail, for which english() returns an empty text.
    UserMessage() = default;
    // Not explicit, so a bare UserSentence converts to a message where one is expected. The status
    // comes third, so a sentence that needs only a status still passes an empty detail:
    // {UserSentence::playlistServerReturnedStatus, {}, 403}. Inside the parentheses the names mean
    // the parameters, not the members, so the move takes from the argument.
    UserMessage(UserSentence sentence, QString detail = {}, int status = 0)
        : sentence(sentence), detail(std::move(detail)), status(status) {}

    // Decides which value is shown: providerText and providerResponse884Detail use detail,
    // playlistServerReturnedStatus uses status, and the other sentences use neither.
    UserSentence sentence = UserSentence::providerText;
    QString detail;
    // 0 is also what a message has when no status was given; english() would print it as "0".
    int status = 0;

    // The provider's text is kept whole, even if it contains "{status}": english() returns right
    // after inserting the detail.
    static UserMessage fromProvider(QString text) { return {UserSentence::providerText, std::move(text)}; }

    // The English text, values filled in.
    QString english() const;
    // The English text of a sentence, placeholders unfilled (the provider's text: "{detail}").
    static QString englishPattern(UserSentence sentence);

    // Compares all three fields, including a value that the sentence does not show:
    // playlistTooLargeToLoad with status 0 and with status 413 read the same but are not equal.
    bool operator==(const UserMessage &) const = default;
};

} // namespace kestro
