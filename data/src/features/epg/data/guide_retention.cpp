/*
 * Passes a programme that has not ended at once, and measures an ended one against its channel's
 * earliest kept start. Learning a channel only marks the matching stale; the next look-up redoes
 * it once for all channels learnt since.
 */
#include "features/epg/data/guide_retention.h"

#include "features/channels/domain/channel_id_normalizer.h"

#include <QString>

namespace kestro {

GuideRetention::GuideRetention(CatchupWindows windows, std::int64_t nowMillis, const QList<GuideChannelNames> &guide)
    : _windows(std::move(windows)), _guide(guide), _now(nowMillis)
{
    _matched = _windows.matchedTo(_guide);
}

void GuideRetention::learnChannel(std::string_view id, const std::vector<std::string> &names)
{
    if (_windows.isEmpty())
        return;
    GuideChannelNames channel;
    channel.id = QString::fromUtf8(id.data(), qsizetype(id.size()));
    for (const std::string &name : names)
        channel.names.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    _guide.append(std::move(channel));
    _stale = true;
}

void GuideRetention::match()
{
    _matched = _windows.matchedTo(_guide);
    _stale = false;
    // Answers from the old matching, empty ones included, may no longer hold.
    _known.clear();
    _hasLast = false;
}

std::optional<std::int64_t> GuideRetention::keptSince(std::string_view channel)
{
    if (_windows.isEmpty())
        return std::nullopt;
    if (_stale)
        match();
    // A run of rows for one channel ends here, without building a string for the map look-up.
    if (_hasLast && channel == _lastChannel)
        return _lastSince;
    auto found = _known.find(std::string(channel));
    if (found == _known.end()) {
        const QString id = QString::fromUtf8(channel.data(), qsizetype(channel.size()));
        found = _known.emplace(std::string(channel), _matched.keptSinceMillis(normalizeChannelId(id), _now)).first;
    }
    _lastChannel.assign(channel);
    _lastSince = found->second;
    _hasLast = true;
    return _lastSince;
}

bool GuideRetention::keeps(std::string_view channel, std::int64_t start, std::int64_t end)
{
    if (end > _now)
        return true;
    const std::optional<std::int64_t> since = keptSince(channel);
    // With now 1000 and since 400, a programme from 300 to 500 goes, while one from 400 to 500
    // stays.
    return since && start >= *since;
}

} // namespace kestro
