#include "features/library/application/media_details_rules.h"

#include "features/library/application/series_episodes.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QUrl>

namespace kestro {

bool isResumable(const std::optional<PlaybackProgress> &progress)
{
    return progress && progress->positionMs >= resumeThresholdMs && !progress->isCompleted;
}

QString resumeLabel(const QString &resumeWord, std::int64_t positionMs)
{
    const std::int64_t seconds = std::max<std::int64_t>(0, positionMs) / 1000;
    return resumeWord + u' ' + QString::number(seconds / 60) + u':' +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> seasonNumber(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = match.captured(0).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString episodeWord(QStringView languageCode)
{
    if (languageCode == u"fr")
        return QStringLiteral("Épisode");
    if (languageCode == u"es")
        return QStringLiteral("Episodio");
    if (languageCode == u"ar")
        return QStringLiteral("الحلقة");
    return QStringLiteral("Episode");
}

QString episodeLabel(const AppLocalizations &texts, const MediaSeason &season, int episodeIndex)
{
    const MediaEpisode &episode = season.episodes.at(episodeIndex);
    const int number = episode.episode.value_or(episodeIndex + 1);
    return localizedSeasonName(texts, season.name) + QStringLiteral(" · ") +
           episodeWord(appLanguageCode(texts.language())) + u' ' + QString::number(number);
}

bool isTrailerAddressAllowed(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

} // namespace kestro
