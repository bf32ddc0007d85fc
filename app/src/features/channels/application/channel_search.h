#pragma once

#include "features/channels/application/live_catalog.h"
#include "ports/timer_scheduler.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// The Live TV tab's channel search as the user types. Documents of a catalog are built once per list
// object in a background job that every search over that list waits for; each query is debounced
// (280 ms while typing, none for a category change, a catalog change or a clear) and filtered in a
// background job of its own; a request overtaken by a newer one publishes nothing.
//
// Typing applies the query at once: the views keep showing the previous results (the whole catalog
// before the first search) while `searching()` is set, until the newest request's results arrive.
class ChannelSearch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{280};

    // What a catalog's documents job makes once: the documents, in the list's order. The filter gives
    // the positions of its matches in them, so that results are picked out of the list without a pass
    // over the catalog on the interface thread.
    struct Catalog {
        ChannelSearchDocuments documents;
    };
    static Catalog buildCatalog(const QList<Channel> &channels);

    using DocumentsJob = std::function<QFuture<Catalog>(QList<Channel>)>;
    using FilterJob = std::function<QFuture<QList<qsizetype>>(ChannelFilterRequest)>;

    // `selectedGroup` is read when a request is made: the results depend on the category.
    ChannelSearch(TimerScheduler &timers, std::function<QString()> selectedGroup, QObject *parent = nullptr);
    ~ChannelSearch() override;

    // Tests replace the background jobs (a filter that finishes when the test says so).
    void setDocumentsJob(DocumentsJob job) { _documentsJob = std::move(job); }
    void setFilterJob(FilterJob job) { _filterJob = std::move(job); }

    // The search box's text changed.
    void textChanged(const QString &text);
    // The clear action of the box and of the "Clear search" buttons.
    void clear();
    // The selected category changed: searches again at once while a query is there.
    void categoryChanged(const QList<Channel> &visibleChannels);
    // Called on every build with the visible channels; a new list object resets the results to it and,
    // from the next event-loop turn, searches it again when a query is pending.
    void syncCatalog(const QList<Channel> &visibleChannels);

    // A query is applied: the views show the results instead of the category's channels.
    bool queryApplied() const { return !_query.trimmed().isEmpty(); }
    QString query() const { return _query; }
    QString pendingQuery() const { return _pendingQuery; }
    const QList<Channel> &results() const { return _searchResults; }
    bool searching() const { return _searching; }
    int serial() const { return _searchSerial; }
    // Filter jobs started so far (the debounce folds keystrokes into one).
    int filtersRun() const { return _filtersRun; }
    int documentJobsRun() const { return _documentJobsRun; }

    void scheduleSearch(const QList<Channel> &list, bool immediate = false);

signals:
    // Any state change the views show (query, results, searching).
    void changed();

private:
    QCoro::Task<void> runSearch(QString query, int serial, QString group, QList<Channel> list);
    QFuture<Catalog> ensureDocuments(const QList<Channel> &list);

    TimerScheduler *_timers;
    std::function<QString()> _selectedGroup;
    DocumentsJob _documentsJob;
    FilterJob _filterJob;
    QString _query;
    QString _pendingQuery;
    std::unique_ptr<ScheduledTimer> _debounce;
    QList<Channel> _searchResults;
    bool _searching = false;
    int _searchSerial = 0;
    bool _hasCatalog = false;
    QList<Channel> _searchCatalog;
    std::optional<QFuture<Catalog>> _documents;
    QList<Channel> _documentsSource;
    int _filtersRun = 0;
    int _documentJobsRun = 0;
};

// A job on the global thread pool as a future (results of one-shot jobs are futures).
template <typename Job>
auto startInBackground(Job job) -> QFuture<std::invoke_result_t<Job>>;

} // namespace kestro

#include <QPromise>
#include <QThreadPool>

namespace kestro {

template <typename Job>
auto startInBackground(Job job) -> QFuture<std::invoke_result_t<Job>>
{
    using R = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        try {
            promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace kestro
