/*
 * Runs one library tab, movies or series, as a page whose single body is swapped between a
 * playlist setup card, loading, failure, all-hidden, empty and data states. The binding runs
 * build(), which watches the providers and stops at the first state that applies; only a catalogue
 * with visible titles reaches the ordered data content. setBody() makes each swap and records the
 * state and key that later builds compare, so an unchanged state keeps its widgets. Large lists
 * that get replaced go through retire(), which can leave their freeing to a worker. Opening,
 * favourites and downloads run as detached coroutines.
 */
#include "features/library/presentation/media_library_screen.h"

#include "features/library/presentation/media_library_screen_parts.h"
#include "services/background_release.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/library/application/library_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/source_providers.h"
#include "ports/timer_scheduler.h"
#include "features/navigation/application/playlist_navigation.h"
#include "features/navigation/presentation/playlist_setup_card.h"
#include "buttons/app_button.h"
#include "errors/user_facing_error_message.h"
#include "fields/app_search_field.h"
#include "widgets/app_category.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/app_state_card.h"
#include "widgets/section_state_body.h"
#include "widgets/window_size_watcher.h"
#include "features/library/presentation/media_details_navigation.h"
#include "l10n/app_localizations.h"
#include "library/discovery_labels.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QBoxLayout>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>

namespace kestro {

Q_LOGGING_CATEGORY(lcLibrary, "kestro.library.screen")

namespace {

namespace Icons {
constexpr KestroIcon error{0xe000};
constexpr KestroIcon hidden{0xe8f5};     // visibility off
constexpr KestroIcon download{0xe2c4};
constexpr KestroIcon refresh{0xe5d5};
constexpr KestroIcon movie{0xe04b};      // movie creation
constexpr KestroIcon slideshow{0xe41b};
} // namespace Icons

HomeCatalogSection catalogSectionOf(LibrarySection section)
{
    return section == LibrarySection::series ? HomeCatalogSection::series : HomeCatalogSection::movies;
}

// Returns the provider itself by reference, so the watch in build() and the invalidation by the
// retry button reach the same one.
const FutureProvider<QList<MediaItem>> &catalogueProviderOf(LibrarySection section)
{
    return section == LibrarySection::series ? seriesCatalogProvider : movieCatalogProvider;
}

} // namespace

// The parent must lead to a ProviderContainer, because the binding dereferences it below.
MediaLibraryScreen::MediaLibraryScreen(LibrarySection section, QWidget *parent)
    : QWidget(parent), _section(section), _container(ProviderContainer::of(parent)),
      _selectedCategory(BuiltInCategories::all)
{
    setObjectName(QStringLiteral("media-library-") + librarySectionName(section));
    Q_ASSERT(_container);
    // Until a catalogue has been derived the rows hold just "All" with a count of 0, so
    // filteredCategories() has a valid list to work on from the start.
    _rows.keys = {BuiltInCategories::all};
    _rows.counts = {{BuiltInCategories::all, 0}};
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _bodyHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(new AppPageScaffold(_bodyHost, true, Qt::transparent, this));
    // A null _sidebar means the data layout has not been made yet, so a change of window size has
    // nothing to arrange. showEvent() makes the same test.
    _windowWatch = new WindowSizeWatcher(this, [this] {
        if (_sidebar)
            updateLayout();
    });
    // The body host and its layout have to exist before the first refresh, because build() puts
    // its widgets into them through setBody().
    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
}

MediaLibraryScreen::~MediaLibraryScreen()
{
    _searchDebounce.reset();
}

// The new list goes into the slot before the old one is judged, since retireList() compares the
// two: when they share their data, dropping the old one frees nothing and there is no work to hand
// over.
void MediaLibraryScreen::retire(QList<MediaItem> &slot, QList<MediaItem> next)
{
    QList<MediaItem> previous = std::exchange(slot, std::move(next));
    retireList(std::move(previous), slot);
}

void MediaLibraryScreen::retire(MediaItemSelection &slot, MediaItemSelection next)
{
    // The places are small; the list they pick from may be the last hold on a big one.
    QList<MediaItem> previous = std::exchange(slot, std::move(next)).items();
    retireList(std::move(previous), slot.items());
}

// Decides whether a replaced list is worth a worker. A list of 1,999 titles is simply dropped when
// this returns; one of 2,000 that shares no data with the kept list joins the queue.
void MediaLibraryScreen::retireList(QList<MediaItem> previous, const QList<MediaItem> &kept)
{
    if (previous.size() < 2000 || previous.isSharedWith(kept))
        return;
    // Freeing a hundred thousand titles takes the interface thread tens of milliseconds. Once this
    // turn's rebuild has let go of the list everywhere, a worker frees it; a list that something
    // else still holds (the catalogue itself) is only let go of.
    _retired.append(std::move(previous));
    // One sweep serves the whole queue. When three lists are retired in the same turn, the first
    // posts the sweep and the other two only join _retired.
    if (_sweepPending)
        return;
    _sweepPending = true;
    QPointer<MediaLibraryScreen> self(this);
    // Two turns on: the rebuild this change asked for comes first.
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        QMetaObject::invokeMethod(self, [self] {
            if (!self)
                return;
            // The flag is cleared together with taking the queue, so a list retired later posts a
            // new sweep instead of waiting for one that has already run.
            self->_sweepPending = false;
            QList<QList<MediaItem>> retired = std::exchange(self->_retired, {});
            // Each entry is moved out of the queue, which leaves `list` as this loop's own hold on
            // it. If the same list was retired twice, the first entry finds the second further on
            // and is just dropped; the second has no later twin and is the one that can go to the
            // worker.
            for (qsizetype i = 0; i < retired.size(); ++i) {
                QList<MediaItem> list = std::exchange(retired[i], {});
                // One list retired from several places is looked at once, through its last entry.
                const bool again = std::any_of(retired.cbegin() + i + 1, retired.cend(),
                                               [&](const QList<MediaItem> &later) { return later.isSharedWith(list); });
                // Detached means that no other QList shares the data. Without this test the worker
                // could merely drop one reference while the real freeing still fell to another
                // holder.
                if (!again && list.isDetached())
                    releaseInBackground(std::move(list));
            }
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void MediaLibraryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_sidebar)
        updateLayout();
}

// With data on the page, a card counts only while the results stack is showing "no results". In
// the other states it is the card setBody() found inside the body, or null when that body holds
// none.
AppStateCard *MediaLibraryScreen::stateCard() const
{
    if (_bodyState == BodyState::data)
        return _noResults && _resultsStack && _resultsStack->currentWidget() == _noResults ? _noResults : nullptr;
    return _bodyCard;
}

// The grid shows no more than the limit and no more than there is: with a limit of 60, 25 ordered
// titles give 25 and 500 give 60.
int MediaLibraryScreen::gridItemCount() const
{
    return int(std::min<qsizetype>(_visibleLimit, _ordered.size()));
}

QStringList MediaLibraryScreen::filteredCategories() const
{
    return filterLibraryCategories(_rows.keys, _categoryQuery,
                                   [this](const QString &key) { return appCategoryLabel(this, key); });
}

void MediaLibraryScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another language while the tab is kept: the search boxes and the "No results found" cards take its
    // texts, the state cards are made again with them, and the category rows and the results frame
    // follow on the refresh (their signatures hold the language).
    if (event->type() != QEvent::LocaleChange || !_binding)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    if (_searchField)
        _searchField->setHint(texts.text(_section == LibrarySection::series ? AppText::searchSeries : AppText::searchMovies));
    if (_categorySearch)
        _categorySearch->setHint(texts.text(AppText::searchCategories));
    for (AppStateCard *card : findChildren<AppStateCard *>(QStringLiteral("library-no-results")))
        applyNoResultsTexts(card);
    // An empty key cannot equal the ones build() works out for a failed or an empty catalogue, so
    // the next refresh finds a difference and builds those cards again.
    _bodyKey.clear();
    _binding->markNeedsRefresh();
}

// ---- building from the providers

void MediaLibraryScreen::setBody(BodyState state, QWidget *body, const QString &key)
{
    // State and key are recorded before the early return, so they are up to date even when the
    // same widget stays in place.
    _bodyState = state;
    _bodyKey = key;
    if (_body == body)
        return;
    // The data content is only hidden, because it is kept and shown again later; other bodies are
    // made anew for each state and are deleted here. deleteLater() is needed because a swap set
    // off by a click inside the old body would otherwise destroy the button while its handler is
    // still running.
    if (_body) {
        if (_body == _content)
            _content->hide();
        else
            _body->deleteLater();
    }
    _body = body;
    // Cleared first, so the pointer never refers to a card in the body that is going away. The
    // data content is not searched, because stateCard() handles its "no results" card separately.
    _bodyCard = nullptr;
    if (body != _content)
        _bodyCard = body->findChild<AppStateCard *>();
    if (!_bodyHost->layout()->indexOf(body) || _bodyHost->layout()->indexOf(body) < 0)
        _bodyHost->layout()->addWidget(body);
    body->show();
}

QWidget *MediaLibraryScreen::loadingBody(const QString &label)
{
    auto *box = new QWidget;
    auto *centre = new QVBoxLayout(box);
    centre->addStretch(1);
    // The spinner is a button without text, held in its loading look; the stretches above and
    // below keep it in the middle.
    auto *spinner = new AppButton(QString(), AppButtonVariant::text);
    spinner->setLoading(true);
    spinner->setObjectName(QStringLiteral("library-loading"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    centre->addStretch(1);
    return new SectionStateBody(label, box);
}

QWidget *MediaLibraryScreen::stateBody(AppStateCard *card)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    return new SectionStateBody(texts.sectionLabel(sectionIndexOf(_section)), card);
}

// The checks go from the most basic need to the finished page, and each early return leaves the
// later providers unasked in that pass: without a selected profile the catalogue is not even
// watched. States whose card can change its text compare a key as well as the state.
void MediaLibraryScreen::build(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(sectionIndexOf(_section));
    const QString lowerLabel = label.toLower();
    const std::optional<SourceProfile> profile = b.watch(selectedSourceProfileProvider);
    if (!profile) {
        if (_bodyState != BodyState::noPlaylist)
            setBody(BodyState::noPlaylist, new SectionStateBody(label, new PlaylistSetupCard));
        return;
    }
    const AsyncValue<QList<MediaItem>> catalogue = b.watch(catalogueProviderOf(_section));
    // An error counts as a failure only once no load is running. While a retry is under way the
    // code falls through to the loading test below.
    if (catalogue.hasError() && !catalogue.isLoading()) {
        const QString message = userFacingErrorMessage(this, catalogue.error());
        // The message is part of the key, so a second failure with another message replaces the
        // card, while the same failure leaves the card and its button alone.
        const QString key = QStringLiteral("failed:") + message;
        if (_bodyState != BodyState::failed || _bodyKey != key) {
            // The button's handler needs only the container and the section, so it holds no
            // pointer to the screen. The QPointer turns null if the container is destroyed first.
            QPointer<ProviderContainer> container = _container;
            const LibrarySection section = _section;
            auto *button = new AppButton(texts.text(AppText::refresh), AppButtonVariant::primary, [container, section] {
                if (container)
                    container->invalidate(catalogueProviderOf(section));
            });
            button->setIcon(Icons::refresh);
            button->setObjectName(QStringLiteral("retry-media-catalog"));
            auto *card = new AppStateCard(Icons::error, texts.text(AppText::sectionUnavailable, {{u"section", label}}),
                                          message, button);
            setBody(BodyState::failed, stateBody(card), key);
        }
        return;
    }
    // A refresh that still has its earlier list keeps the page as it is. The loading body appears
    // when there is no value at all, or when the running load is not a refresh.
    if (!catalogue.hasValue() || (catalogue.isLoading() && !catalogue.isRefreshing())) {
        if (_bodyState != BodyState::loading)
            setBody(BodyState::loading, loadingBody(label));
        return;
    }
    const QList<MediaItem> list = *catalogue.valueOrNull();
    // Hidden categories, favourites and recent titles are extras: an error, or a value that has
    // not arrived yet, counts as empty, so none of them can hold back the catalogue.
    const AsyncValue<QSet<QString>> hiddenValue = b.watch(hiddenCategoriesProvider(librarySectionName(_section)));
    const QSet<QString> hidden = hiddenValue.hasError() ? QSet<QString>() : hiddenValue.valueOr({});
    const AsyncValue<FavoriteIds> favoriteValue = b.watch(favoriteMediaIdsProvider);
    const FavoriteIds favoriteIds = favoriteValue.hasError() ? FavoriteIds() : favoriteValue.valueOr({});
    const AsyncValue<QList<MediaItem>> recentValue = b.watch(recentMediaItemsProvider);
    const QList<MediaItem> recentAll = recentValue.hasError() ? QList<MediaItem>() : recentValue.valueOr({});

    if (!syncVisibleCatalog(list, hidden)) {
        if (_bodyState != BodyState::loading)
            setBody(BodyState::loading, loadingBody(label));
        // The data layout is made while the catalogue is derived, in two turns of its own, so that the
        // first frame of the data only has the data left to show.
        if (!_sidebar && !_contentPending) {
            // Covers both turns, so builds that run in between do not schedule the layout again.
            // It is cleared only when the second half is about to be made.
            _contentPending = true;
            QPointer<MediaLibraryScreen> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                self->buildContentTop();
                // The content stays hidden while another body is on the page. If a build has
                // already made it the body, hiding it here would blank the tab.
                if (self->_body != self->_content)
                    self->_content->hide();
                QTimer::singleShot(0, self, [self] {
                    if (!self)
                        return;
                    self->_contentPending = false;
                    self->buildContentBody();
                });
            });
        }
        return;
    }
    // Worked out again only for another catalogue, hidden set or recent list.
    if (!recentAll.isSharedWith(_recentSource) || !_visible.isSharedWith(_recentVisible) || recentAll.isEmpty() != _recentSource.isEmpty()) {
        // The comparison above looks at shared data, not at titles, which keeps it cheap for a big
        // catalogue. Holding copies of both inputs also keeps their data alive, so a new list
        // cannot land at the old address and pass for the old one.
        _recentSource = recentAll;
        _recentVisible = _visible;
        _recent = recentMediaForSection(recentAll, mediaTypeOf(_section), _visible, hidden);
    }
    syncSearchCatalog(_visible, favoriteIds.ordered(), _recent);
    _favoriteIds = QSet<QString>(favoriteIds.ordered().cbegin(), favoriteIds.ordered().cend());

    if (_visible.isEmpty()) {
        // The catalogue has titles but none is left visible, so the card leads to the hidden
        // categories rather than to a download.
        if (!list.isEmpty()) {
            if (_bodyState != BodyState::allHidden) {
                QPointer<MediaLibraryScreen> self(this);
                auto *button = new AppButton(texts.text(AppText::manageHiddenCategories), AppButtonVariant::primary, [self] {
                    if (self)
                        detach(openSectionSettings(self), lcLibrary, "opening the section settings");
                });
                button->setIcon(KestroIcons::settings);
                auto *card = new AppStateCard(Icons::hidden, texts.text(AppText::manageHiddenCategories),
                                              texts.text(AppText::allCategoriesAreHiddenManageHidden), button);
                setBody(BodyState::allHidden, stateBody(card));
            }
            return;
        }
        // Nothing saved: the download card.
        const HomeCatalogSection section = catalogSectionOf(_section);
        // The snapshot and the download state are watched only in this branch, since only the
        // empty card depends on them.
        const AsyncValue<CatalogCacheSnapshot> snapshot = b.watch(catalogCacheSnapshotProvider(section));
        const CatalogDownloadUiState download = catalog_download::stateFor(b.watch(catalogDownloadStateProvider), section);
        // A snapshot that is still loading or has failed counts as never synced. The test for a
        // value comes first, so the snapshot is not dereferenced without one.
        const bool neverSynced = !snapshot.hasValue() || snapshot.hasError() || !snapshot.valueOrNull()->lastSyncedAt;
        const QString title = neverSynced ? texts.text(AppText::downloadSectionFirst, {{u"section", label}})
                                          : texts.text(AppText::noSectionFound, {{u"section", label}});
        QString message;
        // A running download comes before a failed one, and both come before the sync history. The
        // title ignores the download, so a failed first attempt shows the "download first" title
        // with the failure message.
        if (download.phase == CatalogDownloadPhase::downloading)
            message = texts.text(AppText::downloadingSection, {{u"section", lowerLabel}});
        else if (download.phase == CatalogDownloadPhase::failed)
            message = texts.text(AppText::downloadFailedTryAgain);
        else if (neverSynced)
            message = texts.text(AppText::thisSavesTheSectionCatalogOn, {{u"section", lowerLabel}});
        else
            message = texts.text(AppText::thisSourceEitherDoesNotExpose, {{u"section", lowerLabel}});
        const bool loading = download.phase == CatalogDownloadPhase::downloading;
        // Title, message and button state together identify the card. Starting a download changes
        // the last character from 0 to 1 as well as the message, so the card is built again with
        // its button loading.
        const QString key = title + u'\n' + message + QChar(loading ? u'1' : u'0');
        if (_bodyState != BodyState::empty || _bodyKey != key) {
            QPointer<MediaLibraryScreen> self(this);
            auto *button = new AppButton(texts.text(AppText::download), AppButtonVariant::primary, [self] {
                if (self)
                    self->downloadSection();
            });
            button->setIcon(Icons::download);
            button->setObjectName(QStringLiteral("download-") + librarySectionName(_section));
            button->setLoading(loading);
            auto *card = new AppStateCard(_section == LibrarySection::series ? Icons::slideshow : Icons::movie, title,
                                          message, button);
            setBody(BodyState::empty, stateBody(card), key);
        }
        return;
    }

    // Selection repair: a built-in or provider category that went away falls back to "All".
    if (!hasGroup(_selectedCategory) && _selectedCategory != BuiltInCategories::all &&
        !isDiscoveryCategory(_selectedCategory))
        _selectedCategory = BuiltInCategories::all;
    syncOrdered();
    // This has to come before setBody(), which shows the widget it is given and therefore needs
    // _content to exist.
    buildContent();
    // Both tests are needed: the recorded state may already say data while another widget is the
    // body, or the other way round.
    if (_bodyState != BodyState::data || _body != _content)
        setBody(BodyState::data, _content);
    updateContent(b);
}

// ---- opening, favourites, downloading

void MediaLibraryScreen::openItem(const MediaItem &item)
{
    detach(showMediaDetails(this, item), lcLibrary, "opening a title's details");
    // Sent without waiting for the details page to be closed, because the detached coroutine
    // carries on by itself.
    emit itemOpened(item.id);
}

void MediaLibraryScreen::toggleFavorite(const MediaItem &item)
{
    detach(runToggleFavorite(_container, item), lcLibrary, "changing a favourite");
}

// The arguments are taken by value so that they live in the coroutine's own frame: the caller's
// reference to the item may be gone before the store answers. Errors end here in the log and do
// not reach the caller.
QCoro::Task<void> MediaLibraryScreen::runToggleFavorite(QPointer<ProviderContainer> container, MediaItem item)
{
    // The notifier shows the change at once and takes it back when the store refuses it.
    try {
        if (container)
            co_await container->notifier(favoriteMediaIdsProvider)->toggle(item.id, item);
    } catch (const std::exception &error) {
        qCWarning(lcLibrary) << "favourite toggle failed:" << error.what();
    } catch (...) {
        qCWarning(lcLibrary) << "favourite toggle failed";
    }
}

// The texts are worked out before the coroutine starts, because looking them up needs this widget
// and the download may outlast it.
void MediaLibraryScreen::downloadSection()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString lowerLabel = texts.sectionLabel(sectionIndexOf(_section)).toLower();
    detach(runDownload(this, _container, catalogSectionOf(_section),
                texts.text(AppText::downloadingSection, {{u"section", lowerLabel}}),
                texts.text(AppText::downloadFailedTryAgain)), lcLibrary, "downloading the section");
}

// The screen or the container can be destroyed during the wait, so both come as QPointers and are
// tested again afterwards. `states` is used after the wait only once the container is known to be
// there.
QCoro::Task<void> MediaLibraryScreen::runDownload(QPointer<MediaLibraryScreen> self, QPointer<ProviderContainer> container,
                                                  HomeCatalogSection section, QString downloadingMessage,
                                                  QString failedMessage)
{
    if (!container || !container->read(selectedSourceProfileProvider))
        co_return;
    const auto states = container->notifier(catalogDownloadStateProvider);
    // A download already running is not started twice.
    if (states->stateFor(section).phase == CatalogDownloadPhase::downloading)
        co_return;
    try {
        // Set before the wait, so a second press finds the downloading phase and returns above,
        // and the empty card, which watches this state, shows its button as loading.
        states->setDownloading(section, downloadingMessage);
        const CatalogDownloadResult result = co_await container->read(catalogSyncControllerProvider)->downloadSection(section);
        if (!container)
            co_return;
        states->setReady(section, result.count);
        // Has the snapshot read again, as build() takes the last sync time from it. After a
        // download that brought 0 titles, a snapshot with a sync time turns the card from
        // "download first" into "not found".
        if (self)
            container->invalidate(catalogCacheSnapshotProvider(section));
    } catch (const std::exception &error) {
        qCWarning(lcLibrary) << "library download failed:" << error.what();
        // Failure has to end the downloading phase too. Otherwise the check at the top would turn
        // away each later attempt and the button would go on loading.
        if (container)
            states->setFailed(section, failedMessage);
    } catch (...) {
        if (container)
            states->setFailed(section, failedMessage);
    }
}

} // namespace kestro
