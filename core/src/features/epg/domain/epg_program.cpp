#include "features/epg/domain/epg_program.h"

#include "features/channels/domain/channel_id_normalizer.h"

namespace kestro {

namespace {

// Guide readers create the programmes of one channel one after another: remembering the last raw id
// and its key makes all of them share one key text instead of normalising and allocating per row.
QString normalizedShared(const QString &channelId)
{
    thread_local QString lastRaw;
    thread_local QString lastKey;
    thread_local bool primed = false;
    if (!primed || channelId != lastRaw) {
        lastRaw = channelId;
        lastKey = normalizeChannelId(channelId);
        primed = true;
    }
    return lastKey;
}

} // namespace

EpgProgram EpgProgram::create(const QString &channelId, QString title, Instant start, Instant end,
                              std::optional<QString> catchupId, QStringList channelNames,
                              std::optional<QString> startText)
{
    EpgProgram program;
    program._channelId = normalizedShared(channelId);
    program._title = std::move(title);
    program._start = start;
    program._end = end;
    program._channelNames = std::move(channelNames);
    if (catchupId || startText) {
        program._extras = new Extras;
        program._extras->catchupId = std::move(catchupId);
        program._extras->startText = std::move(startText);
    }
    return program;
}

} // namespace kestro
