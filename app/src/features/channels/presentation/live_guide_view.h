#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/player/application/playback_source.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestro {

// What the guide mode of the Live TV tab shows: the channels of the selected category over the
// programme timeline, with the favourites marked.
struct LiveGuideInputs {
    QList<Channel> channels;
    std::shared_ptr<EpgTimeline> timeline;
    QSet<QString> favoriteIds;
    PlaybackHeaders headers;
    // Opening a channel from the guide plays it in the fullscreen player.
    std::function<void(const Channel &)> onOpen;
    std::function<void(const Channel &)> onToggleFavorite;
};

// The view of the guide mode: the programme grid.
class LiveGuideView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setInputs(const LiveGuideInputs &inputs) = 0;
};

} // namespace kestro
