#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"

#include <QList>
#include <QString>

namespace kestro {

// Turns M3U/M3U8 playlist text into channels and, by a keyword classification, movies and series.
// Stateless and free of I/O: made fresh for each background job. Lines it does not understand are
// skipped; it never fails on content.
class M3uParser {
public:
    // Every entry as a channel, in playlist order (movies and series are channels too).
    QList<Channel> parse(const QString &text) const;
    // The entries classified as `type`, in playlist order.
    QList<MediaItem> parseMedia(const QString &text, MediaItemType type) const;

    // What an entry is besides a channel.
    enum class Kind { channelOnly, movie, series };
    static Kind classify(const QString &name, const QString &group, const QString &address);
};

} // namespace kestro
