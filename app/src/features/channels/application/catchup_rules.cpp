/*
 * Picks what can be replayed from a channel's archive. Channels are narrowed by catch-up support
 * and hidden groups, then by a typed query; a day offset becomes a calendar date, and programmes
 * are kept when they start on it and the archive accepts them. The functions hold no state, so a
 * day list and a programme list agree when both are given the same `now`. Instants are
 * microseconds since the epoch, and dates are those of the system time zone.
 */
#include "features/channels/application/catchup_rules.h"

#include "features/catchup/domain/catchup_playback.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace kestro::catchup {

namespace {

QDate localDate(Instant instant)
{
    // Whole milliseconds toward the past, so an instant just before midnight stays on its day.
    Instant millis = instant / 1000;
    // Division truncates toward zero, so a negative instant with a remainder needs one step down:
    // -1 gives 0, then -1, while -1000 divides evenly and stays -1.
    if (instant % 1000 < 0)
        --millis;
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::systemTimeZone()).date();
}

} // namespace

QString metadataSettingKey(const QString &profileId)
{
    return QStringLiteral("catchup_metadata:") + profileId;
}

QString programmeId(const QString &profileId, const QString &channelId, Instant start)
{
    Instant millis = start / 1000;
    if (start % 1000 < 0)
        --millis;
    return QStringLiteral("catchup:") + profileId + u':' + channelId + u':' + QString::number(millis);
}

QList<Channel> offeredChannels(const QList<Channel> &channels, const QSet<QString> &hiddenGroups)
{
    QList<Channel> offered;
    for (const Channel &channel : channels) {
        if (channel.supportsCatchup() && !hiddenGroups.contains(channel.groupTitle))
            offered.append(channel);
    }
    return offered;
}

QList<Channel> matchingChannels(const QList<Channel> &channels, const QString &query)
{
    const QString needle = query.toLower();
    if (needle.isEmpty())
        return channels;
    QList<Channel> matches;
    for (const Channel &channel : channels) {
        // The joining space is searched too, so a query of one space matches every channel, and a
        // query can run from the end of the name into the group.
        if ((channel.name + u' ' + channel.groupTitle).toLower().contains(needle))
            matches.append(channel);
    }
    return matches;
}

QList<QDate> archiveDays(Instant now, int days)
{
    const QDate today = localDate(now);
    QList<QDate> list;
    // The bound is inclusive: 7 days give eight dates, and zero or a negative count still gives
    // today.
    for (int i = 0; i <= std::max(0, days); ++i)
        list.append(today.addDays(-i));
    return list;
}

QStringList dayLabels(const AppLocalizations &texts, const QList<QDate> &days)
{
    // A medium date: the month's short name with the day and the year, in the language's order.
    const QString pattern = texts.language() == AppLanguage::en ? QStringLiteral("MMM d, yyyy")
                                                                : QStringLiteral("d MMM yyyy");
    QStringList labels;
    for (const QDate &day : days)
        labels.append(texts.formatDate(day, pattern));
    return labels;
}

QDate chosenDay(Instant now, int dayOffset, int days)
{
    // With 7 days an offset of 10 becomes 7 and -2 becomes 0. The inner max keeps the upper bound
    // from dropping below 0, where std::clamp would be undefined.
    return localDate(now).addDays(-std::clamp(dayOffset, 0, std::max(0, days)));
}

QList<EpgProgram> dayProgrammes(const Channel &channel, const QList<EpgProgram> &programmes, int dayOffset,
                                Instant now)
{
    if (!channel.catchup)
        return {};
    const QDate day = chosenDay(now, dayOffset, channel.catchup->days);
    QList<EpgProgram> listed;
    for (const EpgProgram &programme : programmes) {
        // A programme that runs past midnight is listed under the day it starts, not the day it
        // ends.
        if (localDate(programme.start()) == day && CatchupPlayback::isAvailable(channel, programme, now))
            listed.append(programme);
    }
    return listed;
}

qint64 wholeMinutes(const EpgProgram &programme)
{
    // Part minutes are dropped, so 90 seconds count as 1; an end before the start gives 0.
    return std::max<qint64>(0, (programme.end() - programme.start()) / 60'000'000);
}

} // namespace kestro::catchup
