/*
 * Works out how long ended programmes must be kept so that replays can still be built from the
 * guide. Each channel's archive days are stored under its own key, and its lookup texts are
 * remembered beside them. Once a guide's channels are known, matchedTo resolves those texts and
 * adds windows under the guide's ids. The cut-off queries then subtract the stored days from the
 * time they are given.
 */
#include "features/catchup/domain/catchup_windows.h"

#include "features/channels/domain/channel_id_normalizer.h"
#include "features/epg/domain/epg_timeline.h"

#include <algorithm>

namespace kestro {

CatchupWindows CatchupWindows::fromChannels(const QList<Channel> &channels)
{
    CatchupWindows windows;
    for (const Channel &channel : channels) {
        // The provider's own archive lists an Xtream channel's past programmes.
        if (channel.supportsCatchup() && channel.catchup->mode != QLatin1String("xc"))
            windows.add(guideLookupCandidates(channel), channel.catchup->days);
    }
    return windows;
}

void CatchupWindows::add(const std::array<QString, 4> &lookup, int days)
{
    if (days <= 0)
        return;
    add(lookup[0], days);
    _lookups.append({lookup, days});
}

CatchupWindows CatchupWindows::matchedTo(const QList<GuideChannelNames> &guide) const
{
    if (_lookups.isEmpty() || guide.isEmpty())
        return *this;
    // The guide's keys: its channel ids, and the display names that name one guide channel and no id.
    QHash<QString, QString> keys;
    QHash<QString, QString> names; // an empty value: the name of several channels
    for (const GuideChannelNames &channel : guide) {
        const QString id = normalizeChannelId(channel.id);
        if (!id.isEmpty())
            keys.insert(id, id);
    }
    // A second pass, because a display name gives way to an id anywhere in the guide, even one
    // listed later.
    for (const GuideChannelNames &channel : guide) {
        const QString id = normalizeChannelId(channel.id);
        for (const QString &name : channel.names) {
            const QString alias = normalizeChannelId(name);
            if (alias.isEmpty() || keys.contains(alias))
                continue;
            // A name repeated by the same channel changes nothing; a different id blanks the
            // entry, and it stays blank.
            const auto found = names.constFind(alias);
            if (found == names.constEnd())
                names.insert(alias, id);
            else if (found.value() != id)
                names[alias] = QString();
        }
    }
    CatchupWindows matched = *this;
    for (const Lookup &lookup : _lookups) {
        for (const QString &key : lookup.keys) {
            if (key.isEmpty())
                continue;
            // Keys are tried in order and the first hit ends the search. A name shared by several
            // channels yields an empty target, so the next key gets its turn.
            QString target = keys.value(key);
            if (target.isEmpty())
                target = names.value(key);
            if (!target.isEmpty()) {
                matched.add(target, lookup.days);
                break;
            }
        }
    }
    return matched;
}

void CatchupWindows::add(const QString &normalizedId, int days)
{
    if (days <= 0)
        return;
    // A new entry starts at 0, so the larger value wins in either order: 3 then 7 keeps 7, as does
    // 7 then 3.
    int &kept = _days[normalizedId];
    kept = std::max(kept, days);
    _longest = std::max(_longest, days);
}

std::optional<std::int64_t> CatchupWindows::keptSinceMillis(const QString &normalizedId, std::int64_t nowMillis) const
{
    const auto found = _days.constFind(normalizedId);
    if (found == _days.constEnd())
        return std::nullopt;
    return nowMillis - std::int64_t(found.value()) * dayMillis;
}

std::int64_t CatchupWindows::oldestKeptMillis(std::int64_t nowMillis) const
{
    return nowMillis - std::int64_t(_longest) * dayMillis;
}

} // namespace kestro
