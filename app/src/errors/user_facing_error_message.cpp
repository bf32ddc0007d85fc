#include "errors/user_facing_error_message.h"

#include "core/database/sqlite_error.h"
#include "core/network/http_error.h"
#include "core/network/json_value.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "l10n/app_localizations.h"
#include "ports/errors.h"
#include "ports/secure_key_value_store.h"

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

QString accountMessage(const QString &text)
{
    if (text.size() > maximumMessageLength || isTechnical(text))
        return {};
    const QString normalized = text.trimmed().toLower();
    static const QRegularExpression expired(QStringLiteral("(account|subscription|playlist) (has )?expired"));
    static const QRegularExpression disabled(
        QStringLiteral("(account|subscription|playlist) (is )?(disabled|suspended|banned)"));
    if (normalized == u"expired" || expired.match(normalized).hasMatch())
        return QStringLiteral("This playlist subscription has expired. Please contact your provider to renew it.");
    if (disabled.match(normalized).hasMatch())
        return QStringLiteral("This playlist account is unavailable. Please check its status with your provider.");
    return {};
}

QString messageOfObject(const QJsonObject &object)
{
    for (const char *key : {"message", "error", "detail", "status"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            continue;
        const QString message = accountMessage(value.toString());
        if (!message.isEmpty())
            return message;
    }
    return {};
}

QString extractProviderMessage(const HttpResponse &response)
{
    QString text;
    switch (response.kind) {
    case HttpBodyKind::None:
        return {};
    case HttpBodyKind::Json:
        if (response.json.isObject())
            return messageOfObject(response.json.toObject());
        if (!response.json.isString())
            return {};
        text = response.json.toString();
        break;
    case HttpBodyKind::Text:
        text = response.text;
        break;
    case HttpBodyKind::Bytes:
        if (response.bytes.size() > maximumByteBody)
            return {};
        text = QString::fromUtf8(response.bytes);
        break;
    }
    text = text.trimmed();
    if (text.isEmpty() || text.size() > maximumMessageLength)
        return {};
    if (const std::optional<QJsonValue> json = parseJsonValue(text.toUtf8()); json && json->isObject())
        return messageOfObject(json->toObject());
    return accountMessage(text);
}

QString describeRequestFailure(const HttpError &failure)
{
    if (const auto &response = failure.response()) {
        const QString message = extractProviderMessage(*response);
        if (!message.isEmpty())
            return message;
    }
    switch (failure.kind()) {
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("Connection timed out. Please check your internet connection and try again.");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("The provider took too long to respond. Please try again.");
    case HttpErrorKind::ConnectionError:
        return QStringLiteral("The provider could not be reached. Please check your connection and try again.");
    case HttpErrorKind::BadCertificate:
        return QStringLiteral("The provider returned an invalid certificate.");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("The request was cancelled.");
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::Unknown:
        return QStringLiteral("Could not complete the request. Please try again.");
    case HttpErrorKind::BadResponse:
        break;
    }
    const std::optional<int> status = failure.status();
    if (!status || *status <= 0)
        return QStringLiteral("The provider returned an invalid response.");
    return providerStatusSentence(*status);
}

// The local store's failures whose cause is known: the keyring, or the disk under the database.
std::optional<QString> describeStoreFailure(const AppLocalizations &localizations, const std::exception &error)
{
    if (dynamic_cast<const SecureStoreError *>(&error))
        return localizations.text(AppText::systemKeyringMissingOrLocked);
    const std::optional<StorageProblem> problem = storageProblemOf(error);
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

// The sentence in English (or the localised fallback); userFacingErrorMessage shows it in the window's language.
QString englishErrorMessage(const AppLocalizations &localizations, const std::exception &error)
{
    if (dynamic_cast<const XtreamLoginRejected *>(&error))
        return localizations.text(AppText::providerDidNotAcceptTheLogin);
    if (const auto *load = dynamic_cast<const PlaylistLoadException *>(&error)) {
        if (!isTechnical(load->message()))
            return load->message();
        return unavailableDetails(localizations);
    }
    if (const auto *failure = dynamic_cast<const HttpError *>(&error))
        return describeRequestFailure(*failure);
    if (dynamic_cast<const FileSystemError *>(&error) || dynamic_cast<const std::filesystem::filesystem_error *>(&error))
        return QStringLiteral("Could not read the selected file. Please check that it is still available.");
    if (dynamic_cast<const FormatError *>(&error))
        return QStringLiteral("The provider returned data the app could not read. Please refresh and try again.");
    if (const std::optional<QString> store = describeStoreFailure(localizations, error))
        return *store;
    return unavailableDetails(localizations);
}

} // namespace

QString userFacingErrorMessage(const AppLocalizations &localizations, const std::exception &error)
{
    return localizations.sentence(englishErrorMessage(localizations, error));
}

QString userFacingErrorMessage(const AppLocalizations &localizations, std::exception_ptr error)
{
    if (!error)
        return unavailableDetails(localizations);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userFacingErrorMessage(localizations, e);
    } catch (...) {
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
