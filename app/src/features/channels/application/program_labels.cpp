/*
 * Serves programme titles for the visible channels from a map fixed to one instant, and decides
 * when that map must be replaced. Titles are looked up on demand and cached; sync compares its
 * inputs with those of the last call and hands out the same map while they match.
 */
#include "features/channels/application/program_labels.h"

namespace kestro {

ProgramLabels::ProgramLabels(const QList<Channel> &visibleChannels, std::shared_ptr<EpgTimeline> timeline,
                             Instant instant, QString fallback)
    : _timeline(std::move(timeline)), _instant(instant), _fallback(std::move(fallback))
{
    _channels.reserve(visibleChannels.size());
    _keys.reserve(visibleChannels.size());
    for (const Channel &channel : visibleChannels) {
        // A repeated id gets one key, at its first position, while the last channel with that id
        // is the one kept.
        if (!_channels.contains(channel.id))
            _keys.append(channel.id);
        _channels.insert(channel.id, channel);
    }
}

std::optional<QString> ProgramLabels::value(const QString &channelId) const
{
    const auto channel = _channels.constFind(channelId);
    if (channel == _channels.cend())
        return std::nullopt;
    const auto cached = _cache.constFind(channelId);
    if (cached != _cache.cend())
        return cached.value();
    QString label = _fallback;
    if (_timeline) {
        const EpgTimelineEntry entry = _timeline->snapshot(channel.value(), _instant);
        if (entry.current)
            label = entry.current->title();
    }
    // The fallback is cached as well, so a channel without a programme is not searched again.
    _cache.insert(channelId, label);
    return label;
}

// isSharedWith compares storage, not contents, which makes the check cheap. The weak pointer is
// needed beside the address, because a new timeline could be allocated where a deleted one was.
const std::shared_ptr<const ProgramLabels> &ProgramLabelsSync::sync(const QList<Channel> &visibleChannels,
                                                                    const std::shared_ptr<EpgTimeline> &timeline,
                                                                    const Clock &clock, const QString &fallback)
{
    // Another language (another fallback text) makes the labels again too.
    if (_synced && _source.isSharedWith(visibleChannels) && _timelineIdentity == timeline.get() &&
        !_timeline.expired() && _fallback == fallback)
        return _labels;
    _synced = true;
    _fallback = fallback;
    _source = visibleChannels;
    _timeline = timeline;
    _timelineIdentity = timeline.get();
    // Without timeline data the map is empty, so value() gives none instead of the fallback.
    if (visibleChannels.isEmpty() || !timeline || timeline->isEmpty())
        _labels = std::make_shared<const ProgramLabels>();
    else
        _labels = std::make_shared<const ProgramLabels>(visibleChannels, timeline, clock.nowMicros(), fallback);
    return _labels;
}

} // namespace kestro
