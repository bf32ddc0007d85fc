/*
 * Turns failed playlist loads into sentences for the user. A failed request enters at
 * describeNetworkError, which hands over to describeProviderAnswer as soon as a reply with a
 * positive status exists. That one prefers the provider's own words, found by
 * extractProviderErrorMessage and filtered by presentable, and falls back on the status.
 * Separately, throwIfXtreamLoginRejected looks for a refused login inside a reply body, so that it
 * can be told apart from a broken catalogue. Nothing is kept between calls except one compiled
 * pattern.
 */
#include "features/playlists/data/playlist_load_exception.h"

#include "core/json/json_fields.h"
#include "core/network/http_error.h"
#include "core/network/json_value.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace kestro {

XtreamLoginRejected::XtreamLoginRejected()
    : PlaylistLoadException(UserMessage(UserSentence::providerDidNotAcceptTheLogin))
{
}

// Returning normally means only that no refusal was recognised, not that the login worked:
// unreadable JSON, a list or a missing "user_info" all pass through for the caller to judge.
void throwIfXtreamLoginRejected(const QByteArray &body)
{
    // The account object is a few hundred bytes; a list of streams starts with '['.
    constexpr qsizetype longestAccountAnswer = 64 * 1024;
    // Tested before any parsing, so a catalogue of many megabytes costs one comparison here; a
    // body of exactly 65,536 bytes is still read.
    if (body.size() > longestAccountAnswer)
        return;
    const QByteArray trimmed = withoutByteOrderMark(body).trimmed();
    if (!trimmed.startsWith('{'))
        return;
    const std::optional<QJsonValue> json = parseJsonValue(trimmed);
    if (!json || !json->isObject())
        return;
    const QJsonValue userInfo = json->toObject().value(QLatin1String("user_info"));
    if (!userInfo.isObject())
        return;
    const QJsonValue auth = userInfo.toObject().value(QLatin1String("auth"));
    // The flag is accepted as a number, a boolean or a text, so 0, false and " 0 " all refuse. A
    // missing or null flag matches none of the three and does not count as a refusal.
    const bool refused = (auth.isDouble() && auth.toDouble() == 0) || (auth.isBool() && !auth.toBool()) ||
                         (auth.isString() && auth.toString().trimmed() == u"0");
    if (refused)
        throw XtreamLoginRejected();
}

PlaylistTooLargeError::PlaylistTooLargeError()
    : PlaylistLoadException(UserMessage(UserSentence::playlistTooLargeToLoad))
{
}

XtreamCatalogTooLargeError::XtreamCatalogTooLargeError()
    : PlaylistLoadException(UserMessage(UserSentence::providerCatalogTooLargeToLoad))
{
}

namespace {

// Longest provider text that can still be a sentence for the user rather than a page or a dump.
constexpr qsizetype longestProviderMessage = 220;

// Whether a provider's text can be shown as its message: short, and no markup (an error page).
QString presentable(const QString &text)
{
    // At least one character must stand between the brackets: "a < b" passes, while "Sorry<br>" is
    // dropped whole rather than stripped.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    if (text.size() > longestProviderMessage || tag.match(text).hasMatch())
        return {};
    return text;
}

} // namespace

QString extractProviderErrorMessage(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const std::optional<QJsonValue> json = parseJsonValue(trimmed.toUtf8());
    if (json && json->isObject()) {
        const QJsonObject object = json->toObject();
        for (const char *key : {"message", "error", "detail", "status"}) {
            // The first member with a text ends the search even when presentable empties it: an
            // overlong "message" is not replaced by a short "error".
            if (const auto text = json::optionalText(object.value(QLatin1String(key))))
                return presentable(*text);
        }
    }
    return presentable(trimmed);
}

UserMessage providerStatusSentence(int status)
{
    switch (status) {
    case 401:
    case 403:
        return {UserSentence::accountCouldNotBeVerified};
    case 404:
        return {UserSentence::itemNoLongerAvailable};
    case 408:
    case 429:
        return {UserSentence::providerIsBusy};
    case 451:
        return {UserSentence::contentNotAvailableForRequest};
    default:
        break;
    }
    // Takes the statuses not named above, such as 400 or 418; 500 and everything higher gets the
    // server sentence.
    if (status < 500)
        return {UserSentence::providerCouldNotCompleteRequest};
    return {UserSentence::providerServerUnavailable};
}

UserMessage describeProviderAnswer(int status, const QString &body)
{
    const QString message = extractProviderErrorMessage(body);
    // Must come before the general message case, which would otherwise show the provider's text
    // without the sentence for this status.
    if (status == 884) {
        if (message.isEmpty())
            return {UserSentence::providerResponse884};
        return {UserSentence::providerResponse884Detail, message};
    }
    if (!message.isEmpty())
        return UserMessage::fromProvider(message);
    // An error page said nothing the user can read: the status tells what happened.
    if (!body.trimmed().isEmpty() && status > 0)
        return providerStatusSentence(status);
    // Reached with a blank body, or with an unpresentable one when the status is not positive.
    return {UserSentence::playlistServerReturnedStatus, {}, status};
}

UserMessage describeNetworkError(const HttpError &error)
{
    if (error.kind() == HttpErrorKind::ConnectionError) {
        // Lower-cased because the phrases below are in lower case and contains() is
        // case-sensitive.
        const QString detail = error.detail().toLower();
        for (const char *offline : {"network is unreachable", "network unreachable", "no route to host", "no internet"}) {
            if (detail.contains(QLatin1String(offline)))
                return {UserSentence::noInternetConnection};
        }
        return {UserSentence::playlistServerCouldNotBeReached};
    }
    // A reply outranks the error kind: BadResponse with status 404 and an empty body names the
    // 404, and the switch below serves only errors without a usable status.
    if (const auto &response = error.response(); response && response->status > 0)
        return describeProviderAnswer(response->status, response->bodyText());

    switch (error.kind()) {
    case HttpErrorKind::ConnectionTimeout:
        return {UserSentence::connectionTimedOutOpeningPlaylist};
    case HttpErrorKind::ReceiveTimeout:
        return {UserSentence::playlistServerTookTooLong};
    case HttpErrorKind::BadResponse:
        return {UserSentence::playlistServerInvalidResponse};
    case HttpErrorKind::BadCertificate:
        return {UserSentence::playlistServerInvalidCertificate};
    case HttpErrorKind::Cancelled:
        return {UserSentence::playlistRequestWasCancelled};
    default:
        return {UserSentence::failedToLoadThePlaylistSource};
    }
}

} // namespace kestro
