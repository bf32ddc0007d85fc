/*
 * Looks up intro and credits positions over HTTP and gives empty segments when an answer is
 * missing or does not fit. load checks its arguments, then tries the stored results, then a
 * request already running for the same key, and only then starts fetch, which awaits request,
 * stores the outcome and clears the pending entry. request sends the query, checks the reply and
 * hands it to parse. The three share one State, which each running coroutine keeps alive; it has
 * no locking, so calls must stay on one thread.
 */
#include "features/library/data/episode_segments_repository.h"

#include "core/async/shared_task.h"
#include "core/network/http_client.h"
#include "kestro/build_config.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

#include <cmath>

namespace kestro {

// Info is the lowest level enabled by default, so the debug messages about failed lookups appear
// only when Qt's logging rules turn them on.
Q_LOGGING_CATEGORY(lcSegments, "kestro.segments", QtInfoMsg)

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct EpisodeSegmentsRepository::State {
    State(QString serviceUrl, const Clock &clock)
        // An answer is the intro and credits of one episode, well under a kilobyte.
        : client(HttpClientConfig{.baseUrl = std::move(serviceUrl),
                                  .connectTimeout = std::chrono::seconds(4),
                                  .receiveTimeout = std::chrono::seconds(5),
                                  .maxBodyBytes = qint64(1) << 20}),
          clock(clock)
    {
    }

    struct Stored {
        QString key;
        Instant storedAt = 0;
        EpisodeSegments segments;
    };
    struct Pending {
        quint64 serial = 0;
        QFuture<EpisodeSegments> future;
    };

    HttpClient client;
    // Held by reference, so the clock must outlive the State and with it each running request.
    const Clock &clock;
    QList<Stored> results; // oldest stored first
    QHash<QString, Pending> pending;
    quint64 nextSerial = 0;

    // Expired entries are returned too, so the caller checks the age. The pointer holds only until
    // the next store call changes the list.
    const Stored *find(const QString &key) const
    {
        for (const Stored &entry : results) {
            if (entry.key == key)
                return &entry;
        }
        return nullptr;
    }

    // Removing the old entry first keeps keys unique and moves a renewed one to the end, which
    // keeps the list oldest first. With 64 entries a new key makes 65, and the first is dropped.
    void store(const QString &key, const EpisodeSegments &segments)
    {
        results.removeIf([&](const Stored &entry) { return entry.key == key; });
        results.append({key, clock.nowMicros(), segments});
        while (results.size() > maxCachedResults)
            results.removeFirst();
    }
};

namespace {

// The reply's JSON object, whatever content type it was labelled with; none when it is not one.
std::optional<QJsonObject> replyObject(const HttpResponse &response)
{
    if (response.kind == HttpBodyKind::Json)
        return response.json.isObject() ? std::optional(response.json.toObject()) : std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The TMDB id as a positive whole number, or none.
std::optional<qint64> positiveId(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    // "42" with spaces around it gives 42; "0", "-7", "42a" and a number too large for 64 bits
    // give none.
    const qint64 id = text->trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

// A missing field or a number sent as a string does not match; for an expected 5, 5.0 matches and
// 5.5 does not.
bool numberEquals(const QJsonValue &value, qint64 expected)
{
    return value.isDouble() && value.toDouble() == static_cast<double>(expected);
}

// openEnd tells which bound may be missing. Without it a missing start becomes 0, so an end of
// 90000 alone gives 0 to 90000. With it a missing end becomes the duration, so a start of 2500000
// in an episode of 2600000 ms gives 2500000 to 2600000. Unusable elements are skipped and the
// others kept.
QList<EpisodeSegment> segmentsOf(const QJsonValue &value, double durationMs, bool openEnd)
{
    QList<EpisodeSegment> segments;
    if (!value.isArray())
        return segments;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QJsonValue startValue = object.value(QLatin1String("start_ms"));
        const QJsonValue endValue = object.value(QLatin1String("end_ms"));
        const bool hasStart = !startValue.isUndefined() && !startValue.isNull();
        const bool hasEnd = !endValue.isUndefined() && !endValue.isNull();
        if (openEnd && !hasStart)
            continue;
        QJsonValue start = hasStart ? startValue : QJsonValue(0);
        // Without openEnd a missing end stays a null value, which the number check below rejects.
        QJsonValue end = hasEnd ? endValue : (openEnd ? QJsonValue(durationMs) : QJsonValue());
        if (!start.isDouble() || !end.isDouble())
            continue;
        const double startMs = start.toDouble();
        const double endMs = end.toDouble();
        // A segment reaching past the episode is dropped, not shortened. These bounds also make
        // the conversion to whole milliseconds below fit its type whenever the duration does.
        if (!std::isfinite(startMs) || !std::isfinite(endMs) || startMs < 0 || endMs <= startMs || endMs > durationMs)
            continue;
        segments.append({milliseconds(static_cast<qint64>(std::trunc(startMs))),
                         milliseconds(static_cast<qint64>(std::trunc(endMs)))});
    }
    return segments;
}

} // namespace

EpisodeSegmentsRepository::EpisodeSegmentsRepository(QString serviceUrl, const Clock &clock)
    : _state(std::make_shared<State>(std::move(serviceUrl), clock))
{
}

EpisodeSegmentsRepository::~EpisodeSegmentsRepository() = default;

EpisodeSegmentsRepository &EpisodeSegmentsRepository::shared()
{
    // Never destroyed: its network manager must not outlive the application object at exit.
    static auto *const instance = new EpisodeSegmentsRepository(QStringLiteral(KESTRO_SEGMENT_SERVICE_URL));
    return *instance;
}

EpisodeSegments EpisodeSegmentsRepository::parse(const QJsonObject &json, microseconds duration)
{
    // Kept as a fraction so that the bound is not rounded down: 1500500 microseconds are 1500.5
    // ms, and an end at 1500.2 still fits.
    const double durationMs = static_cast<double>(duration.count()) / 1000.0;
    return EpisodeSegments{segmentsOf(json.value(QLatin1String("intro")), durationMs, false),
                           segmentsOf(json.value(QLatin1String("credits")), durationMs, true)};
}

QCoro::Task<EpisodeSegments> EpisodeSegmentsRepository::load(std::optional<QString> tmdbId, std::optional<int> season,
                                                             std::optional<int> episode, microseconds duration)
{
    const std::optional<qint64> id = positiveId(tmdbId);
    // Season 0 is accepted, while episodes count from 1. Anything else unusable ends here without
    // a request or a stored result.
    if (!id || !season || *season < 0 || !episode || *episode <= 0 || duration <= microseconds::zero())
        co_return EpisodeSegments();

    const std::shared_ptr<State> state = _state;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    // Id 42, season 2, episode 5 and 1500.9 seconds give "42:2:5:1500"; durations within the same
    // whole second share a result.
    const QString key = QStringLiteral("%1:%2:%3:%4").arg(*id).arg(*season).arg(*episode).arg(seconds);

    if (const State::Stored *stored = state->find(key)) {
        const microseconds age(state->clock.nowMicros() - stored->storedAt);
        if (age < freshFor)
            co_return EpisodeSegments(stored->segments);
    }

    QFuture<EpisodeSegments> future;
    if (const auto running = state->pending.constFind(key); running != state->pending.constEnd()) {
        future = running->future;
    } else {
        const quint64 serial = ++state->nextSerial;
        future = shareTask(fetch(state, key, serial, *id, *season, *episode, duration));
        // A fetch that ended without suspending has already done its clean-up, so an entry added
        // now would stay in pending for good.
        if (!future.isFinished())
            state->pending.insert(key, {serial, future});
    }
    co_return co_await future;
}

QCoro::Task<EpisodeSegments> EpisodeSegmentsRepository::fetch(std::shared_ptr<State> state, QString key,
                                                              quint64 serial, qint64 tmdbId, int season, int episode,
                                                              microseconds duration)
{
    EpisodeSegments segments = co_await request(state, tmdbId, season, episode, duration);
    // Storing and clearing happen without a suspension between them, so a later load finds either
    // the running request or its result. No failure path is needed for the lookup itself, because
    // request turns exceptions into empty segments.
    state->store(key, segments);
    const auto running = state->pending.constFind(key);
    if (running != state->pending.constEnd() && running->serial == serial)
        state->pending.remove(key);
    co_return segments;
}

QCoro::Task<EpisodeSegments> EpisodeSegmentsRepository::request(std::shared_ptr<State> state, qint64 tmdbId,
                                                                int season, int episode, microseconds duration)
{
    try {
        const qint64 durationMs = std::chrono::duration_cast<milliseconds>(duration).count();
        const HttpQuery query{{QStringLiteral("tmdb_id"), QString::number(tmdbId)},
                              {QStringLiteral("season"), QString::number(season)},
                              {QStringLiteral("episode"), QString::number(episode)},
                              {QStringLiteral("duration_ms"), QString::number(durationMs)}};
        const QString path = QStringLiteral("/v3/media");
        // Every argument given: GCC 12 mishandles default-argument temporaries inside co_await.
        const HttpRequestOptions options;
        const HttpResponse response = co_await state->client.get(path, query, options);
        const std::optional<QJsonObject> reply = replyObject(response);
        if (!reply)
            co_return EpisodeSegments();
        // The service must answer for exactly the episode asked for.
        if (!numberEquals(reply->value(QLatin1String("tmdb_id")), tmdbId)
            || reply->value(QLatin1String("type")) != QJsonValue(QStringLiteral("tv"))
            || !numberEquals(reply->value(QLatin1String("season")), season)
            || !numberEquals(reply->value(QLatin1String("episode")), episode))
            co_return EpisodeSegments();
        co_return parse(*reply, duration);
    } catch (const std::exception &error) {
        qCDebug(lcSegments) << "segment lookup failed:" << error.what();
    } catch (...) {
        qCDebug(lcSegments) << "segment lookup failed";
    }
    co_return EpisodeSegments();
}

} // namespace kestro
