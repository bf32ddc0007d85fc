#pragma once

#include "features/catchup/domain/catchup_windows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestro {

// Which programmes a guide snapshot keeps at one instant, by the guide's channel id as written: those
// that have not ended, and the ended ones of channels with a catch-up window that started inside it.
// Answers for a channel are remembered (a guide lists a channel's programmes together, and the id is
// normalised once). Not shared between threads.
//
// A catch-up channel whose guide is found by display name keeps the ended programmes of that guide
// channel: the guide's channels are told to it (all at once, or one by one while a guide is read).
class GuideRetention {
public:
    GuideRetention(CatchupWindows windows, std::int64_t nowMillis, const QList<GuideChannelNames> &guide = {});

    // One more channel of the guide (only needed while ended programmes are kept).
    void learnChannel(std::string_view id, const std::vector<std::string> &names);

    bool keeps(std::string_view channel, std::int64_t start, std::int64_t end);
    // The earliest start of an ended programme kept for the channel; none: its ended programmes go.
    std::optional<std::int64_t> keptSince(std::string_view channel);

    // Whether any ended programme is kept at all.
    bool keepsEnded() const { return !_windows.isEmpty(); }
    // The earliest start that any channel keeps (now without windows).
    std::int64_t oldestKept() const { return _windows.oldestKeptMillis(_now); }
    std::int64_t now() const { return _now; }

private:
    void match();

    CatchupWindows _windows;  // as given
    CatchupWindows _matched;  // by guide channel
    QList<GuideChannelNames> _guide;
    bool _stale = false;      // channels were learnt since _matched was made
    std::int64_t _now;
    std::string _lastChannel;
    std::optional<std::int64_t> _lastSince;
    bool _hasLast = false;
    std::unordered_map<std::string, std::optional<std::int64_t>> _known;
};

} // namespace kestro
