#pragma once

#include "features/player/domain/episode_segments.h"
#include "ports/clock.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kestro {

class HttpClient;

// Where the intro and the credits of a series episode lie, from the outside segment service. Every
// problem gives the empty segments, never an error, so playback never depends on the service.
// Answers (empty ones included) are kept for six hours, at most 64 of them; concurrent requests for
// one episode share one request. Used on the interface thread.
class EpisodeSegmentsRepository {
public:
    static constexpr qsizetype maxCachedResults = 64;
    static constexpr std::chrono::hours freshFor{6};

    // serviceUrl: scheme and host of the segment service, in front of "/v3/media".
    explicit EpisodeSegmentsRepository(QString serviceUrl, const Clock &clock = SystemClock::instance());
    ~EpisodeSegmentsRepository();
    EpisodeSegmentsRepository(const EpisodeSegmentsRepository &) = delete;
    EpisodeSegmentsRepository &operator=(const EpisodeSegmentsRepository &) = delete;

    // The one instance of the process, on the build's segment service address.
    static EpisodeSegmentsRepository &shared();

    QCoro::Task<EpisodeSegments> load(std::optional<QString> tmdbId, std::optional<int> season,
                                      std::optional<int> episode, std::chrono::microseconds duration);

    // The intro and credits of a reply; credits without an end run to the end of the episode.
    static EpisodeSegments parse(const QJsonObject &json, std::chrono::microseconds duration);

private:
    struct State;
    static QCoro::Task<EpisodeSegments> fetch(std::shared_ptr<State> state, QString key, quint64 serial,
                                              qint64 tmdbId, int season, int episode,
                                              std::chrono::microseconds duration);
    static QCoro::Task<EpisodeSegments> request(std::shared_ptr<State> state, qint64 tmdbId, int season, int episode,
                                                std::chrono::microseconds duration);

    // Shared with running requests, which outlive a repository destroyed while they run.
    std::shared_ptr<State> _state;
};

} // namespace kestro
