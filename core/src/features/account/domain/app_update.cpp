/*
 * Turns a release object into an AppUpdate, giving none as soon as the state or the version does
 * not qualify, while an unusable download address only leaves downloadUrl unset.
 */
#include "features/account/domain/app_update.h"

#include <QJsonObject>

namespace kestro {

std::optional<AppUpdate> AppUpdate::fromApi(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject release = value.toObject();
    if (release.value(QLatin1String("state")) != QJsonValue(QStringLiteral("outdated")))
        return std::nullopt;
    const QJsonValue latest = release.value(QLatin1String("latest_version"));
    if (!latest.isString() || latest.toString().trimmed().isEmpty())
        return std::nullopt;

    AppUpdate update;
    update.latestVersion = latest.toString().trimmed();
    const QJsonValue download = release.value(QLatin1String("download_url"));
    if (download.isString()) {
        const QUrl url(download.toString().trimmed(), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
            && url.userInfo().isEmpty())
            update.downloadUrl = url;
    }
    return update;
}

} // namespace kestro
