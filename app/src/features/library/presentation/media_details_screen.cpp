#include "features/library/presentation/media_details_screen.h"

#include "app/providers.h"
#include "buttons/app_button.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "core/widgets/app_page_scaffold.h"
#include "core/widgets/section_top_bar.h"
#include "core/widgets/star_rating.h"
#include "features/library/application/media_details_rules.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/library/domain/artwork_url.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/player_screen.h"
#include "images/network_image_loader.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/playback_outcome_views.h"
#include "plugins/url_launcher/url_launcher.h"
#include "posters/reference_poster.h"
#include "state/consumer_binding.h"
#include "text/kestro_label.h"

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
constexpr KestroIcon refresh{0xe5d5};
} // namespace Icons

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

} // namespace

// The artwork box: the poster (or backdrop) covering it, the generated poster while none shows.
class MediaDetailsScreen::Artwork final : public QWidget {
public:
    explicit Artwork(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("details-artwork")); }

    void setItem(const MediaItem &item, const QStringList &addresses)
    {
        _title = item.title;
        if (addresses == _addresses)
            return;
        _addresses = addresses;
        _current = 0;
        _image = {};
        load();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(clip);
        if (_image.isNull()) {
            ReferencePosterFallback::paint(painter, QRectF(rect()), _title, true, AppThemeContext::textTheme(this),
                                           layoutDirection());
            return;
        }
        const QSizeF size = QSizeF(_image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                                 size.height()),
                          _image);
    }

private:
    void load()
    {
        if (_current >= _addresses.size())
            return;
        ImageRequest request;
        request.url = _addresses.at(_current);
        request.decodeWidth = std::clamp(int(std::lround(640 * devicePixelRatioF())), 160, 1280);
        NetworkImageLoader &loader = NetworkImageLoader::instance();
        if (std::optional<QImage> cached = loader.cached(request)) {
            _image = *cached;
            return;
        }
        const QString address = request.url;
        loader.load(request, this, [this, address](const ImageResult &result) {
            if (_current >= _addresses.size() || _addresses.at(_current) != address)
                return;
            if (result.ok()) {
                _image = result.image;
                update();
            } else {
                ++_current;
                load();
            }
        });
    }

    QString _title;
    QStringList _addresses;
    int _current = 0;
    QImage _image;
};

void MediaDetailsScreen::setTrailerLauncher(TrailerLauncher launcher)
{
    trailerLauncher() = std::move(launcher);
}

bool openTrailerUrl(const QString &address)
{
    if (!isTrailerAddressAllowed(address))
        return false;
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    return trailerLauncher() && trailerLauncher()(url);
}

QCoro::Task<void> showMediaDetails(QWidget *context, MediaItem item)
{
    QPointer<QWidget> where(context);
    // After the tap that asked for it has been handled.
    QPromise<void> turn;
    QFuture<void> next = turn.future();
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
            if (_binding)
                _binding->markNeedsRefresh();
        });
    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
}

void MediaDetailsScreen::buildLayout()
{
    const bool series = _item.type == MediaItemType::series;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    SectionTopBar::Options bar;
    bar.title = series ? QStringLiteral("Series") : QStringLiteral("Movies");
    bar.selectedSection = series ? 2 : 1;
    QPointer<MediaDetailsScreen> self(this);
    bar.onBack = [self] {
        if (self)
            self->handleBack();
    };
    _topBar = new SectionTopBar(bar, body);
    column->addWidget(_topBar);

    _refresh = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self && self->_container)
            self->_container->invalidate(mediaDetailsProvider(self->_item));
    }, body);
    _refresh->setObjectName(QStringLiteral("details-refresh"));
    _refresh->setIcon(Icons::refresh);
    column->addWidget(_refresh, 0, Qt::AlignTrailing);
    _refresh->hide();
    column->addSpacing(12);

    _loadingBar = new QWidget(body);
    _loadingBar->setObjectName(QStringLiteral("details-loading"));
    _loadingBar->setFixedHeight(3);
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

    // The hero: the artwork beside (or, compact, above) the facts, the checkpoint and the actions.
    _hero = new QWidget(scrolled);
    _hero->setObjectName(QStringLiteral("details-hero"));
    auto *heroRow = new QBoxLayout(QBoxLayout::LeftToRight, _hero);
    heroRow->setContentsMargins(0, 0, 0, 0);
    heroRow->setSpacing(24);
    _artwork = new Artwork(_hero);
    _artwork->setFixedSize(300, 444);
    heroRow->addWidget(_artwork, 0, Qt::AlignTop);
    auto *facts = new QWidget(_hero);
    auto *factsColumn = new QVBoxLayout(facts);
    factsColumn->setContentsMargins(0, 0, 0, 0);
    factsColumn->setSpacing(10);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    _title = new KestroLabel(QString(), facts);
    _title->setObjectName(QStringLiteral("details-title"));
    _title->setTextStyle(text.headlineMedium.withWeight(800).withColor(tokens.textPrimary));
    _title->setMaxLines(2);
    factsColumn->addWidget(_title);
    _facts = new KestroLabel(QString(), facts);
    _facts->setObjectName(QStringLiteral("details-facts"));
    _facts->setTextStyle(text.titleSmall.withColor(tokens.textSecondary));
    _facts->setMaxLines(2);
    factsColumn->addWidget(_facts);
    _extra = new KestroLabel(QString(), facts);
    _extra->setObjectName(QStringLiteral("details-extra"));
    _extra->setTextStyle(text.bodyMedium.withColor(tokens.textMuted));
    _extra->setMaxLines(3);
    factsColumn->addWidget(_extra);
    _description = new KestroLabel(QString(), facts);
    _description->setObjectName(QStringLiteral("details-description"));
    _description->setTextStyle(text.bodyLarge.withColor(tokens.textSecondary));
    _description->setMaxLines(8);
    factsColumn->addWidget(_description);
    _checkpointSlot = new QVBoxLayout;
    _checkpointSlot->setContentsMargins(0, 0, 0, 0);
    factsColumn->addLayout(_checkpointSlot);

    _actions = new QWidget(facts);
    _actions->setObjectName(QStringLiteral("cover-actions-row"));
    auto *actionRow = new QHBoxLayout(_actions);
    actionRow->setContentsMargins(0, 4, 0, 0);
    actionRow->setSpacing(8);
    _play = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self)
            self->startPlayback(self->_resumable);
    }, _actions);
    _play->setObjectName(QStringLiteral("details-play"));
    _play->setCursor(Qt::PointingHandCursor);
    _play->setMinimumWidth(132);
    actionRow->addWidget(_play, 132);
    _watchEpisodes = new AppButton(QString(), AppButtonVariant::primary, {}, _actions);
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
    factsColumn->addWidget(_actions, 0, Qt::AlignLeading);
    factsColumn->addStretch(1);
    heroRow->addWidget(facts, 1);
    scrolledColumn->addWidget(_hero);
    scrolledColumn->addStretch(1);
    _scroll->setWidget(scrolled);
    column->addWidget(_scroll, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageScaffold(body, true, Qt::transparent, this));
}

std::optional<MediaEpisode> MediaDetailsScreen::selectedEpisode() const
{
    if (_seasons.isEmpty())
        return std::nullopt;
    const MediaSeason &season = _seasons.at(std::clamp(_seasonIndex, 0, int(_seasons.size()) - 1));
    if (season.episodes.isEmpty())
        return std::nullopt;
    return season.episodes.at(std::clamp(_episodeIndex, 0, int(season.episodes.size()) - 1));
}

QString MediaDetailsScreen::playbackKey() const
{
    if (_item.type != MediaItemType::series)
        return _item.id;
    const std::optional<MediaEpisode> episode = selectedEpisode();
    return episode ? episodeProgressKey(_item.id, episode->id) : QString();
}

void MediaDetailsScreen::build(ConsumerBinding &b)
{
    const AsyncValue<std::optional<MediaDetails>> details = b.watch(mediaDetailsProvider(_item));
    if (details.hasValue() && !details.hasError())
        _lastDetails = *details.valueOrNull();
    const std::optional<MediaDetails> shown = details.hasValue() ? *details.valueOrNull() : _lastDetails;
    _shown = shown ? shown->item : _item;
    _seasons = shown ? shown->seasons : QList<MediaSeason>();

    // A series opens on, and keeps moving to, the episode watched last.
    if (_item.type == MediaItemType::series) {
        const AsyncValue<std::optional<PlaybackProgress>> latest = b.watch(latestSeriesEpisodeProgressProvider(_item.id));
        const std::optional<PlaybackProgress> progress =
            latest.hasValue() && !latest.hasError() ? *latest.valueOrNull() : std::nullopt;
        if (progress && progress->mediaId != _followedKey) {
            if (const std::optional<EpisodePosition> found = findEpisodeByKey(_seasons, _item.id, progress->mediaId)) {
                _seasonIndex = found->season;
                _episodeIndex = found->episode;
                _followedKey = progress->mediaId;
            }
        }
    }

    const AppLocalizations &texts = AppLocalizations::of(this);
    _topBar->titleLabel()->setText(texts.text(_item.type == MediaItemType::series ? AppText::series : AppText::movies));
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    _topBar->setExpiresAt(expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt));
    _refresh->setLabel(texts.text(AppText::refresh));
    _refresh->setVisible(details.hasError() && !details.isLoading());
    _loadingBar->setVisible(details.isLoading());

    const bool compact = AppLayout::of(this).compact() || AppLayout::of(this).size().width() < 700;
    if (auto *row = qobject_cast<QBoxLayout *>(_hero->layout()))
        row->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (compact)
        _artwork->setFixedSize(std::max(160, std::min(300, width() - 32)), std::max(160, std::min(300, width() - 32)) * 37 / 25);
    else
        _artwork->setFixedSize(300, 444);

    updateHero(b, shown);
    updatePlayback(b, shown);
}

void MediaDetailsScreen::updateHero(ConsumerBinding &b, const std::optional<MediaDetails> &details)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString language = appLanguageCode(texts.language());
    const AsyncValue<TmdbEnrichment> enrichment = b.watch(tmdbEnrichmentProvider(_item));
    const std::optional<TmdbContent> tmdb =
        enrichment.hasValue() && !enrichment.hasError() && enrichment.valueOrNull()->matched
            ? enrichment.valueOrNull()->details
            : std::nullopt;

    // Artwork: the poster first, then the backdrops.
    QStringList addresses;
    for (const std::optional<QString> &raw :
         {_shown.posterUrl, tmdb ? tmdb->posterUrl : std::nullopt, _shown.backdropUrl, tmdb ? tmdb->backdropUrl : std::nullopt})
        if (raw)
            for (const QString &address : artworkUrls(QJsonValue(*raw)))
                if (!addresses.contains(address))
                    addresses.append(address);
    _artwork->setItem(_shown, addresses);

    _title->setText(_shown.title);
    QStringList facts;
    if (_shown.year && !_shown.year->trimmed().isEmpty())
        facts.append(_shown.year->trimmed());
    if (const std::optional<double> rating = StarRating::value(_shown.rating))
        facts.append(QStringLiteral("\u2605 ") + StarRating::text(*rating));
    if (!_shown.category.isEmpty())
        facts.append(_shown.category);
    if (_item.type == MediaItemType::series && !_seasons.isEmpty())
        facts.append(texts.text(AppText::seasons) + QStringLiteral(": ") + QString::number(_seasons.size()));
    _facts->setText(facts.join(QStringLiteral("  \u2022  ")));
    QStringList extra;
    if (details) {
        if (details->genre && !details->genre->isEmpty())
            extra.append(texts.text(AppText::genre) + QStringLiteral(": ") + *details->genre);
        if (details->director && !details->director->isEmpty())
            extra.append(texts.text(AppText::director) + QStringLiteral(": ") + *details->director);
        if (details->duration && !details->duration->isEmpty())
            extra.append(texts.text(AppText::runtime) + QStringLiteral(": ") + *details->duration);
        if (details->releaseDate && !details->releaseDate->isEmpty())
            extra.append(texts.text(AppText::releaseDate) + QStringLiteral(": ") + *details->releaseDate);
    }
    _extra->setText(extra.join(QStringLiteral("   ")));
    _extra->setVisible(!extra.isEmpty());
    const QString plot = _shown.plot.value_or(QString()).trimmed();
    _description->setText(plot.isEmpty() ? texts.text(AppText::noDetailedSynopsisWasProvidedBy) : plot);

    // The checkpoint of the last viewing.
    std::optional<PlaybackProgress> progress;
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
    if (progress && _item.type == MediaItemType::series)
        if (const std::optional<EpisodePosition> found = findEpisodeByKey(_seasons, _item.id, progress->mediaId)) {
            episodeLine = episodeLabel(language, _seasons.at(found->season), found->episode);
            episodeTitle = _seasons.at(found->season).episodes.at(found->episode).title;
        }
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
    _trailerAddress = trailer && isTrailerAddressAllowed(*trailer) ? trailer->trimmed() : QString();
}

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
    if (state && state->source && state->source->id == key && state->duration.count() > 0) {
        progress = PlaybackProgress{key, state->position.count() / 1000, state->duration.count() / 1000, 0, false};
    } else {
        const AsyncValue<std::optional<PlaybackProgress>> saved = b.watch(playbackProgressProvider(key));
        if (saved.hasValue() && !saved.hasError())
            progress = *saved.valueOrNull();
    }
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
    if (!_container)
        return;
    runPlayback(this, _container, _shown, playbackKey(), startOver);
}

QCoro::Task<void> MediaDetailsScreen::runPlayback(QPointer<MediaDetailsScreen> self, QPointer<ProviderContainer> container,
                                                  MediaItem item, QString progressKey, bool startOver)
{
    try {
        if (!container)
            co_return;
        container->notifier(selectedChannelProvider)->set(std::nullopt);
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        co_await container->notifier(recentMediaItemsProvider)->record(item);
        if (startOver && container) {
            co_await controller->clearSavedProgress(progressKey);
            if (container)
                container->invalidate(playbackProgressProvider(progressKey));
        }
        // The TMDB id: the item's own, else the enrichment's; a failing lookup only leaves it out.
        std::optional<QString> tmdbId;
        if (item.tmdbId && !item.tmdbId->trimmed().isEmpty()) {
            tmdbId = item.tmdbId->trimmed();
        } else if (container) {
            try {
                const auto repository = container->read(tmdbEnrichmentRepositoryProvider);
                const TmdbEnrichment enrichment = co_await repository->load(item);
                if (enrichment.details)
                    tmdbId = QString::number(enrichment.details->id);
            } catch (const std::exception &error) {
                qCWarning(lcDetails) << "no TMDB id for playback:" << error.what();
            }
        }
        if (!container)
            co_return;
        const PlaybackHeaders headers = container->read(playbackHeadersProvider);
        co_await controller->playMediaItem(item, headers, tmdbId);
        if (self && item.type == MediaItemType::movie)
            co_await openFullscreenPlayer(self, controller.get());
    } catch (const std::exception &error) {
        qCWarning(lcDetails) << "starting playback failed:" << error.what();
    } catch (...) {
        qCWarning(lcDetails) << "starting playback failed";
    }
    if (self)
        emit self->playbackStarted();
}

void MediaDetailsScreen::selectSeason(int index)
{
    _seasonIndex = index;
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

void MediaDetailsScreen::openTrailer()
{
    openTrailerUrl(_trailerAddress);
}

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
    _leaving = true;
    if (Navigator *navigator = Navigator::of(this))
        if (!navigator->maybePop())
            _leaving = false;
}

} // namespace kestro
