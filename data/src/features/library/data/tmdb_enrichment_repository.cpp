/*
 * Gets title details, a person's works and discovery pages through the web service client and
 * converts the JSON replies. Only load remembers anything: it answers from the cached results,
 * else joins a running request with the same key, else starts fetch, which caches the reply and
 * removes its pending entry. personWorks and discover send a request on each call. Failures are
 * not cached and reach the caller as exceptions.
 */
#include "features/library/data/tmdb_enrichment_repository.h"

#include "core/async/shared_task.h"
#include "core/json/json_fields.h"
#include "core/network/web_service_client.h"

#include <QCoro/QCoroFuture>

namespace kestro {

TmdbEnrichmentRepository::TmdbEnrichmentRepository(WebServiceClient &service)
    : _state(std::make_shared<State>(service))
{
}

TmdbEnrichmentRepository::~TmdbEnrichmentRepository() = default;

// A missing id or year leaves its place empty: after the type name comes ":603:The Matrix:1999",
// or "::The Matrix:1999" without an id.
QString TmdbEnrichmentRepository::cacheKey(const MediaItem &item)
{
    return mediaItemTypeName(item.type) + u':' + item.tmdbId.value_or(QString()) + u':' + item.title + u':'
        + item.year.value_or(QString());
}

QCoro::Task<TmdbEnrichment> TmdbEnrichmentRepository::load(MediaItem item)
{
    // The local copy keeps the state alive through the wait even if the repository is destroyed
    // meanwhile; the other coroutines here do the same.
    const std::shared_ptr<State> state = _state;
    const QString key = cacheKey(item);
    if (const TmdbEnrichment *cached = state->results.get(key))
        co_return TmdbEnrichment(*cached);

    QFuture<TmdbEnrichment> future;
    if (const auto running = state->pending.constFind(key); running != state->pending.constEnd()) {
        future = running->future;
    } else {
        const quint64 serial = ++state->nextSerial;
        future = shareTask(fetch(state, key, serial, std::move(item)));
        // A request that failed at once has already finished and is not pending.
        if (!future.isFinished())
            state->pending.insert(key, {serial, future});
    }
    co_return co_await future;
}

QCoro::Task<TmdbEnrichment> TmdbEnrichmentRepository::fetch(std::shared_ptr<State> state, QString key,
                                                            quint64 serial, MediaItem item)
{
    // Needed after success and failure alike: a failed entry left in pending would hand its error
    // to later calls for that key. The serial check spares an entry that belongs to another
    // request.
    auto forget = [&] {
        const auto running = state->pending.constFind(key);
        if (running != state->pending.constEnd() && running->serial == serial)
            state->pending.remove(key);
    };
    try {
        HttpQuery query{{QStringLiteral("type"), mediaItemTypeName(item.type)}, {QStringLiteral("title"), item.title}};
        if (item.year)
            query.append({QStringLiteral("year"), *item.year});
        if (item.tmdbId)
            query.append({QStringLiteral("tmdb_id"), *item.tmdbId});
        const QJsonObject reply = co_await state->service.tmdbEnrichment(query);
        TmdbEnrichment enrichment = TmdbEnrichment::fromJson(reply);
        state->results.put(key, enrichment);
        forget();
        co_return enrichment;
    } catch (...) {
        forget();
        throw;
    }
}

QCoro::Task<QList<TmdbContent>> TmdbEnrichmentRepository::personWorks(qint64 personId)
{
    const std::shared_ptr<State> state = _state;
    const QJsonObject reply = co_await state->service.personWorks(QString::number(personId));
    co_return tmdbContentList(reply.value(QLatin1String("items")), "items");
}

QCoro::Task<TmdbDiscoveryPage> TmdbEnrichmentRepository::discover(MediaItemType type, QString mode, int page,
                                                                  QString language, std::optional<qint64> genre)
{
    const std::shared_ptr<State> state = _state;
    HttpQuery query{{QStringLiteral("type"), mediaItemTypeName(type)},
                    {QStringLiteral("mode"), mode},
                    {QStringLiteral("page"), QString::number(page)},
                    {QStringLiteral("language"), language}};
    // Without a genre the parameter is left out entirely, not sent empty.
    if (genre)
        query.append({QStringLiteral("genre"), QString::number(*genre)});
    const QJsonObject reply = co_await state->service.discovery(query);
    co_return TmdbDiscoveryPage::fromJson(reply);
}

} // namespace kestro
