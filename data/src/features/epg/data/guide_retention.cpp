#include "features/epg/data/guide_retention.h"

#include "features/channels/domain/channel_id_normalizer.h"

#include <QString>

namespace kestro {

GuideRetention::GuideRetention(CatchupWindows windows, std::int64_t nowMillis)
    : _windows(std::move(windows)), _now(nowMillis)
{
}

std::optional<std::int64_t> GuideRetention::keptSince(std::string_view channel)
{
    if (_windows.isEmpty())
        return std::nullopt;
    if (_hasLast && channel == _lastChannel)
        return _lastSince;
    auto found = _known.find(std::string(channel));
    if (found == _known.end()) {
        const QString id = QString::fromUtf8(channel.data(), qsizetype(channel.size()));
        found = _known.emplace(std::string(channel), _windows.keptSinceMillis(normalizeChannelId(id), _now)).first;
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
    return since && start >= *since;
}

} // namespace kestro
