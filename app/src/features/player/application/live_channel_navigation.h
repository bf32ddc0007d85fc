#pragma once

#include "features/channels/domain/channel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kestro {

// Previous and next channel of the current channel's group, for zapping on the player page. Keeps the
// group of the list it saw last, so that zapping through a large list does not filter it every time.
class LiveChannelNavigation {
public:
    using Neighbours = std::pair<std::optional<Channel>, std::optional<Channel>>;

    // (previous, next) within the group, in list order; none at either end (no wrap-around) and when
    // the current channel is not in the group.
    Neighbours resolve(const QList<Channel> &channels, const Channel &current);

private:
    QList<Channel> _channels; // the list seen last, compared by identity
    std::optional<QString> _groupTitle;
    QList<Channel> _group;
    QHash<QString, int> _positions;
};

} // namespace kestro
