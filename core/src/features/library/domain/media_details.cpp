/*
 * Flattens a title's seasons into one play queue, filling gaps in the numbering from season names
 * and list positions; the input seasons stay unchanged because entries are copies.
 */
#include "features/library/domain/media_details.h"

namespace kestro {

namespace {

// The first run of ASCII digits in a season name, when it fits an int.
std::optional<int> firstNumber(const QString &name)
{
    qsizetype start = 0;
    while (start < name.size() && !(name.at(start) >= u'0' && name.at(start) <= u'9'))
        ++start;
    if (start == name.size())
        return std::nullopt;
    qsizetype end = start;
    while (end < name.size() && name.at(end) >= u'0' && name.at(end) <= u'9')
        ++end;
    bool ok = false;
    const int value = name.mid(start, end - start).toInt(&ok);
    // Digits too large for an int, as in "Season 99999999999", give none, so the queue falls back
    // to the season's position.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> seasonNumberOf(const QString &name)
{
    return firstNumber(name);
}

QList<MediaEpisode> playableEpisodeQueue(const QList<MediaSeason> &seasons)
{
    QList<MediaEpisode> queue;
    int seasonPosition = 0;
    for (const MediaSeason &season : seasons) {
        ++seasonPosition;
        // "Specials" in third place gets 3, while "Season 0" keeps 0, since only a missing number
        // is replaced.
        const int seasonNumber = firstNumber(season.name).value_or(seasonPosition);
        int episodePosition = 0;
        for (const MediaEpisode &episode : season.episodes) {
            // Counted before the address check: if the first of two episodes has no address, the
            // second still gets 2.
            ++episodePosition;
            if (!episode.url || episode.url->isEmpty())
                continue;
            MediaEpisode entry = episode;
            if (!entry.season)
                entry.season = seasonNumber;
            if (!entry.episode)
                entry.episode = episodePosition;
            queue.append(std::move(entry));
        }
    }
    return queue;
}

} // namespace kestro
