/*
 * Runs the details page of a movie or series, from opening it to letting go of its playback.
 * buildLayout creates the lasting widgets in the constructor; the first showEvent finds the
 * provider container and makes a binding, which calls build again whenever watched data or the
 * playback state changes. build stores the shown item, seasons and selected episode in the page,
 * then updateHero and updatePlayback bring the widgets in line with them, in that order. The
 * buttons start detached coroutines that can outlive the page, so these hold it and the container
 * through QPointer and check them after waiting.
 */
#include "features/library/presentation/media_details_screen.h"

#include "features/favorites/application/favorites_providers.h"
#include "features/library/application/library_providers.h"
#include "features/player/application/player_providers.h"
#include "features/sources/application/source_providers.h"
#include "buttons/app_button.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/section_top_bar.h"
#include "widgets/star_rating.h"
#include "features/library/application/media_details_rules.h"
#include "features/library/application/series_episodes.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/library/domain/artwork_url.h"
#include "features/library/presentation/media_artwork.h"
#include "features/library/presentation/media_cover_panel.h"
#include "features/library/presentation/series_episodes_view.h"
#include "features/library/presentation/tmdb_enrichment_sections.h"
#include "library/artwork_hero.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/player_screen.h"
#include "images/network_image_loader.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "motion/hover_grow.h"
#include "navigation/navigator.h"
#include "player/playback_outcome_views.h"
#include "plugins/url_launcher/url_launcher.h"
#include "posters/reference_poster.h"
#include "state/consumer_binding.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

namespace kestro {

Q_LOGGING_CATEGORY(lcDetails, "kestro.library.details")

namespace {

namespace Icons {
constexpr KestroIcon playArrow{0xe037};
constexpr KestroIcon playCircle{0xe1c4};
constexpr KestroIcon history{0xe889};
constexpr KestroIcon videoCollection{0xe04a};
constexpr KestroIcon reload{0xe5d5};
} // namespace Icons

// One launcher shared by the whole process, created on first use. It is returned by reference so
// that setTrailerLauncher can replace it in place.
MediaDetailsScreen::TrailerLauncher &trailerLauncher()
{
    static MediaDetailsScreen::TrailerLauncher launcher = [](const QUrl &url) { return UrlLauncher().launch(url); };
    return launcher;
}

// The trailer button's picture: a white play badge.
QByteArray youtubeIcon()
{
    return QByteArrayLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
        "<rect x='1.5' y='4.5' width='21' height='15' rx='4.5' fill='#ffffff'/>"
        "<path d='M10 8.6v6.8l5.8-3.4z' fill='#e62117'/></svg>");
}

// Takes its arguments by value and the container as a QPointer, because it runs detached and may
// outlast the cover whose button started it. Exceptions end here as a log line, since no caller
// awaits the result.
QCoro::Task<void> toggleFavoriteMedia(QPointer<ProviderContainer> container, MediaItem item)
{
    // The notifier shows the change at once and takes it back when the store refuses it.
    try {
        if (container)
            co_await container->notifier(favoriteMediaIdsProvider)->toggle(item.id, item);
    } catch (const std::exception &error) {
        qCWarning(lcDetails) << "favourite toggle failed:" << error.what();
    }
}

} // namespace

// An empty launcher is accepted; openTrailerUrl then returns false without opening anything.
void MediaDetailsScreen::setTrailerLauncher(TrailerLauncher launcher)
{
    trailerLauncher() = std::move(launcher);
}

// Returns true only when the address is allowed, a launcher is set and that launcher reports
// success. The check comes first, so a refused address never reaches the launcher.
bool openTrailerUrl(const QString &address)
{
    if (!isTrailerAddressAllowed(address))
        return false;
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    return trailerLauncher() && trailerLauncher()(url);
}

// Waits one turn of the event loop, lets go of a playback that has a source, then pushes the page
// and completes when its route has closed.
QCoro::Task<void> openMediaDetailsPage(QWidget *context, MediaItem item)
{
    // The widget can be deleted while this coroutine waits, so it is checked again after the wait.
    QPointer<QWidget> where(context);
    // After the tap that asked for it has been handled.
    QPromise<void> turn;
    // Taken before the promise is moved into the timer's lambda, since a moved-from promise no
    // longer has a state to give a future for.
    QFuture<void> next = turn.future();
    // QPromise can only be moved; the shared pointer lets the lambda be copied. The zero timer
    // fires once control is back in the event loop, and finishing the promise resumes the
    // coroutine.
    QTimer::singleShot(0, [promise = std::make_shared<QPromise<void>>(std::move(turn))]() mutable {
        promise->start();
        promise->finish();
    });
    co_await next;
    if (!where)
        co_return;
    if (ProviderContainer *container = ProviderContainer::of(where)) {
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        if (controller && controller->state()->source)
            controller->leavePage();
    }
    Navigator *navigator = Navigator::of(where);
    if (!navigator)
        co_return;
    auto route = PageRoute::create([item] { return new MediaDetailsScreen(item); });
    QCoro::Task<std::optional<std::any>> closed = navigator->push(std::move(route));
    co_await std::move(closed);
}

// _item stays the item the page was opened with and is the key of its providers, while _shown is
// replaced by the richer item once details load. No provider is read here, because the container
// is looked up from the widget's place in the window, which is known only when the page is shown.
MediaDetailsScreen::MediaDetailsScreen(MediaItem item, QWidget *parent)
    : QWidget(parent), _item(std::move(item)), _shown(_item)
{
    setObjectName(QStringLiteral("media-details"));
    buildLayout();
}

MediaDetailsScreen::~MediaDetailsScreen()
{
    // Closed by any other way than the back action: the playback is let go all the same.
    if (!_leaving)
        stopPlaybackIfActive();
}

// Runs at every show but sets the page up only once. When no container is found, _binding stays
// null and the next show tries again.
void MediaDetailsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_binding)
        return;
    _container = ProviderContainer::of(this);
    if (!_container)
        return;
    // The playback section follows every change of what plays.
    if (const std::shared_ptr<PlaybackController> controller = _container->read(playbackControllerProvider))
        connect(controller->stateListenable(), &PlaybackStateListenable::changed, this, [this] {
            // This connection is made before the binding exists, hence the check. It has the page
            // as its context object, so it ends with the page.
            if (_binding)
                _binding->markNeedsRefresh();
        });
    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    // Runs the first build now, so the widgets have their texts and visibility without waiting for
    // a provider to change.
    _binding->refresh();
}

// Creates each lasting widget once, from the top bar down to the scrolled part, and leaves most
// texts and visibility to build. The page type comes from _item, which does not change.
void MediaDetailsScreen::buildLayout()
{
    const bool series = _item.type == MediaItemType::series;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    SectionTopBar::Options bar;
    bar.title = appText(this, series ? AppText::series : AppText::movies);
    bar.selectedSection = series ? 2 : 1;
    // The callbacks below capture this guarded pointer instead of `this`, so one that fires after
    // the page is gone does nothing.
    QPointer<MediaDetailsScreen> self(this);
    bar.onBack = [self] {
        if (self)
            self->handleBack();
    };
    _topBar = new SectionTopBar(bar, body);
    column->addWidget(_topBar);

    // Invalidating the provider drops its failed result and makes the details load again. build
    // shows this button only after a failure.
    _refresh = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self && self->_container)
            self->_container->invalidate(mediaDetailsProvider(self->_item));
    }, body);
    _refresh->setObjectName(QStringLiteral("details-refresh"));
    _refresh->setIcon(Icons::reload);
    column->addWidget(_refresh, 0, Qt::AlignTrailing);
    _refresh->hide();
    column->addSpacing(12);

    _loadingBar = new QWidget(body);
    _loadingBar->setObjectName(QStringLiteral("details-loading"));
    _loadingBar->setFixedHeight(3);
    // The bar is a plain widget without a paint event, so its colour comes from the palette and
    // needs the background fill turned on.
    _loadingBar->setAutoFillBackground(true);
    QPalette bars = _loadingBar->palette();
    bars.setColor(QPalette::Window, AppThemeContext::appTokens(this).accent);
    _loadingBar->setPalette(bars);
    column->addWidget(_loadingBar);
    column->addSpacing(10);

    _scroll = new QScrollArea(body);
    _scroll->setObjectName(series ? QStringLiteral("series-information-scroll")
                                  : QStringLiteral("media-information-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *scrolled = new QWidget;
    auto *scrolledColumn = new QVBoxLayout(scrolled);
    scrolledColumn->setContentsMargins(0, 0, 0, 0);

    // The cover panel is made again when what it shows changes; the actions and the checkpoint
    // live in it and move to each new one.
    _hero = new QWidget(scrolled);
    _hero->setObjectName(QStringLiteral("details-hero"));
    auto *heroColumn = new QVBoxLayout(_hero);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    // This box lasts as long as the page and is moved from cover to cover; only the checkpoint
    // panel inside it is replaced.
    _checkpointBox = new QWidget(_hero);
    _checkpointBox->hide();
    _checkpointSlot = new QVBoxLayout(_checkpointBox);
    _checkpointSlot->setContentsMargins(0, 0, 0, 0);
    auto *facts = new QWidget;
    _actions = new QWidget(facts);
    _actions->setObjectName(QStringLiteral("cover-actions-row"));
    // Only as wide as its buttons.
    _actions->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *actionRow = new QHBoxLayout(_actions);
    actionRow->setContentsMargins(0, 4, 0, 0);
    actionRow->setSpacing(8);
    // With a resumable position the page offers both buttons: Play then starts over and clears the
    // saved position, while Resume keeps it. Without one, Play passes false and there is nothing
    // to clear. _resumable is read at the click, not when the button is made.
    _play = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self)
            self->startPlayback(self->_resumable);
    }, _actions);
    _play->setObjectName(QStringLiteral("details-play"));
    _play->setMinimumWidth(132);
    actionRow->addWidget(_play, 132);
    _watchEpisodes = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self)
            self->openEpisodes();
    }, _actions);
    _watchEpisodes->setObjectName(QStringLiteral("watch-series-episodes"));
    _watchEpisodes->setIcon(Icons::videoCollection);
    _watchEpisodes->setMinimumWidth(184);
    actionRow->addWidget(_watchEpisodes, 184);
    _resume = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self)
            self->startPlayback(false);
    }, _actions);
    _resume->setObjectName(QStringLiteral("details-resume"));
    _resume->setIcon(Icons::history);
    _resume->setMinimumWidth(160);
    actionRow->addWidget(_resume, 160);
    _trailer = new AppButton(QString(), AppButtonVariant::youtube, [self] {
        if (self)
            self->openTrailer();
    }, _actions);
    _trailer->setObjectName(QStringLiteral("details-trailer"));
    _trailer->setSvgIcon(youtubeIcon());
    _trailer->setMinimumWidth(132);
    actionRow->addWidget(_trailer, 132);
    // The buttons share the whole row in proportion to their given widths (a button's label takes the
    // width its button gets), so a lone Play reaches the favourite button; none is narrower than its
    // given width.
    // The first button grows and casts a soft accent shadow under the pointer.
    _hover = new KestroHoverGrow(series ? _watchEpisodes : _play, AppThemeContext::appTokens(this).accent);
    // Kept by the page until the first cover panel takes them.
    _actions->setParent(_hero);
    _actions->hide();
    // This must follow the move of _actions to _hero, because deleting a widget deletes its
    // children too.
    delete facts;
    scrolledColumn->addWidget(_hero);
    scrolledColumn->addSpacing(_item.type == MediaItemType::series ? 16 : 12);
    // The cast and the suggestions, one instance for the page's whole life.
    _sections = new TmdbEnrichmentSections(_item, scrolled);
    scrolledColumn->addWidget(_sections);
    scrolledColumn->addStretch(1);
    _scroll->setWidget(scrolled);
    column->addWidget(_scroll, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageScaffold(body, true, Qt::transparent, this));
}

// The stored indexes may be older than the loaded seasons, so they are clamped: index 4 with three
// seasons gives the last one, index 2. The empty checks must come first, since the upper bound
// would otherwise be -1 and lie below the lower one.
std::optional<MediaEpisode> MediaDetailsScreen::selectedEpisode() const
{
    if (_seasons.isEmpty())
        return std::nullopt;
    const MediaSeason &season = _seasons.at(std::clamp(_seasonIndex, 0, int(_seasons.size()) - 1));
    if (season.episodes.isEmpty())
        return std::nullopt;
    return season.episodes.at(std::clamp(_episodeIndex, 0, int(season.episodes.size()) - 1));
}

// The key that saved progress is stored under and that updatePlayback compares with the playing
// source: the item's id for a movie, an episode key for a series. It is empty while a series has
// no episode to select.
QString MediaDetailsScreen::playbackKey() const
{
    if (_item.type != MediaItemType::series)
        return _item.id;
    const std::optional<MediaEpisode> episode = selectedEpisode();
    return episode ? episodeProgressKey(_item.id, *episode) : QString();
}

// Runs at every refresh of the binding, so each step has to be repeatable. Details come first
// because the selected episode, the cover and the buttons all depend on _shown and _seasons.
void MediaDetailsScreen::build(ConsumerBinding &b)
{
    const AsyncValue<std::optional<MediaDetails>> details = b.watch(mediaDetailsProvider(_item));
    // Only a result without an error is remembered, so a failed reload cannot overwrite the last
    // good details.
    if (details.hasValue() && !details.hasError())
        _lastDetails = *details.valueOrNull();
    // While there is no value, during a load or after a failure, the page keeps showing the last
    // good details. With none at all it shows the item it was opened with and no seasons.
    const std::optional<MediaDetails> shown = details.hasValue() ? *details.valueOrNull() : _lastDetails;
    _shown = shown ? shown->item : _item;
    _seasons = shown ? shown->seasons : QList<MediaSeason>();

    // A series opens on, and keeps moving to, the episode watched last.
    if (_item.type == MediaItemType::series) {
        const AsyncValue<std::optional<PlaybackProgress>> latest = b.watch(latestSeriesEpisodeProgressProvider(_item.id));
        const std::optional<PlaybackProgress> progress =
            latest.hasValue() && !latest.hasError() ? *latest.valueOrNull() : std::nullopt;
        // The page jumps only when the latest key differs from the one it followed last. If it
        // followed episode 3 and the user picks 5, new positions for 3 do not pull it back; once 5
        // has been watched, the key changes and is followed. The key is stored only when the
        // episode is found, so a jump that comes before the seasons have loaded is tried again
        // later.
        if (progress && progress->mediaId != _followedKey) {
            if (const std::optional<EpisodePosition> found = findEpisodeByProgressKey(_item.id, _seasons, progress->mediaId)) {
                _seasonIndex = found->season;
                _episodeIndex = found->episode;
                _followedKey = progress->mediaId;
            }
        }
    }

    const AppLocalizations &texts = AppLocalizations::of(this);
    _topBar->titleLabel()->setText(texts.text(_item.type == MediaItemType::series ? AppText::series : AppText::movies));
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    // The expiry is left out while it loads and when it fails, so the bar never shows an outdated
    // date.
    _topBar->setExpiresAt(expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt));
    _refresh->setLabel(texts.text(AppText::refresh));
    // A retry hides the button and shows the loading bar in its place; if it fails again, the
    // button returns.
    _refresh->setVisible(details.hasError() && !details.isLoading());
    _loadingBar->setVisible(details.isLoading());

    // The order matters: updateHero may move the action row to a new cover, which hides it, and
    // sets the trailer address. updatePlayback then shows the row again and reads that address.
    updateHero(b, shown);
    updatePlayback(b, shown);
}

// Compares a key of what the cover shows with the key it was built from and makes a new cover only
// on a change; the checkpoint panel works the same way with its own key. Rebuilding at each
// refresh would recreate the artwork on every position update during playback.
void MediaDetailsScreen::updateHero(ConsumerBinding &b, const std::optional<MediaDetails> &details)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString language = appLanguageCode(texts.language());
    // TMDB data counts only when the lookup has succeeded and matched a title; otherwise the
    // item's own images are used.
    const AsyncValue<TmdbEnrichment> enrichment = b.watch(tmdbEnrichmentProvider(_item));
    const std::optional<TmdbContent> tmdb =
        enrichment.hasValue() && !enrichment.hasError() && enrichment.valueOrNull()->matched
            ? enrichment.valueOrNull()->details
            : std::nullopt;

    // The backdrop: the TMDB backdrop, the item's, then the posters.
    std::optional<QString> backdrop;
    // The first address that is not blank wins: without a TMDB backdrop and with an item backdrop
    // of spaces, the TMDB poster is taken.
    for (const std::optional<QString> &raw :
         {tmdb ? tmdb->backdropUrl : std::nullopt, _shown.backdropUrl, tmdb ? tmdb->posterUrl : std::nullopt, _shown.posterUrl})
        if (!backdrop && raw && !raw->trimmed().isEmpty())
            backdrop = raw;
    const AsyncValue<FavoriteIds> favorites = b.watch(favoriteMediaIdsProvider);
    // While the favourites load, and when they fail, the title is shown as not favourite.
    const bool favorite = !favorites.hasError() && favorites.valueOr({}).contains(_item.id);
    // A change in one of these values is what replaces the cover. Data newly shown there has to be
    // added here as well, or a change in it alone leaves the old panel standing.
    const QString coverKey = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                 .arg(_shown.title, _shown.plot.value_or(QString()), backdrop.value_or(QString()))
                                 .arg(details.has_value())
                                 .arg(favorite)
                                 .arg(details ? details->genre.value_or(QString()) + details->duration.value_or(QString()) : QString());
    if (coverKey != _coverKey) {
        _coverKey = coverKey;
        // Both widgets are children of the old cover and would be deleted with it, so they are
        // taken out first and given to the new one below.
        _actions->setParent(nullptr);
        _checkpointBox->setParent(nullptr);
        delete _cover;
        QPointer<ProviderContainer> container = _container;
        const MediaItem item = _item;
        MediaCoverPanel::Parts parts;
        parts.item = _shown;
        parts.details = details;
        parts.artwork = new FramedSeriesArtwork(backdrop, new MediaArtwork(_shown, true));
        parts.isFavorite = favorite;
        // The callback copies the container and the item instead of using the page, so a toggle
        // does not depend on the page still being there.
        parts.onToggleFavorite = [container, item] {
            if (container)
                detach(toggleFavoriteMedia(container, item), lcDetails, "changing a favourite");
        };
        parts.playbackSection = _actions;
        parts.checkpointPanel = _checkpointBox;
        _cover = new MediaCoverPanel(parts, _hero);
        // Changing a widget's parent hides it, so the box has to be shown again. The action row
        // gets the same treatment from updatePlayback.
        _checkpointBox->show();
        _cover->setObjectName(QStringLiteral("details-cover"));
        _hero->layout()->addWidget(_cover);
    }

    // The checkpoint of the last viewing.
    std::optional<PlaybackProgress> progress;
    // A series shows the checkpoint of the episode watched last, which can differ from the one
    // selected now; a movie shows its own.
    if (_item.type == MediaItemType::series) {
        const AsyncValue<std::optional<PlaybackProgress>> latest = b.watch(latestSeriesEpisodeProgressProvider(_item.id));
        if (latest.hasValue() && !latest.hasError())
            progress = *latest.valueOrNull();
    } else {
        const AsyncValue<std::optional<PlaybackProgress>> saved = b.watch(playbackProgressProvider(_item.id));
        if (saved.hasValue() && !saved.hasError())
            progress = *saved.valueOrNull();
    }
    std::optional<QString> episodeLine;
    std::optional<QString> episodeTitle;
    // An episode that is not in the loaded seasons leaves both lines empty; the checkpoint itself
    // is still shown.
    if (progress && _item.type == MediaItemType::series)
        if (const std::optional<EpisodePosition> found = findEpisodeByProgressKey(_item.id, _seasons, progress->mediaId)) {
            episodeLine = episodeLabel(texts, _seasons.at(found->season), found->episode);
            episodeTitle = _seasons.at(found->season).episodes.at(found->episode).title;
        }
    // An empty key means no checkpoint: nothing has been watched, or the position is below one
    // millisecond. The language is part of the key so that switching it replaces the panel's
    // texts.
    const QString key = progress && progress->positionMs >= 1
                            ? QStringLiteral("%1/%2/%3/%4/%5/%6")
                                  .arg(progress->mediaId)
                                  .arg(progress->positionMs)
                                  .arg(progress->durationMs)
                                  .arg(progress->isCompleted)
                                  .arg(episodeLine.value_or(QString()), language)
                            : QString();
    if (key != _checkpointKey) {
        _checkpointKey = key;
        delete _checkpoint;
        // Cleared because an empty key makes no new panel, and the next change would otherwise
        // delete the old one a second time.
        _checkpoint = nullptr;
        if (!key.isEmpty()) {
            _checkpoint = new PlaybackCheckpointPanel({progress->positionMs, progress->durationMs, progress->isCompleted},
                                                      _item.type == MediaItemType::series, episodeLine, episodeTitle);
            _checkpoint->setObjectName(QStringLiteral("details-checkpoint"));
            _checkpointSlot->addWidget(_checkpoint);
        }
    }

    // The trailer, only from an address the browser may be given.
    const std::optional<QString> trailer = enrichment.hasValue() && !enrichment.hasError()
                                               ? enrichment.valueOrNull()->trailerUrl
                                               : std::nullopt;
    // An empty address stands for no trailer, and updatePlayback hides the button on it.
    _trailerAddress = trailer && isTrailerAddressAllowed(*trailer) ? trailer->trimmed() : QString();
}

// Sets the visibility, labels and icons of the action row from the selected episode and its
// progress. A movie always has the row; a series has it only when an episode can be selected.
void MediaDetailsScreen::updatePlayback(ConsumerBinding &b, const std::optional<MediaDetails> &details)
{
    Q_UNUSED(details);
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool series = _item.type == MediaItemType::series;
    const std::optional<MediaEpisode> episode = selectedEpisode();
    const bool shown = !series || episode.has_value();
    _actions->setVisible(shown);
    if (!shown)
        return;
    const QString key = playbackKey();
    const std::shared_ptr<PlaybackController> controller = b.watch(playbackControllerProvider);
    // The live position of what plays here replaces the saved one.
    std::optional<PlaybackProgress> progress;
    const PlaybackViewStatePtr state = controller ? controller->state() : nullptr;
    // The live state counts only when the playing source is this movie or the selected episode and
    // its length is known. Until then the saved progress stands in, for instance while the player
    // is still opening the file.
    if (state && state->source && state->source->id == key && state->duration.count() > 0) {
        // The division by 1000 brings the player's counts to the milliseconds of the saved
        // progress: 90,500,000 becomes 90,500.
        progress = PlaybackProgress{key, state->position.count() / 1000, state->duration.count() / 1000, 0, false};
    } else {
        const AsyncValue<std::optional<PlaybackProgress>> saved = b.watch(playbackProgressProvider(key));
        if (saved.hasValue() && !saved.hasError())
            progress = *saved.valueOrNull();
    }
    // The resume label below reads the progress without checking it, so isResumable has to be
    // false when there is none.
    _resumable = isResumable(progress);

    _play->setVisible(!series);
    _play->setLabel(texts.text(AppText::play));
    _play->setIcon(_resumable ? Icons::playCircle : Icons::playArrow);
    _watchEpisodes->setVisible(series && !_seasons.isEmpty());
    _watchEpisodes->setLabel(texts.text(AppText::watchEpisodes));
    _resume->setVisible(!series && _resumable);
    if (_resumable)
        _resume->setLabel(resumeLabel(texts.text(AppText::resume), progress->positionMs));
    _trailer->setVisible(!_trailerAddress.isEmpty());
    _trailer->setLabel(texts.text(AppText::trailer));
}

// ---- actions

void MediaDetailsScreen::startPlayback(bool startOver)
{
    // There is no container before the page has first been shown.
    if (!_container)
        return;
    // The item and key are copied at the click, so picking another episode afterwards does not
    // affect this start.
    detach(runPlayback(this, _container, _shown, playbackKey(), startOver), lcDetails, "starting playback");
}

// A static coroutine with arguments by value, so it keeps running when the page closes in the
// middle. It records the title, clears the saved position when starting over, looks up the TMDB
// id, and only then plays. The container is checked again after waits, since it can be destroyed
// during any of them.
QCoro::Task<void> MediaDetailsScreen::runPlayback(QPointer<MediaDetailsScreen> self, QPointer<ProviderContainer> container,
                                                  MediaItem item, QString progressKey, bool startOver)
{
    try {
        if (!container)
            co_return;
        container->notifier(selectedChannelProvider)->set(std::nullopt);
        // The shared pointer keeps the controller alive across the waits below, even if the
        // container goes away.
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        // The recent list is a convenience: a store that refuses it never keeps the title from playing.
        try {
            QCoro::Task<void> recording = container->notifier(recentMediaItemsProvider)->record(item);
            co_await std::move(recording);
        } catch (const std::exception &error) {
            qCWarning(lcDetails) << "could not record the title as recently watched:" << error.what();
        }
        if (startOver && container) {
            // Waited for before playback starts, so the old position is gone by then. The
            // invalidation makes the page read the cleared progress and drop its Resume button.
            co_await controller->clearSavedProgress(progressKey);
            if (container)
                container->invalidate(playbackProgressProvider(progressKey));
        }
        // The TMDB id: the item's own, else the enrichment's; a failing lookup only leaves it out.
        QCoro::Task<std::optional<QString>> resolving = resolveTmdbId(container, item);
        const std::optional<QString> tmdbId = co_await std::move(resolving);
        if (!container)
            co_return;
        const PlaybackHeaders headers = container->read(playbackHeadersProvider);
        co_await controller->playMediaItem(item, headers, tmdbId);
        // Only a movie goes on to the fullscreen player, and only while the page that would open
        // it still exists.
        if (self && item.type == MediaItemType::movie)
            co_await openFullscreenPlayer(self, controller.get());
    } catch (const std::exception &error) {
        qCWarning(lcDetails) << "starting playback failed:" << error.what();
    } catch (...) {
        qCWarning(lcDetails) << "starting playback failed";
    }
    // Emitted at the end of the attempt, after a caught failure too, but not after the early
    // returns above or once the page is gone.
    if (self)
        emit self->playbackStarted();
}

void MediaDetailsScreen::selectSeason(int index)
{
    _seasonIndex = index;
    // The old episode index belonged to another season, so the new one starts at its first
    // episode.
    _episodeIndex = 0;
    if (_binding)
        _binding->markNeedsRefresh();
}

void MediaDetailsScreen::selectEpisode(int index)
{
    _episodeIndex = index;
    if (_binding)
        _binding->markNeedsRefresh();
}

// Hands the episodes view a copy of the seasons and selection as they are now. Picks made there
// come back through the two callbacks, which update this page's indexes and refresh it.
void MediaDetailsScreen::openEpisodes()
{
    if (_seasons.isEmpty())
        return;
    SeriesEpisodesOptions options;
    options.series = _shown;
    options.seasons = _seasons;
    options.seasonIndex = std::clamp(_seasonIndex, 0, int(_seasons.size()) - 1);
    options.episodeIndex = _episodeIndex;
    QPointer<MediaDetailsScreen> self(this);
    options.onSeasonSelected = [self](int season) {
        if (self)
            self->selectSeason(season);
    };
    options.onEpisodeReported = [self](int episode) {
        if (self)
            self->selectEpisode(episode);
    };
    // The wide episodes page in a dialog from 700 pixels of window width on, else the compact dialog.
    if (AppLayout::of(this).size().width() >= 700)
        SeriesEpisodesPage::show(this, options);
    else
        SeriesEpisodesDialog::show(this, options);
}

void MediaDetailsScreen::openTrailer()
{
    openTrailerUrl(_trailerAddress);
}

// Called by the back action and by the destructor. While a window is torn down the container may
// already be gone or disposed, so both are checked before it is read. Exceptions are caught here
// because one that escaped a destructor would end the program.
void MediaDetailsScreen::stopPlaybackIfActive()
{
    if (!_container || _container->isDisposed())
        return;
    try {
        const std::shared_ptr<PlaybackController> controller = _container->read(playbackControllerProvider);
        if (controller && !controller->isDisposed() && controller->state()->source)
            controller->leavePage();
    } catch (const std::exception &error) {
        qCWarning(lcDetails) << "could not let go of the playback:" << error.what();
    }
}

void MediaDetailsScreen::handleBack()
{
    stopPlaybackIfActive();
    // Set before the pop, because popping can destroy the page and its destructor would stop the
    // playback again. When the navigator refuses, the page stays and the flag is taken back, so a
    // later close by another way still lets go of the playback.
    _leaving = true;
    if (Navigator *navigator = Navigator::of(this))
        if (!navigator->maybePop())
            _leaving = false;
}

} // namespace kestro
