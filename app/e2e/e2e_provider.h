#pragma once

// A provider of live TV on 127.0.0.1 for the journeys: an M3U playlist whose header names the guide,
// channels with logos served by the same server, an XMLTV guide with programmes around the present
// moment, and a stream that plays (made by ffmpeg when the provider is built).
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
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
    // The stream's path on the provider's server; empty for the clip every channel plays. A path the
    // server does not serve is answered 404: a channel that never plays.
    QString stream{};
};

// The guide's programme titles: the one on air now and the ones before and after it.
QString nowTitle(const E2eChannel &channel);
QString earlierTitle(const E2eChannel &channel);
QString nextTitle(const E2eChannel &channel);

class E2eM3uProvider {
public:
    // The programme on air began ten minutes before the provider was made. With nowStartsAfterGuide,
    // it starts that long after the program first asks for the guide instead: the programme before it
    // is still on air when the program reads the guide, and ends while the program runs (the guide
    // keeps no programme that has ended, so that is how a programme of it becomes replayable).
    explicit E2eM3uProvider(QList<E2eChannel> channels,
                            std::optional<std::chrono::milliseconds> nowStartsAfterGuide = std::nullopt);

    testing::LoopbackServer &server() { return _server; }
    const QList<E2eChannel> &channels() const { return _channels; }
    // The playlist's address, the guide's address, a channel's logo and stream addresses.
    QString playlistUrl() const;
    QString guideUrl() const;
    QString logoPath(const E2eChannel &channel) const;
    QString streamPath(const E2eChannel &channel) const;
    // The programmes' instants (UTC ms): earlier runs [earlierStart, nowStart), now [nowStart, nextStart).
    // With nowStartsAfterGuide they are known once the guide was asked for.
    std::int64_t earlierStart() const { return nowStart() - 3'600'000; }
    std::int64_t nowStart() const { return _nowStart.load(); }
    std::int64_t nextStart() const { return nowStart() + 3'600'000; }

private:
    QByteArray playlist() const;
    QByteArray guide() const;

    QList<E2eChannel> _channels;
    // Before the server: its threads read them until it is gone.
    std::optional<std::chrono::milliseconds> _nowStartsAfterGuide;
    std::atomic<std::int64_t> _nowStart{0};
    std::once_flag _guideAsked;
    testing::TempDir _files;
    testing::LoopbackServer _server;
};

} // namespace kestro::e2e
