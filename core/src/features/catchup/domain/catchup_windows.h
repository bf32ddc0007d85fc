#pragma once

#include "features/channels/domain/channel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestro {

// How far back the guide keeps the ended programmes of the channels whose replay is built from the
// guide (every supported catch-up form but the provider's own archive, "xc"): by normalised channel
// id, the channel's archive days (the longest when several channels share an id). Channels without
// a window lose their programmes as soon as these end.
class CatchupWindows {
public:
    static constexpr std::int64_t dayMillis = 86400000;

    static CatchupWindows fromChannels(const QList<Channel> &channels);

    void add(const QString &normalizedId, int days);
    bool isEmpty() const { return _days.isEmpty(); }

    // The earliest start of an ended programme of the channel that the guide keeps at now; none when
    // the channel has no window.
    std::optional<std::int64_t> keptSinceMillis(const QString &normalizedId, std::int64_t nowMillis) const;
    // The earliest start that any window keeps at now (now itself without windows).
    std::int64_t oldestKeptMillis(std::int64_t nowMillis) const;

    bool operator==(const CatchupWindows &other) const { return _days == other._days; }

private:
    QHash<QString, int> _days;
    int _longest = 0;
};

} // namespace kestro
