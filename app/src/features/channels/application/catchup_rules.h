#pragma once

// What the catch-up page lists, as plain rules: the channels it offers and finds, the archive days of
// a channel, the replayable programmes of a day and the play id of a programme.

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
#include "ports/clock.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kestro {

class AppLocalizations;

namespace catchup {

// Below this height the page shows one pane at a time beside the player.
inline constexpr double kCompactHeight = 460;
// The app setting that marks a playlist's stored channels as carrying their catch-up data.
QString metadataSettingKey(const QString &profileId);

// "catchup:" + playlist id + ":" + channel id + ":" + the start in whole milliseconds since the epoch.
QString programmeId(const QString &profileId, const QString &channelId, Instant start);

// The channels with a supported archive whose group is not hidden, in stored order.
QList<Channel> offeredChannels(const QList<Channel> &channels, const QSet<QString> &hiddenGroups);

// The channels whose lower-case "name group" contains the lower-case query as typed (not trimmed; the
// empty text matches every channel), in order.
QList<Channel> matchingChannels(const QList<Channel> &channels, const QString &query);

// The archive days of a channel: today's local date and the `days` dates before it, newest first.
QList<QDate> archiveDays(Instant now, int days);
// The days as the day selector lists them: medium dates of the language.
QStringList dayLabels(const AppLocalizations &texts, const QList<QDate> &days);
// The chosen day: today minus the offset kept within 0..days.
QDate chosenDay(Instant now, int dayOffset, int days);

// The programmes of the chosen day that can be replayed now: their local start falls on that day and
// the archive accepts them at `now` (ended, inside the channel's window). Order kept (newest first).
QList<EpgProgram> dayProgrammes(const Channel &channel, const QList<EpgProgram> &programmes, int dayOffset,
                                Instant now);

// Whole minutes from a programme's start to its end.
qint64 wholeMinutes(const EpgProgram &programme);

} // namespace catchup
} // namespace kestro
