/*
 * Holds the stateless text and lookup rules of a details page. Progress keys tie the parts
 * together: a position is stored under a key, and the episode lookup rebuilds the key of each
 * episode until one equals it, instead of splitting the key apart. The label functions choose
 * their words by language code and fall back to English.
 */
#include "features/library/application/media_details_rules.h"

#include <QRegularExpression>
#include <QUrl>

namespace kestro {

QString episodeProgressKey(const QString &seriesId, const QString &episodeId)
{
    return QStringLiteral("episode_") + seriesId + u'_' + episodeId;
}

bool isResumable(const std::optional<PlaybackProgress> &progress)
{
    // The threshold itself counts: 15000 ms is resumable and 14999 ms is not.
    return progress && progress->positionMs >= resumeThresholdMs && !progress->isCompleted;
}

QString resumeLabel(const QString &resumeWord, std::int64_t positionMs)
{
    // A negative position is shown as 0:00. For 5707000 ms this gives 5707 seconds, which is 95
    // minutes and 7 seconds, padded to "95:07".
    const std::int64_t seconds = std::max<std::int64_t>(0, positionMs) / 1000;
    return resumeWord + u' ' + QString::number(seconds / 60) + u':' +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString localizedSeasonName(QStringView languageCode, const QString &name)
{
    // The match is case-sensitive and covers the whole name, so "season 3" and "Season 3 Extras"
    // are both returned unchanged.
    static const QRegularExpression pattern(QStringLiteral("^Season ([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return name;
    QString word = QStringLiteral("Season ");
    if (languageCode == u"fr")
        word = QStringLiteral("Saison ");
    else if (languageCode == u"es")
        word = QStringLiteral("Temporada ");
    else if (languageCode == u"ar")
        word = QStringLiteral("الموسم ");
    return word + match.captured(1);
}

std::optional<int> seasonNumber(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = match.captured(0).toInt(&ok);
    // A run of digits too large for an int yields none rather than a wrong number. "Season 12 Part
    // 3" gives 12, since only the first run is read.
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

std::optional<EpisodePosition> findEpisodeByKey(const QList<MediaSeason> &seasons, const QString &seriesId,
                                                const QString &key)
{
    for (int s = 0; s < seasons.size(); ++s)
        for (int e = 0; e < seasons.at(s).episodes.size(); ++e)
            if (episodeProgressKey(seriesId, seasons.at(s).episodes.at(e).id) == key)
                return EpisodePosition{s, e};
    return std::nullopt;
}

QString episodeLabel(QStringView languageCode, const MediaSeason &season, int episodeIndex)
{
    // The index must lie within the season, as it is not checked here.
    const MediaEpisode &episode = season.episodes.at(episodeIndex);
    const int number = episode.episode.value_or(episodeIndex + 1);
    return localizedSeasonName(languageCode, season.name) + QStringLiteral(" · ") + episodeWord(languageCode) + u' ' +
           QString::number(number);
}

bool isTrailerAddressAllowed(const QString &address)
{
    // Surrounding whitespace is dropped before parsing, so a padded address is judged by its
    // actual content.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

} // namespace kestro
