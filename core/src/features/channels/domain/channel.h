#pragma once

#include "core/shared_optional.h"
#include "features/catchup/domain/catchup_config.h"

#include <QString>

#include <optional>

namespace kestro {

// A live TV channel of a playlist. Channels have no value equality: code that compares channels
// compares their ids (within one playlist).
struct Channel {
    // Identity within the playlist (Xtream stream id, or the stable id the M3U parser derives).
    QString id;
    // The provider's own guide channel id as given; the channel name when the source has none.
    QString originalId;
    // normalizeChannelId(originalId), computed by whoever builds the channel; first guide lookup key.
    QString normalizedId;
    QString name;
    // Live stream address, already in the live stream format chosen when the catalog was loaded.
    QString streamUrl;
    QString groupTitle;
    std::optional<QString> logoUrl;
    // Provider position (Xtream "num", 1-based M3U position); absent when none or unreadable.
    std::optional<int> sortOrder;
    // Shared between channels whose settings are the same (a playlist's channels mostly are).
    SharedOptional<CatchupConfig> catchup;

    Channel() = default;
    Channel(QString id, QString originalId, QString normalizedId, QString name, QString streamUrl,
            QString groupTitle, std::optional<QString> logoUrl, std::optional<int> sortOrder,
            SharedOptional<CatchupConfig> catchup)
        : id(std::move(id)), originalId(std::move(originalId)), normalizedId(std::move(normalizedId)),
          name(std::move(name)), streamUrl(std::move(streamUrl)), groupTitle(std::move(groupTitle)),
          logoUrl(std::move(logoUrl)), sortOrder(sortOrder), catchup(std::move(catchup)) {}

    // A catch-up configuration is present and supported.
    bool supportsCatchup() const { return catchup.has_value() && catchup->isSupported(); }

    // The short text shown in place of a missing logo: "TV" for a blank name, the first two
    // characters of a single word, else the first characters of the first and last words; upper-cased.
    QString titleMonogram() const;
};

} // namespace kestro
