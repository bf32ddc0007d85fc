#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_timeline.h"
#include "ports/clock.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kestro {

// The now-playing line of each visible channel, made lazily for one instant: a label is worked out the
// first time a card asks for it (the timeline's binary search) and then kept. The labels stay those of
// that instant until the catalog or the timeline changes and a new map is made; passing time alone does
// not refresh them. Read-only for its users; used on the interface thread only (the timeline's caches).
class ProgramLabels {
public:
    ProgramLabels() = default;
    ProgramLabels(const QList<Channel> &visibleChannels, std::shared_ptr<EpgTimeline> timeline, Instant instant,
                  QString fallback);

    // None for an id that is not a visible channel; else the current programme's title at the map's
    // instant, or the fallback text when there is none.
    std::optional<QString> value(const QString &channelId) const;
    bool isEmpty() const { return _channels.isEmpty(); }
    qsizetype size() const { return _channels.size(); }
    // The channel ids, in catalog order.
    const QStringList &keys() const { return _keys; }
    // Labels worked out so far.
    qsizetype cachedCount() const { return _cache.size(); }
    Instant instant() const { return _instant; }

private:
    QHash<QString, Channel> _channels;
    QStringList _keys;
    std::shared_ptr<EpgTimeline> _timeline;
    Instant _instant = 0;
    QString _fallback;
    mutable QHash<QString, QString> _cache;
};

// The labels of a screen, made again only when the visible list or the timeline object changes.
class ProgramLabelsSync {
public:
    // Returns the labels for the list and timeline; `fallback` is the localised "No current EPG data".
    const std::shared_ptr<const ProgramLabels> &sync(const QList<Channel> &visibleChannels,
                                                     const std::shared_ptr<EpgTimeline> &timeline,
                                                     const Clock &clock, const QString &fallback);
    const std::shared_ptr<const ProgramLabels> &labels() const { return _labels; }

private:
    bool _synced = false;
    QList<Channel> _source;
    std::weak_ptr<EpgTimeline> _timeline;
    const EpgTimeline *_timelineIdentity = nullptr;
    QString _fallback; // the text of a channel without a programme, in the language it was made in
    std::shared_ptr<const ProgramLabels> _labels = std::make_shared<const ProgramLabels>();
};

} // namespace kestro
