/*
 * Shows a category's titles, loaded page by page. The first load waits until the view is shown and
 * its language known; load then starts runLoad, which fetches a page, matches it with the library
 * on a worker thread and ends in finishLoad or failLoad. The load serial ties these together: a
 * result whose serial is no longer current is dropped. refresh turns the state flags into visible
 * rows and has the configured builder make the content. Scrolling to the end of that content
 * brings up the button for the next page.
 */
#include "library/discovery_category_view.h"

#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icons.h"
#include "library/discovery_labels.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"

#include <QAbstractScrollArea>
#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace kestro {

namespace {
Q_LOGGING_CATEGORY(discoveryLog, "kestro.library.discovery")
} // namespace

DiscoveryCategoryView::DiscoveryCategoryView(Config config, QWidget *parent)
    : QWidget(parent), _config(std::move(config))
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);

    _progress = new QProgressBar(this);
    // An empty range makes the bar show a busy animation, as the progress of a load is not known.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    _layout->addWidget(_progress);

    _errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(_errorRow);
    errorLayout->setContentsMargins(0, 4, 0, 4);
    errorLayout->setSpacing(12);
    _errorText = new KestroLabel({}, _errorRow);
    _errorText->setMaxLines(2);
    // _page moves on just when a page has arrived. If page 3 failed, _page is still 2 and a retry
    // asks for 3 again; at 0 nothing has arrived yet, so the retry starts over.
    _retry = new AppButton({}, AppButtonVariant::text, [this] { load(_page == 0); }, _errorRow);
    _retry->setObjectName(QStringLiteral("discovery-retry"));
    errorLayout->addStretch(1);
    errorLayout->addWidget(_errorText);
    errorLayout->addWidget(_retry);
    errorLayout->addStretch(1);
    _layout->addWidget(_errorRow);

    _blank = new QWidget(this);
    _layout->addWidget(_blank, 1);

    _moreRow = new QWidget(this);
    auto *moreLayout = new QHBoxLayout(_moreRow);
    moreLayout->setContentsMargins(0, 8, 0, 8);
    _loadMore = new AppButton({}, AppButtonVariant::primary, [this] { load(); }, _moreRow);
    _loadMore->setObjectName(QStringLiteral("discovery-load-more"));
    _loadMore->setIcon(KestroIcons::expandMore);
    _loadMore->setMinimumSize(180, 44);
    moreLayout->addStretch(1);
    moreLayout->addWidget(_loadMore);
    moreLayout->addStretch(1);
    _layout->addWidget(_moreRow);

    retranslate();
    refresh();
}

DiscoveryCategoryView::~DiscoveryCategoryView()
{
    // A load still running finds another serial and drops its result.
    ++_loadSerial;
}

void DiscoveryCategoryView::setConfig(Config config)
{
    // The library list is compared by its storage and size, which costs the same for any length.
    // An equal list with storage of its own counts as changed and restarts the loading.
    const bool restart = config.genre != _config.genre || config.category != _config.category ||
                         config.libraryItems.constData() != _config.libraryItems.constData() ||
                         config.libraryItems.size() != _config.libraryItems.size();
    const bool refilter = config.query != _config.query;
    _config = std::move(config);
    // Without a language nothing has been loaded yet, so the new genre is merely stored and the
    // first show starts the load. A restart also covers a changed query, since a reset marks the
    // content for rebuilding.
    if (restart && _language) {
        _genre = _config.genre;
        load(true);
        return;
    }
    if (restart)
        _genre = _config.genre;
    if (refilter) {
        _contentDirty = true;
        refresh();
    }
}

void DiscoveryCategoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncLanguage();
}

void DiscoveryCategoryView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        retranslate();
        // A hidden view waits for its next show event, which runs the same check.
        if (isVisible())
            syncLanguage();
    }
}

void DiscoveryCategoryView::syncLanguage()
{
    // Just the language part counts: "fr_CA" gives "fr", so going from there to "fr_FR" loads
    // nothing. Showing the view again in the same language keeps the pages it has.
    const QString code = locale().name().section(u'_', 0, 0);
    if (_language == code)
        return;
    _language = code;
    _genre = _config.genre;
    load(true);
}

void DiscoveryCategoryView::retranslate()
{
    _errorText->setText(discoveryLabel(this, u"error"));
    _retry->setLabel(discoveryLabel(this, u"retry"));
    _loadMore->setLabel(discoveryLabel(this, u"more"));
}

void DiscoveryCategoryView::load(bool reset)
{
    // Raising the serial makes a load still under way stale. The page number is taken before a
    // reset sets _page to 0.
    const int serial = ++_loadSerial;
    const int pageNumber = reset ? 1 : _page + 1;
    _loading = true;
    _atEnd = false;
    _failed = false;
    if (reset) {
        _entries.clear();
        _page = 0;
        _contentDirty = true;
    }
    // Called once the flags are set and before the fetch starts, so the progress bar shows at once
    // and updateEnd sees that a load is running.
    refresh();
    detach(runLoad(QPointer<DiscoveryCategoryView>(this), serial, pageNumber), discoveryLog, "loading a page of titles");
}

QCoro::Task<void> DiscoveryCategoryView::runLoad(QPointer<DiscoveryCategoryView> self, int serial, int pageNumber)
{
    // What this load works with is taken now, for the whole load.
    const Discover discover = self->_config.discover;
    const QList<MediaItem> libraryItems = self->_config.libraryItems;
    const QString mode = discoveryMode(self->_config.category);
    const std::optional<qint64> genre = self->_genre;
    const QString language = self->_language.value_or(QString());
    try {
        // Thrown inside the try, so a missing source ends in failLoad and shows the error row like
        // a failed fetch.
        if (!discover)
            throw std::runtime_error("no discovery source");
        // Every task in a named local: temporaries inside a co_await expression are not safe here.
        QCoro::Task<TmdbDiscoveryPage> fetching = discover(mode, genre, pageNumber, language);
        const TmdbDiscoveryPage page = co_await std::move(fetching);
        const QList<TmdbContent> found = page.items;
        // The lambda holds its own copies of both lists because it runs on another thread, where
        // the view must not be touched.
        const auto match = [libraryItems, found] { return matchTmdbDiscovery(libraryItems, found); };
        QFuture<TmdbMatches> matching = QtConcurrent::run(match);
        const TmdbMatches matches = co_await matching;
        // During either wait the view may have been destroyed or have begun a newer load, so this
        // is checked before a member is used again.
        if (!self || self->_loadSerial != serial)
            co_return;
        self->finishLoad(serial, page, matches);
    } catch (...) {
        // failLoad compares the serial itself; here it is enough that the view still exists.
        if (self)
            self->failLoad(serial);
    }
}

void DiscoveryCategoryView::finishLoad(int serial, const TmdbDiscoveryPage &page, const TmdbMatches &matches)
{
    _entries = appendDiscoveryPage(_entries, page.items, matches);
    _page = static_cast<int>(page.page);
    _totalPages = static_cast<int>(page.totalPages);
    _loading = false;
    _contentDirty = true;
    refresh();
    // refresh above calls the builder, outside code that could start another load. The serial is
    // compared again so that the genres of a superseded page are not reported.
    if (_config.onGenres && _loadSerial == serial)
        _config.onGenres(page.genres);
}

void DiscoveryCategoryView::failLoad(int serial)
{
    if (_loadSerial != serial)
        return;
    _loading = false;
    _failed = true;
    _contentDirty = true;
    refresh();
}

void DiscoveryCategoryView::refresh()
{
    _progress->setVisible(_loading);
    _errorRow->setVisible(_failed);
    // Comes before updateEnd, which measures the scroll area that rebuilding may have replaced.
    rebuildContent();
    _moreRow->setVisible(_atEnd && !_loading && !_failed && _page > 0 && _page < _totalPages);
    updateEnd();
}

void DiscoveryCategoryView::rebuildContent()
{
    // Nothing is built before the first load starts (the language is known once the view shows).
    const bool blank = !_language || (_loading && _entries.isEmpty());
    _blank->setVisible(blank);
    if (blank) {
        if (_content)
            _content->hide();
        return;
    }
    // Changes of flags alone reuse the present content; the builder runs again just when the
    // entries or the query changed.
    if (!_contentDirty && _content) {
        _content->show();
        return;
    }
    _contentDirty = false;
    QWidget *previous = _content;
    // The builder is handed the previous widget and may return it updated, in which case the
    // layout is left alone. The query filters the entries loaded so far and fetches nothing.
    QWidget *next = _config.builder ? _config.builder(this, previous, filterDiscoveryEntries(_entries, _config.query))
                                    : nullptr;
    if (next != previous) {
        if (previous) {
            _layout->removeWidget(previous);
            // Deleted later, not at once, because this can run while the old widget is still
            // handling an event.
            previous->deleteLater();
        }
        if (next)
            _layout->insertWidget(_layout->indexOf(_moreRow), next, 1);
    }
    _content = next;
    if (_content)
        _content->show();
    watchScrolling();
}

void DiscoveryCategoryView::watchScrolling()
{
    // The content may be a scroll area itself or hold one deeper inside.
    QAbstractScrollArea *area = qobject_cast<QAbstractScrollArea *>(_content.data());
    if (!area && _content)
        area = _content->findChild<QAbstractScrollArea *>();
    if (area == _scrollArea)
        return;
    // The old scroll bar is let go first, as it can outlive this call and would go on triggering
    // updateEnd.
    if (_scrollArea)
        _scrollArea->verticalScrollBar()->disconnect(this);
    _scrollArea = area;
    if (!area)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { updateEnd(); });
    // The range changes when rows are added or the view is resized, which can bring the end into
    // view without any scrolling.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { updateEnd(); });
}

void DiscoveryCategoryView::updateEnd()
{
    if (_loading || _atEnd)
        return;
    const auto distance = [this] {
        if (!_scrollArea)
            return 0; // content that does not scroll is at its end
        const QScrollBar *bar = _scrollArea->verticalScrollBar();
        return std::max(0, bar->maximum() - bar->value());
    };
    // One pixel of slack counts as the end: a maximum of 1000 with a value of 999 passes.
    if (distance() > 1)
        return;
    // After the layout of this turn has settled.
    QTimer::singleShot(0, this, [this, distance] {
        // Checked again because a load may have started or the range grown since the timer was
        // set. Several timers can be pending; the first to succeed sets _atEnd and the others stop
        // here.
        if (_loading || _atEnd || distance() > 1)
            return;
        _atEnd = true;
        // refresh calls updateEnd again, which returns at once now that _atEnd is set. The flag
        // holds until the next load, so scrolling back up does not hide the button.
        refresh();
    });
}

} // namespace kestro
