/*
 * Stands in for a media player in controller tests. Each operation is written down as a short text
 * and finishes without real work, so tests can compare what was asked and in which order. Nothing
 * is reported on its own: tests call the report methods, made public here, to act as the player.
 * An open can also be made to fail once or to wait until it is released.
 */
#pragma once

#include "features/player/application/playback_engine.h"
#include "ports/errors.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kestro::testing {

// An engine that records what the controller asks of it and reports what the test tells it to.
class FakePlaybackEngine final : public PlaybackEngine {
public:
    struct Open {
        QString url;
        PlaybackHeaders headers;
    };

    // Includes opens that fail or are still held, since the entry is made before either is
    // decided.
    QList<Open> opens;
    QStringList calls; // every operation in call order, e.g. "seek 12.5", "rate 1.5", "stop"
    // When set, the next open fails with this text (once).
    std::optional<QString> failNextOpen;
    // When true, opens wait until releaseOpens() is called.
    bool holdOpens = false;
    bool disposed = false;

    QCoro::Task<void> open(QString url, PlaybackHeaders headers) override
    {
        opens.append({url, headers});
        resetReports();
        calls.append(QStringLiteral("open ") + url);
        // Claimed before the wait below, so the failure stays with this open even if another one
        // starts while it is held.
        std::optional<QString> failure = std::exchange(failNextOpen, std::nullopt);
        if (holdOpens) {
            // Copies of a QFutureInterface share one state, so finishing the copy kept in _gates
            // completes the future awaited here.
            QFutureInterface<void> gate;
            gate.reportStarted();
            _gates.append(gate);
            co_await gate.future();
        }
        if (failure)
            throw KestroError(*failure);
    }
    void releaseOpens()
    {
        // The list is emptied before the gates are finished, so a gate added from then on waits
        // for the next release.
        auto gates = std::exchange(_gates, {});
        for (auto &gate : gates)
            gate.reportFinished();
    }
    QCoro::Task<void> stop() override { return record(QStringLiteral("stop")); }
    QCoro::Task<void> play() override { return record(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return record(QStringLiteral("pause")); }
    QCoro::Task<void> seek(std::chrono::microseconds position) override
    {
        // Always four decimals: 12,500,000 microseconds are recorded as "seek 12.5000".
        return record(QStringLiteral("seek ") + QString::number(position.count() / 1e6, 'f', 4));
    }
    // The default number format drops trailing zeros, so 50.0 is recorded as "volume 50". The same
    // holds for setRate.
    QCoro::Task<void> setVolume(double volume) override { return record(QStringLiteral("volume ") + QString::number(volume)); }
    QCoro::Task<void> setRate(double rate) override { return record(QStringLiteral("rate ") + QString::number(rate)); }
    QCoro::Task<void> setAudioTrack(QString id) override { return record(QStringLiteral("aid ") + id); }
    QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack track) override
    {
        return record(QStringLiteral("sub ") + track.id);
    }
    QCoro::Task<void> setSubtitleDelay(QString seconds) override { return record(QStringLiteral("sub-delay ") + seconds); }
    VideoFrameSource *videoOutput() const override { return nullptr; }
    // Hands back a future that is already finished, so nobody waits for the disposal.
    QFuture<void> dispose() override
    {
        disposed = true;
        QFutureInterface<void> done;
        done.reportStarted();
        done.reportFinished();
        return done.future();
    }

    // Calls that start with a prefix.
    QStringList callsStartingWith(const QString &prefix) const
    {
        // The space matters in a prefix: "sub " finds subtitle tracks only, while "sub" finds
        // "sub-delay" entries too.
        QStringList out;
        for (const auto &call : calls)
            if (call.startsWith(prefix))
                out.append(call);
        return out;
    }

    using PlaybackEngine::reportBuffering;
    using PlaybackEngine::reportCompleted;
    using PlaybackEngine::reportCurrentTracks;
    using PlaybackEngine::reportDisplaySize;
    using PlaybackEngine::reportDuration;
    using PlaybackEngine::reportError;
    using PlaybackEngine::reportPlaying;
    using PlaybackEngine::reportPosition;
    using PlaybackEngine::reportTracks;
    using PlaybackEngine::reportVideoSize;
    using PlaybackEngine::reportVolume;
    using PlaybackEngine::pseudoAudioTracks;
    using PlaybackEngine::pseudoSubtitleTracks;

private:
    // A QCoro task starts running when it is called, so the entry is in the list by the time the
    // operation returns, awaited or not.
    QCoro::Task<void> record(QString call)
    {
        calls.append(std::move(call));
        co_return;
    }

    QList<QFutureInterface<void>> _gates;
};

} // namespace kestro::testing
