#include "features/playlists/data/playlist_load_exception.h"

#include "core/json/json_fields.h"
#include "core/network/http_error.h"
#include "core/network/json_value.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace kestro {

XtreamLoginRejected::XtreamLoginRejected()
    : PlaylistLoadException(QStringLiteral("The provider did not accept this login. Please check the username and password."))
{
}

void throwIfXtreamLoginRejected(const QByteArray &body)
{
    // The account object is a few hundred bytes; a list of streams starts with '['.
    constexpr qsizetype longestAccountAnswer = 64 * 1024;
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
    const bool refused = (auth.isDouble() && auth.toDouble() == 0) || (auth.isBool() && !auth.toBool()) ||
                         (auth.isString() && auth.toString().trimmed() == u"0");
    if (refused)
        throw XtreamLoginRejected();
}

PlaylistTooLargeError::PlaylistTooLargeError()
    : PlaylistLoadException(QStringLiteral("The playlist is too large to load."))
{
}

XtreamCatalogTooLargeError::XtreamCatalogTooLargeError()
    : PlaylistLoadException(QStringLiteral("The provider's catalog is too large to load."))
{
}

namespace {

// Longest provider text that can still be a sentence for the user rather than a page or a dump.
constexpr qsizetype longestProviderMessage = 220;

// Whether a provider's text can be shown as its message: short, and no markup (an error page).
QString presentable(const QString &text)
{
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
            if (const auto text = json::optionalText(object.value(QLatin1String(key))))
                return presentable(*text);
        }
    }
    return presentable(trimmed);
}

QString providerStatusSentence(int status)
{
    switch (status) {
    case 401:
    case 403:
        return QStringLiteral("The playlist account could not be verified. Please check the account status in your panel.");
    case 404:
        return QStringLiteral("The requested item is no longer available from the provider.");
    case 408:
    case 429:
        return QStringLiteral("The provider is busy right now. Please wait a moment and try again.");
    case 451:
        return QStringLiteral("This content is not available from the provider for this request.");
    default:
        break;
    }
    if (status < 500)
        return QStringLiteral("The provider could not complete this request. Please try again.");
    return QStringLiteral("The provider server is temporarily unavailable. Please try again later.");
}

QString describeProviderAnswer(int status, const QString &body)
{
    const QString message = extractProviderErrorMessage(body);
    if (status == 884) {
        if (message.isEmpty())
            return QStringLiteral("Provider response 884: the playlist server refused this request. This often means the "
                                  "account is expired, the source is restricted to a specific app/IP, or custom headers "
                                  "are required.");
        return QStringLiteral("Provider response 884: ") + message;
    }
    if (!message.isEmpty())
        return message;
    // An error page said nothing the user can read: the status tells what happened.
    if (!body.trimmed().isEmpty() && status > 0)
        return providerStatusSentence(status);
    return QStringLiteral("The playlist server returned status %1 and refused the request.").arg(status);
}

QString describeNetworkError(const HttpError &error)
{
    if (error.kind() == HttpErrorKind::ConnectionError) {
        const QString detail = error.detail().toLower();
        for (const char *offline : {"network is unreachable", "network unreachable", "no route to host", "no internet"}) {
            if (detail.contains(QLatin1String(offline)))
                return QStringLiteral("No internet connection is available.");
        }
        return QStringLiteral("The playlist server could not be reached.");
    }
    if (const auto &response = error.response(); response && response->status > 0)
        return describeProviderAnswer(response->status, response->bodyText());

    switch (error.kind()) {
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("Connection timed out while opening the playlist.");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("The playlist server took too long to respond.");
    case HttpErrorKind::BadResponse:
        return QStringLiteral("The playlist server returned an invalid response.");
    case HttpErrorKind::BadCertificate:
        return QStringLiteral("The playlist server returned an invalid certificate.");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("The playlist request was cancelled.");
    default:
        return QStringLiteral("Failed to load the playlist source.");
    }
}

} // namespace kestro
