#pragma once

// A provider of live TV on 127.0.0.1 for the journeys: an M3U playlist whose header names the guide,
// channels with logos served by the same server, an XMLTV guide with programmes around the present
// moment, and a stream that plays (made by ffmpeg when the provider is built).
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kestro::e2e {

struct E2eChannel {
    QString id;    // tvg-id, also the guide's channel id
    QString name;
    QString group;
    // Catch-up attributes of the playlist line (e.g. catchup="default" catchup-days="3"
    // catchup-source="{server}/archive/stream.ts?utc={utc}"), "{server}" standing for the provider's
    // own address; empty for none.
    QString catchupAttributes{};
};

// The guide's programme titles: the one on air now and the ones before and after it, and the hour
// that began hoursAgo (2 to 30) hours before the one on air.
QString nowTitle(const E2eChannel &channel);
QString earlierTitle(const E2eChannel &channel);
QString nextTitle(const E2eChannel &channel);
QString pastTitle(const E2eChannel &channel, int hoursAgo);

class E2eM3uProvider {
public:
    // The programme on air began ten minutes before the provider was made; the guide also lists the
    // 30 hours before it, an hour a programme.
    explicit E2eM3uProvider(QList<E2eChannel> channels);

    testing::LoopbackServer &server() { return _server; }
    const QList<E2eChannel> &channels() const { return _channels; }
    // The playlist's address, the guide's address, a channel's logo and stream addresses.
    QString playlistUrl() const;
    QString guideUrl() const;
    QString logoPath(const E2eChannel &channel) const;
    QString streamPath(const E2eChannel &channel) const;
    // The programmes' instants (UTC ms): earlier runs [earlierStart, nowStart), now [nowStart, nextStart).
    std::int64_t earlierStart() const { return nowStart() - 3'600'000; }
    std::int64_t pastStart(int hoursAgo) const { return nowStart() - hoursAgo * 3'600'000LL; }
    std::int64_t nowStart() const { return _nowStart; }
    std::int64_t nextStart() const { return nowStart() + 3'600'000; }

private:
    QByteArray playlist() const;
    QByteArray guide() const;

    QList<E2eChannel> _channels;
    std::int64_t _nowStart = 0;
    testing::TempDir _files;
    testing::LoopbackServer _server;
};

} // namespace kestro::e2e
