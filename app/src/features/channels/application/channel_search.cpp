/*
 * Runs a debounced search in two background stages. Typing, clearing, a category change and a new
 * catalog all lead to scheduleSearch, which takes a new serial and either publishes the plain list
 * at once for an empty query or starts a timer for runSearch. That coroutine awaits the documents
 * of the list, then a filter whose positions it maps back to channels. The serial ties the steps
 * together: a search publishes its results only if no later request has raised it meanwhile.
 */
#include "features/channels/application/channel_search.h"
#include "core/async/detach.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace kestro {

Q_LOGGING_CATEGORY(lcChannelSearch, "kestro.channels.search")

namespace {

// Trailing spaces stay, so the stored query keeps a space typed between two words; scheduleSearch
// trims its own copy for the search.
QString leftTrimmed(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

// The default jobs capture their list or request by value, so the data outlives a catalog change
// while a worker still reads it.
ChannelSearch::ChannelSearch(TimerScheduler &timers, std::function<QString()> selectedGroup, QObject *parent)
    : QObject(parent), _timers(&timers), _selectedGroup(std::move(selectedGroup)),
      _documentsJob([](QList<Channel> list) { return startInBackground([list] { return buildCatalog(list); }); }),
      _filterJob([](ChannelFilterRequest request) {
          return startInBackground([request = std::move(request)] { return filterChannelPositions(request); });
      })
{
}

ChannelSearch::~ChannelSearch() = default;

ChannelSearch::Catalog ChannelSearch::buildCatalog(const QList<Channel> &channels)
{
    Catalog catalog;
    catalog.documents = buildChannelDocuments(channels);
    return catalog;
}

void ChannelSearch::textChanged(const QString &text)
{
    _query = leftTrimmed(text);
    _pendingQuery = _query;
    scheduleSearch(_searchCatalog);
}

void ChannelSearch::clear()
{
    _query.clear();
    _pendingQuery.clear();
    // The empty list stands for the current catalog, and the empty query makes scheduleSearch
    // publish before it returns.
    scheduleSearch({}, true);
}

void ChannelSearch::categoryChanged(const QList<Channel> &visibleChannels)
{
    if (!_pendingQuery.trimmed().isEmpty() || !_query.trimmed().isEmpty())
        scheduleSearch(visibleChannels, true);
}

void ChannelSearch::syncCatalog(const QList<Channel> &visibleChannels)
{
    // Compares the shared storage, not the channels, so the check is cheap on every build; an
    // equal list in other storage counts as new. The flag lets the first call through even when
    // both lists are empty.
    if (_hasCatalog && _searchCatalog.isSharedWith(visibleChannels))
        return;
    _hasCatalog = true;
    _searchCatalog = visibleChannels;
    _searchResults = visibleChannels;
    _documents.reset();
    _documentsSource = {};
    if (!_pendingQuery.trimmed().isEmpty()) {
        QTimer::singleShot(0, this, [this, list = visibleChannels] { scheduleSearch(list, true); });
    }
}

void ChannelSearch::scheduleSearch(const QList<Channel> &given, bool immediate)
{
    _debounce.reset();
    const QString query = _pendingQuery.trimmed();
    // Raised before the empty-query branch, so clearing the box also overtakes a search that is
    // already past its timer.
    const int serial = ++_searchSerial;
    const QString group = _selectedGroup ? _selectedGroup() : LiveCategory::allChannels;
    // An empty list cannot be told from "none given": a category without channels is searched over
    // the whole catalog list.
    const QList<Channel> list = given.isEmpty() ? _searchCatalog : given;
    if (query.isEmpty()) {
        _query.clear();
        _searchResults = list;
        _searching = false;
        emit changed();
        return;
    }
    _searching = true;
    emit changed();
    QPointer<ChannelSearch> self(this);
    _debounce = _timers->start(immediate ? std::chrono::milliseconds(0) : debounce, [self, query, serial, group, list] {
        if (!self)
            return;
        // Fire and forget: the search publishes into this object's state or nowhere.
        detach(self->runSearch(query, serial, group, list), lcChannelSearch, "searching the channels");
    });
}

QFuture<ChannelSearch::Catalog> ChannelSearch::ensureDocuments(const QList<Channel> &list)
{
    // The future is reused even while its job still runs, so several searches over one list wait
    // for the same documents.
    if (_documents && _documentsSource.isSharedWith(list))
        return *_documents;
    _documentsSource = list;
    ++_documentJobsRun;
    _documents = _documentsJob(list);
    return *_documents;
}

QCoro::Task<void> ChannelSearch::runSearch(QString query, int serial, QString group, QList<Channel> list)
{
    QPointer<ChannelSearch> self(this);
    try {
        QFuture<Catalog> pending = ensureDocuments(list);
        const Catalog catalog = co_await pending;
        // The object may be deleted during the wait, so `self` is tested before any member is
        // read; the same holds after the filter.
        if (!self || self->_searchSerial != serial)
            co_return;
        ++_filtersRun;
        QFuture<QList<qsizetype>> filtered = _filterJob(ChannelFilterRequest{query, group, catalog.documents});
        const QList<qsizetype> positions = co_await filtered;
        if (!self || self->_searchSerial != serial)
            co_return;
        // The documents are the list's, in its order; a position outside it is dropped.
        QList<Channel> results;
        results.reserve(positions.size());
        for (const qsizetype position : positions) {
            if (position >= 0 && position < list.size())
                results.append(list.at(position));
        }
        _query = query;
        _searchResults = std::move(results);
        _searching = false;
        emit changed();
    } catch (const std::exception &error) {
        qCWarning(lcChannelSearch) << "channel search failed:" << error.what();
    } catch (...) {
        qCWarning(lcChannelSearch) << "channel search failed";
    }
}

} // namespace kestro
