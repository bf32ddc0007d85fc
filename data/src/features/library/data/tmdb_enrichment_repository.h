#pragma once

#include "features/epg/domain/lru_cache.h"
#include "features/library/domain/media_item.h"
#include "features/library/domain/tmdb_content.h"
#include "features/library/domain/tmdb_discovery_page.h"
#include "features/library/domain/tmdb_enrichment.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kestro {

class WebServiceClient;

// TMDB data through the maker's web service: the enrichment of a catalog title, a person's works and
// discovery pages. Enrichments are cached (the most recently used ones) and concurrent requests for
// one title share one request. Used on the interface thread.
class TmdbEnrichmentRepository {
public:
    static constexpr qsizetype maxCachedResults = 48;

    // The maker's service; it must outlive this.
    explicit TmdbEnrichmentRepository(WebServiceClient &service);
    ~TmdbEnrichmentRepository();
    TmdbEnrichmentRepository(const TmdbEnrichmentRepository &) = delete;
    TmdbEnrichmentRepository &operator=(const TmdbEnrichmentRepository &) = delete;

    // Fails with the HTTP client's error, or a FormatError for a reply of the wrong shape; a failure
    // is not cached, so the next call asks again.
    QCoro::Task<TmdbEnrichment> load(MediaItem item);
    QCoro::Task<QList<TmdbContent>> personWorks(qint64 personId);
    QCoro::Task<TmdbDiscoveryPage> discover(MediaItemType type, QString mode, int page, QString language,
                                            std::optional<qint64> genre = std::nullopt);

    // "type:tmdbId:title:year", absent parts empty.
    static QString cacheKey(const MediaItem &item);

private:
    struct State {
        explicit State(WebServiceClient &service) : service(service), results(maxCachedResults) {}
        WebServiceClient &service;
        LruCache<QString, TmdbEnrichment> results;
        struct Pending {
            quint64 serial = 0;
            QFuture<TmdbEnrichment> future;
        };
        QHash<QString, Pending> pending;
        quint64 nextSerial = 0;
    };
    static QCoro::Task<TmdbEnrichment> fetch(std::shared_ptr<State> state, QString key, quint64 serial,
                                             MediaItem item);

    // Shared with running requests, which outlive a repository destroyed while they run.
    std::shared_ptr<State> _state;
};

} // namespace kestro
