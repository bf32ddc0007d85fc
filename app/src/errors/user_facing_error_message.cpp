/*
 * Turns an exception into one localized sentence for the user. userFacingErrorMessage tries the
 * known exception types in turn and falls back to a general sentence. For an HTTP failure the
 * response body is searched first for a known account problem, then the kind of failure decides,
 * and for a bad response the status code. Words from a response body are only matched against
 * patterns and not shown; a PlaylistLoadException's own message is shown unless it looks
 * technical.
 */
#include "errors/user_facing_error_message.h"

#include "core/database/sqlite_error.h"
#include "core/network/http_error.h"
#include "core/network/json_value.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "l10n/app_localizations.h"
#include "ports/errors.h"
#include "ports/secure_key_value_store.h"
#include "ports/user_message.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <filesystem>
#include <optional>

namespace kestro {

namespace {

// Longest provider text that can still be a short account message rather than a page or a dump.
constexpr qsizetype maximumMessageLength = 220;
// Byte bodies longer than this are never read for a message.
constexpr qsizetype maximumByteBody = 2048;

// True when the text holds one of the markers in any letter case, or something shaped like a
// markup tag: a less-than sign counts only if a greater-than sign follows with at least one
// character between them.
bool isTechnical(const QString &text)
{
    static const QString markers[] = {
        QStringLiteral("HttpError"), QStringLiteral("RequestOptions"), QStringLiteral("StackTrace"),
        QStringLiteral("stack trace"), QStringLiteral("SQLSTATE"), QStringLiteral("Exception:"),
        QStringLiteral("http://"), QStringLiteral("https://"),
    };
    for (const QString &marker : markers)
        if (text.contains(marker, Qt::CaseInsensitive))
            return true;
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    return tag.match(text).hasMatch();
}

// The account sentence a provider's text stands for, if any.
std::optional<AppText> accountMessage(const QString &text)
{
    // A text of exactly 220 characters still passes; the length test comes first and spares long
    // texts the searches.
    if (text.size() > maximumMessageLength || isTechnical(text))
        return std::nullopt;
    const QString normalized = text.trimmed().toLower();
    static const QRegularExpression expired(QStringLiteral("(account|subscription|playlist) (has )?expired"));
    static const QRegularExpression disabled(
        QStringLiteral("(account|subscription|playlist) (is )?(disabled|suspended|banned)"));
    // The bare word has to be the whole text, as in a status field. Inside a longer text a subject
    // is needed: "Your subscription has expired" matches, "token expired" does not.
    if (normalized == u"expired" || expired.match(normalized).hasMatch())
        return AppText::subscriptionHasExpired;
    // Tested second, so a text that reports both an expired and a disabled account counts as
    // expired.
    if (disabled.match(normalized).hasMatch())
        return AppText::accountIsUnavailable;
    return std::nullopt;
}

// Tries four top-level keys in a fixed order. A string without a known account problem does not
// end the search: with message "Denied" and status "Expired", the status decides and the result is
// subscriptionHasExpired.
std::optional<AppText> messageOfObject(const QJsonObject &object)
{
    for (const char *key : {"message", "error", "detail", "status"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            continue;
        if (const std::optional<AppText> message = accountMessage(value.toString()))
            return message;
    }
    return std::nullopt;
}

std::optional<AppText> extractProviderMessage(const HttpResponse &response)
{
    QString text;
    switch (response.kind) {
    case HttpBodyKind::None:
        return std::nullopt;
    case HttpBodyKind::Json:
        // An object is searched key by key whatever its total size, as the length limit then
        // applies to each value. A bare JSON string goes on to the checks for plain text below.
        if (response.json.isObject())
            return messageOfObject(response.json.toObject());
        if (!response.json.isString())
            return std::nullopt;
        text = response.json.toString();
        break;
    case HttpBodyKind::Text:
        text = response.text;
        break;
    case HttpBodyKind::Bytes:
        // Checked before decoding, so a large body is not converted to a string only to be
        // dropped.
        if (response.bytes.size() > maximumByteBody)
            return std::nullopt;
        text = QString::fromUtf8(response.bytes);
        break;
    }
    text = text.trimmed();
    if (text.isEmpty() || text.size() > maximumMessageLength)
        return std::nullopt;
    // Text and byte bodies may hold JSON too. An object is judged by its keys alone; anything
    // else, even other valid JSON, is matched as plain text.
    if (const std::optional<QJsonValue> json = parseJsonValue(text.toUtf8()); json && json->isObject())
        return messageOfObject(json->toObject());
    return accountMessage(text);
}

QString describeRequestFailure(const AppLocalizations &localizations, const HttpError &failure)
{
    // The body comes before the failure kind because it can name the cause: a response saying
    // "account suspended" gives accountIsUnavailable whatever its status.
    if (const auto &response = failure.response()) {
        if (const std::optional<AppText> message = extractProviderMessage(*response))
            return localizations.text(*message);
    }
    switch (failure.kind()) {
    case HttpErrorKind::ConnectionTimeout:
        return localizations.text(AppText::connectionTimedOut);
    case HttpErrorKind::ReceiveTimeout:
        return localizations.text(AppText::providerTookTooLong);
    case HttpErrorKind::ConnectionError:
        return localizations.text(AppText::providerCouldNotBeReached);
    case HttpErrorKind::BadCertificate:
        return localizations.text(AppText::providerInvalidCertificate);
    case HttpErrorKind::Cancelled:
        return localizations.text(AppText::requestWasCancelled);
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::Unknown:
        return localizations.text(AppText::couldNotCompleteTheRequest);
    // The one kind that leaves the switch, since its sentence depends on the status code.
    case HttpErrorKind::BadResponse:
        break;
    }
    const std::optional<int> status = failure.status();
    // Without a positive status there is no code to build a sentence from.
    if (!status || *status <= 0)
        return localizations.text(AppText::providerInvalidResponse);
    return userMessageText(localizations, providerStatusSentence(*status));
}

// The local store's failures whose cause is known: the keyring, or the disk under the database.
std::optional<QString> describeStoreFailure(const AppLocalizations &localizations, const std::exception &error)
{
    if (dynamic_cast<const SecureStoreError *>(&error))
        return localizations.text(AppText::systemKeyringMissingOrLocked);
    const std::optional<StorageProblem> problem = storageProblemOf(error);
    // No value tells the caller that this is not a known storage failure, so it goes on to its
    // general sentence.
    if (!problem)
        return std::nullopt;
    switch (*problem) {
    case StorageProblem::ReadOnly:
        return localizations.text(AppText::storageFolderReadOnly);
    case StorageProblem::DiskFull:
        return localizations.text(AppText::storageDiskFull);
    case StorageProblem::Damaged:
        return localizations.text(AppText::storageFileDamaged);
    }
    return std::nullopt;
}

QString unavailableDetails(const AppLocalizations &localizations)
{
    return localizations.text(AppText::additionalDetailsAreUnavailableRightNow);
}

} // namespace

QString userMessageText(const AppLocalizations &localizations, const UserMessage &message)
{
    switch (message.sentence) {
    case UserSentence::providerText:
        // Provider text has no translation and is returned unchanged; callers decide beforehand
        // whether it may be shown.
        return message.detail;
#define KESTRO_USER_SENTENCE_TEXT(id, english)                                                                         \
    case UserSentence::id:                                                                                             \
        return localizations.text(AppText::id, {{u"detail", message.detail}, {u"status", message.status}});
        // Expands to one case per listed sentence, each mapped to the AppText of the same name. A
        // sentence added to the list therefore needs an AppText entry too, or this does not
        // compile.
        KESTRO_USER_SENTENCES(KESTRO_USER_SENTENCE_TEXT)
#undef KESTRO_USER_SENTENCE_TEXT
    }
    // Reached only by a value that matches no case; the English wording stands in.
    return message.english();
}

QString userFacingErrorMessage(const AppLocalizations &localizations, const std::exception &error)
{
    // The first matching cast wins, so an exception type has to be tested above any base class of
    // it that is also tested here.
    if (dynamic_cast<const XtreamLoginRejected *>(&error))
        return localizations.text(AppText::providerDidNotAcceptTheLogin);
    if (const auto *load = dynamic_cast<const PlaylistLoadException *>(&error)) {
        // The provider's words go through only when they read as a sentence.
        if (!isTechnical(load->message()))
            return userMessageText(localizations, load->userMessage());
        return unavailableDetails(localizations);
    }
    if (const auto *failure = dynamic_cast<const HttpError *>(&error))
        return describeRequestFailure(localizations, *failure);
    if (dynamic_cast<const FileSystemError *>(&error) || dynamic_cast<const std::filesystem::filesystem_error *>(&error))
        return localizations.text(AppText::couldNotReadTheSelectedFile);
    if (dynamic_cast<const FormatError *>(&error))
        return localizations.text(AppText::providerReturnedUnreadableData);
    if (const std::optional<QString> store = describeStoreFailure(localizations, error))
        return *store;
    return unavailableDetails(localizations);
}

QString userFacingErrorMessage(const AppLocalizations &localizations, std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer.
    if (!error)
        return unavailableDetails(localizations);
    try {
        // Rethrowing is the way to reach the exception behind the pointer. Catching it by
        // reference keeps its dynamic type, which the casts in the other overload depend on.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userFacingErrorMessage(localizations, e);
    } catch (...) {
        // Covers thrown values that do not derive from std::exception, such as an int.
        return unavailableDetails(localizations);
    }
}

QString userFacingErrorMessage(const QWidget *context, const std::exception &error)
{
    return userFacingErrorMessage(AppLocalizations::of(context), error);
}

QString userFacingErrorMessage(const QWidget *context, std::exception_ptr error)
{
    return userFacingErrorMessage(AppLocalizations::of(context), std::move(error));
}

} // namespace kestro
