#include "features/catchup/domain/catchup_windows.h"

#include <algorithm>

namespace kestro {

CatchupWindows CatchupWindows::fromChannels(const QList<Channel> &channels)
{
    CatchupWindows windows;
    for (const Channel &channel : channels) {
        // The provider's own archive lists an Xtream channel's past programmes.
        if (channel.supportsCatchup() && channel.catchup->mode != QLatin1String("xc"))
            windows.add(channel.normalizedId, channel.catchup->days);
    }
    return windows;
}

void CatchupWindows::add(const QString &normalizedId, int days)
{
    if (days <= 0)
        return;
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
