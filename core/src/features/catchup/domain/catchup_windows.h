#pragma once

#include "features/channels/domain/channel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

#include <cstdint>
#include <optional>

namespace kestro {

// A channel of a guide as the guide writes it: its id and display names.
struct GuideChannelNames {
    QString id;
    QStringList names;
};

// How far back the guide keeps the ended programmes of the channels whose replay is built from the
// guide (every supported catch-up form but the provider's own archive, "xc"): by normalised channel
// id, the channel's archive days (the longest when several channels share an id). Channels without
// a window lose their programmes as soon as these end.
//
// A channel's guide is found as the programme timeline finds it: by its id, or by a display name that
// names one guide channel alone. `matchedTo` turns the windows into those of the guide channels.
class CatchupWindows {
public:
    static constexpr std::int64_t dayMillis = 86400000;

    static CatchupWindows fromChannels(const QList<Channel> &channels);

    void add(const QString &normalizedId, int days);
    // A channel whose guide is looked up by these texts in turn (guideLookupCandidates).
    void add(const std::array<QString, 4> &lookup, int days);
    bool isEmpty() const { return _days.isEmpty(); }

    // The windows by normalised guide channel id: each channel's goes to the guide channel its guide is
    // found under (its own id kept as well).
    CatchupWindows matchedTo(const QList<GuideChannelNames> &guide) const;

    // The earliest start of an ended programme of the channel that the guide keeps at now; none when
    // the channel has no window.
    std::optional<std::int64_t> keptSinceMillis(const QString &normalizedId, std::int64_t nowMillis) const;
    // The earliest start that any window keeps at now (now itself without windows).
    std::int64_t oldestKeptMillis(std::int64_t nowMillis) const;

    bool operator==(const CatchupWindows &other) const { return _days == other._days && _lookups == other._lookups; }

private:
    struct Lookup {
        std::array<QString, 4> keys;
        int days = 0;
        bool operator==(const Lookup &) const = default;
    };

    QHash<QString, int> _days;
    QList<Lookup> _lookups;
    int _longest = 0;
};

} // namespace kestro
