/*
 * Finds the channels before and after the current one in its group; the filtered group and an
 * id-to-position index are cached and rebuilt when the list or the group title changes.
 */
#include "features/player/application/live_channel_navigation.h"

namespace kestro {

LiveChannelNavigation::Neighbours LiveChannelNavigation::resolve(const QList<Channel> &channels, const Channel &current)
{
    // The held copy shares its data with the caller's list, so a caller that edits its list
    // detaches and the identity test fails, which forces a rebuild.
    const bool sameList = _groupTitle && channels.isSharedWith(_channels) && channels.size() == _channels.size();
    if (!sameList || *_groupTitle != current.groupTitle) {
        _channels = channels;
        _groupTitle = current.groupTitle;
        _group.clear();
        _positions.clear();
        for (const Channel &channel : channels) {
            if (channel.groupTitle == current.groupTitle)
                _group.append(channel);
        }
        // The first channel with an id wins: walk backwards so that earlier positions overwrite later ones.
        for (int i = _group.size() - 1; i >= 0; --i)
            _positions.insert(_group[i].id, i);
    }
    const auto found = _positions.constFind(current.id);
    if (found == _positions.cend())
        return {};
    const int position = *found;
    Neighbours result;
    if (position >= 1)
        result.first = _group[position - 1];
    if (position + 1 < _group.size())
        result.second = _group[position + 1];
    return result;
}

} // namespace kestro
