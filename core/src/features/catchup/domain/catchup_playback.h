#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"
#include "ports/clock.h"

#include <QString>

#include <optional>

namespace kestro {

// Whether a past programme of a channel can be replayed, and the stream address that replays it.
class CatchupPlayback {
public:
    // The channel supports catch-up, the programme has a positive length, has ended by `now`, and
    // started no earlier than `now` minus the channel's archive days.
    static bool isAvailable(const Channel &channel, const EpgProgram &programme, Instant now);

    // The catch-up address at the clock's current time; none when the programme is not available,
    // an "xc" address has no live path of user name, password and stream file, or a filled template
    // still holds a brace or is not an http(s) address with a host.
    static std::optional<QString> url(const Channel &channel, const EpgProgram &programme,
                                      const Clock &clock = SystemClock::instance());
};

} // namespace kestro
