/*
 * Shows the seasons of a series and their episodes, and starts playback from them.
 * SeriesEpisodePanel is the shared core: it holds the resume button, the season's heading and a
 * grid whose cells EpisodeCardPainter draws. The wide page puts a list of seasons beside the panel
 * and the compact dialog a dropdown above it; both pass a choice on through setSeasonIndex. A
 * season change first gives the painter the new episodes without progress, then refreshes the
 * binding, which watches the stored progress for that season and repaints the grid.
 */
#include "features/library/presentation/series_episodes_view.h"

#include "features/player/application/player_providers.h"
#include "buttons/app_button.h"
#include "category/category_list_item.h"
#include "choice/app_dropdown_button.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/lazy_consumer_binding.h"
#include "widgets/star_rating.h"
#include "dialogs/app_modal.h"
#include "dialogs/kestro_dialog_header.h"
#include "dialogs/kestro_modal.h"
#include "features/library/application/media_artwork_rules.h"
#include "features/library/application/series_episodes.h"
#include "features/library/presentation/artwork_chain.h"
#include "features/library/presentation/library_icons.h"
#include "features/library/presentation/media_artwork.h"
#include "features/library/presentation/media_card.h"
#include "grid/app_scrollable_grid.h"
#include "grid/grid_geometry.h"
#include "grid/grid_layout.h"
#include "kit/kestro_icon_view.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "panels/premium_panel.h"
#include "posters/reference_poster.h"
#include "text/app_marquee_text.h"
#include "text/kestro_text_chip.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(lcEpisodesView, "kestro.library.episodes.view")

constexpr auto kMarqueeDelay = std::chrono::seconds(3);
constexpr auto kMarqueeCycle = std::chrono::seconds(6);

AppMarqueeText *marquee(const AppTextStyle &style, QWidget *parent = nullptr)
{
    auto *text = new AppMarqueeText({}, parent);
    text->setTextStyle(style);
    text->setStartDelay(kMarqueeDelay);
    text->setMinimumCycle(kMarqueeCycle);
    return text;
}

// The rounded panel of the wide view's two columns, with an optional title row.
QWidget *workspacePanel(QWidget *child, const QString &objectName, const QString &title = {})
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a title the row and its spacing are left out and the child fills the panel.
    if (!title.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new KestroIconView(LibraryIcons::videoCollection, 18);
        icon->setColor(AppThemeContext::appTokens(content).accent);
        row->addWidget(icon);
        auto *text = marquee(AppThemeContext::textTheme(content).titleSmall.withWeight(700));
        text->setText(title);
        row->addWidget(text, 1);
        column->addLayout(row);
        column->addSpacing(12);
    }
    column->addWidget(child, 1);
    auto *panel = new PremiumPanel(content, QMargins(12, 12, 12, 12), 16);
    panel->setObjectName(objectName);
    return panel;
}

} // namespace

// ---- episode cards

EpisodeCardPainter::EpisodeCardPainter(QWidget *context, std::function<void(int)> repaint, NetworkImageLoader *loader)
    : _context(context), _repaint(std::move(repaint)), _artwork(std::make_unique<CardArtworkCache>(context, loader, 128))
{
}

// Defined here, where CardArtworkCache is a complete type, as std::unique_ptr needs in order to
// delete it.
EpisodeCardPainter::~EpisodeCardPainter() = default;

// Leaves the progress and the grid untouched; applySeason resets the first and updates the second.
void EpisodeCardPainter::setSeason(const MediaItem &series, const MediaSeason &season)
{
    _series = series;
    _season = season;
}

// The map is keyed by episodeProgressKey. No repaint follows from here, so the caller has to
// update the grid.
void EpisodeCardPainter::setProgress(const QHash<QString, PlaybackProgress> &progress)
{
    _progress = progress;
}

// Empty both for an index outside the season and for an episode without stored progress, so
// isStarted and progressValue need no range check of their own.
std::optional<PlaybackProgress> EpisodeCardPainter::progressOf(int index) const
{
    if (index < 0 || index >= _season.episodes.size())
        return std::nullopt;
    const auto it = _progress.constFind(episodeProgressKey(_series.id, _season.episodes[index]));
    if (it == _progress.cend())
        return std::nullopt;
    return it.value();
}

bool EpisodeCardPainter::isStarted(int index) const
{
    const std::optional<PlaybackProgress> progress = progressOf(index);
    // A stored entry at position 0 does not count as started, so the card keeps its plain look.
    return progress && progress->positionMs > 0;
}

double EpisodeCardPainter::progressValue(int index) const
{
    const std::optional<PlaybackProgress> progress = progressOf(index);
    return progress ? progress->fraction() : 0.0;
}

// Paints from the back to the front: card, artwork, badges, text, progress bar and at last the
// focus frame. The theme is read on each paint, so nothing of it has to be kept up to date in the
// painter.
void EpisodeCardPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    if (cell.index < 0 || cell.index >= _season.episodes.size())
        return;
    const MediaEpisode &episode = _season.episodes[cell.index];
    const AppThemeTokens tokens = AppThemeContext::appTokens(_context);
    const AppTextTheme text = AppThemeContext::textTheme(_context);
    const bool started = isStarted(cell.index);
    const QRectF box = cell.rect;
    const double ratio = _context ? _context->devicePixelRatioF() : 1.0;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(started ? tokens.accent : tokens.outline, 1));
    painter.setBrush(started ? withOpacity(tokens.accent, 0.14) : tokens.cardFill);
    // A 1 pixel pen is centred on its path; moving the path in by half a pixel keeps the whole
    // outline inside the cell.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const AppTextStyle titleStyle = text.labelSmall;
    const AppTextStyle durationStyle = text.labelSmall.withSize(10).withColor(tokens.textMuted);
    const double titleLine = titleStyle.lineHeightPixels();
    const double durationLine = durationStyle.lineHeightPixels();
    const double barHeight = 2;
    // Height kept free under the artwork. With a title line of 16 and a duration line of 14 it is
    // 4 + 16 + 14 + 4 + 2 = 40, so a cell 200 high has 160 left for the picture.
    const double below = 4 + titleLine + durationLine + 4 + barHeight;
    // Clamped at zero so that a very low cell does not give a rectangle of negative height.
    const QRectF art(box.left(), box.top(), box.width(), std::max(0.0, box.height() - below));

    // The artwork area, rounded at the top.
    QPainterPath clip;
    // The rounded shape reaches one radius below the artwork, which puts its lower corners
    // outside. Cutting it with the artwork's own rectangle then leaves only the top corners round.
    clip.addRoundedRect(art.adjusted(0, 0, 0, radius), radius, radius);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setClipRect(art, Qt::IntersectClip);
    // Episodes and the series share one cache, so the prefix keeps an episode id from meeting an
    // equal series id.
    const QString stillKey = QStringLiteral("episode:") + episode.id;
    const int index = cell.index;
    const QStringList still = MediaArtworkRules::clean(episode.artwork);
    // The width is asked for in device pixels, so the still stays sharp on a scaled display. The
    // callback repaints just this cell when the chain reports a change.
    ArtworkChain &own = _artwork->chainFor(stillKey, still, int(std::lround(stillBaseWidth * ratio)), [this, index] {
        if (_repaint)
            _repaint(index);
    });
    if (own.phase() == ArtworkChain::Phase::Shown) {
        paintImageCovering(painter, art, own.image());
    } else {
        // The series' own artwork stands in, as on the details page.
        const bool showTitle = MediaArtworkRules::fallbackShowsTitle(
            true, _context ? KestroGridGeometry::windowSizeOf(_context).width() : 1280);
        // The drawn fallback goes down first, and the series' image covers it once that has
        // loaded. The cell is therefore not blank while both pictures are still on their way.
        ReferencePosterFallback::paint(painter, art, _series.title, showTitle, text, cell.direction);
        // The key holds only the series id, so all cards without a still of their own ask for the
        // same chain.
        ArtworkChain &series = _artwork->chainFor(QStringLiteral("series:") + _series.id,
                                                  MediaArtworkRules::addresses(_series, true),
                                                  MediaArtworkRules::cacheWidth(true, ratio), [this, index] {
                                                      if (_repaint)
                                                          _repaint(index);
                                                  });
        if (series.phase() == ArtworkChain::Phase::Shown)
            paintImageCovering(painter, art, series.image());
    }
    // Ends the artwork clip; the badges and the text below are painted without it.
    painter.restore();

    // Number badge, rating and the play mark.
    QFont badgeFont = text.labelSmall.withSize(11).withWeight(700).font();
    const QString number = QString::number(cell.index + 1);
    const QFontMetricsF badgeMetrics(badgeFont);
    // The badge grows with the number: 5 pixels on either side of the text and 2 above and below.
    // A text 14 wide and 13 high gives a badge of 24 by 17.
    const QSizeF badgeSize(badgeMetrics.horizontalAdvance(number) + 10, badgeMetrics.height() + 4);
    // The number sits at the leading edge and the rating at the trailing one, so the two change
    // sides together in right-to-left layouts.
    const double badgeX = cell.direction == Qt::RightToLeft ? art.right() - 6 - badgeSize.width() : art.left() + 6;
    const QRectF badge(QPointF(badgeX, art.top() + 6), badgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.overlay);
    painter.drawRoundedRect(badge, 4, 4);
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, number);
    // An empty size means there is no rating to draw.
    const QSizeF rating = StarRating::sizeFor(episode.rating);
    if (!rating.isEmpty()) {
        const double x = cell.direction == Qt::RightToLeft ? art.left() + 6 : art.right() - 6 - rating.width();
        StarRating::paint(painter, QPointF(x, art.bottom() - 6 - rating.height()), episode.rating);
    }
    paintKestroIcon(painter, art, LibraryIcons::playArrow, 24, Qt::white);

    // Title, duration and progress.
    const QRectF titleBox(box.left() + 6, art.bottom() + 4, box.width() - 12, titleLine);
    const Qt::Alignment start = (cell.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.setFont(titleStyle.font());
    painter.setPen(titleStyle.color);
    painter.drawText(titleBox, start,
                     QFontMetricsF(titleStyle.font()).elidedText(episode.title, Qt::ElideRight, titleBox.width()));
    const QRectF durationBox(box.left() + 6, titleBox.bottom(), box.width() - 12, durationLine);
    painter.setFont(durationStyle.font());
    painter.setPen(durationStyle.color);
    // An episode without a duration draws an empty text; its line stays reserved, so cards in a
    // row keep the same layout.
    painter.drawText(durationBox, start,
                     QFontMetricsF(durationStyle.font())
                         .elidedText(episode.duration.value_or(QString()), Qt::ElideRight, durationBox.width()));
    const double value = progressValue(cell.index);
    if (value > 0) {
        // The bar grows from the leading edge. On a card 200 wide a value of 0.25 gives 50 pixels,
        // starting at the left, or 50 pixels before the right edge in right-to-left layouts.
        const double width = box.width() * value;
        const double x = cell.direction == Qt::RightToLeft ? box.right() - width : box.left();
        // Placed one pixel above the bottom so that the card's outline stays visible below it.
        painter.fillRect(QRectF(x, box.bottom() - barHeight - 1, width, barHeight), tokens.accent);
    }
    // Drawn last so nothing covers it; the 2 pixel pen is moved in by 1 to stay inside the cell.
    if (cell.hovered || cell.focusHighlight) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tokens.focusBorder, 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }
    painter.restore();
}

// ---- resume

SeriesResumeButton::SeriesResumeButton(MediaItem series, QList<MediaSeason> seasons, QWidget *parent)
    : QWidget(parent), _series(std::move(series)), _seasons(std::move(seasons))
{
    setObjectName(QStringLiteral("series-resume"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    _button = new AppButton({}, AppButtonVariant::primary, [this] { press(); });
    _button->setIcon(LibraryIcons::history);
    column->addWidget(_button, 0, Qt::AlignLeading);
    // The view itself stays shown (so it finds its window's container); without a target it takes
    // no space.
    _button->hide();
    column->setContentsMargins(0, 0, 0, 0);
    // The callback runs again when the watched progress changes, so the button appears, changes
    // its label or goes away without a call from the panel.
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &b) {
        const AsyncValue<std::optional<PlaybackProgress>> latest = b.watch(latestSeriesEpisodeProgressProvider(_series.id));
        _latest = latest.valueOr(std::nullopt);
        build();
    });
    _binding->bind();
}

void SeriesResumeButton::build()
{
    // resumeTarget decides whether there is an episode to go on with; press asks it again with the
    // same data, so the label and the played episode agree.
    const std::optional<EpisodePosition> target = resumeTarget(_series.id, _seasons, _latest);
    if (!target) {
        _button->hide();
        // A hidden button alone would still leave the 10 pixels of margin under it, so they go
        // too.
        layout()->setContentsMargins(0, 0, 0, 0);
        return;
    }
    const AppLocalizations &texts = AppLocalizations::of(this);
    // Episode indexes start at 0 and the label at 1: episode index 4 ends in "E5".
    _button->setLabel(texts.text(AppText::resume) + QStringLiteral(" · ") +
                      localizedSeasonName(texts, _seasons[target->season].name) + QStringLiteral(" · E") +
                      QString::number(target->episode + 1));
    layout()->setContentsMargins(0, 0, 0, 10);
    _button->show();
}

bool SeriesResumeButton::isShown() const
{
    // Asks whether the button was hidden on purpose. isVisible would also be false while the
    // window around it is not shown yet.
    return !_button->isHidden();
}

void SeriesResumeButton::press()
{
    const std::optional<EpisodePosition> target = resumeTarget(_series.id, _seasons, _latest);
    ProviderContainer *container = _binding->container();
    if (!target || !container)
        return;
    detach(playSeriesEpisode(this, container, _series, _seasons, target->season, target->episode, target->episode + 1), lcEpisodesView, "playing an episode");
}

void SeriesResumeButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label is composed from translated parts and has to be built again; before the binding
    // exists there is no watched progress to build it from.
    if (event->type() == QEvent::LocaleChange && _binding->binding())
        build();
}

// ---- one season

SeriesEpisodePanel::SeriesEpisodePanel(MediaItem series, QList<MediaSeason> seasons, int seasonIndex, bool tall,
                                       std::function<void(int)> onEpisodeSelected, QWidget *parent,
                                       NetworkImageLoader *loader)
    : QWidget(parent), _series(std::move(series)), _seasons(std::move(seasons)), _seasonIndex(seasonIndex), _tall(tall),
      _onEpisodeSelected(std::move(onEpisodeSelected))
{
    setObjectName(QStringLiteral("series-episode-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Reads the members and not the parameters, which the initialiser list has already moved from.
    _resume = new SeriesResumeButton(_series, _seasons);
    column->addWidget(_resume);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("episodes-panel-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _title = marquee(AppThemeContext::textTheme(this).titleSmall.withWeight(800));
    _title->setObjectName(QStringLiteral("episodes-season-name"));
    row->addWidget(_title, 1);
    // The muted rounded chip beside the season's name ("12 Eps").
    _chip = new KestroTextChip({13, 800, 14, 7, 14, std::nullopt, std::nullopt});
    _chip->setObjectName(QStringLiteral("episode-count-chip"));
    row->addWidget(_chip);
    column->addWidget(header);
    column->addSpacing(8);
    _grid = new AppScrollableGrid;
    _grid->setObjectName(QStringLiteral("episode-grid"));
    column->addWidget(_grid, 1);
    // The painter is shared and an artwork callback may come late, so the grid is reached through
    // a guarded pointer.
    const QPointer<AppScrollableGrid> grid(_grid);
    _painter = std::make_shared<EpisodeCardPainter>(_grid, [grid](int index) {
        if (grid)
            grid->updateCell(index);
    }, loader);
    _grid->setCellPainter(_painter);
    connect(_grid, &KestroGridView::activated, this, &SeriesEpisodePanel::playEpisodeAt);
    // Needs the title, chip, grid and painter made above, and runs before the binding so that the
    // progress finds its season already in place.
    applySeason();
    _binding = new LazyConsumerBinding(this, [this](ConsumerBinding &b) {
        const int shown = shownSeason();
        if (shown < 0) {
            _painter->setProgress({});
            return;
        }
        // The value is not used here; watching it makes this binding depend on the headers.
        b.watch(playbackHeadersProvider);
        // The request names the shown season's episodes, so another season means another request.
        // That is why setSeasonIndex has to refresh the binding.
        const EpisodeProgressRequest request{_series.id, seasonProgressKeys(_series.id, _seasons[shown])};
        const AsyncValue<QHash<QString, PlaybackProgress>> progress = b.watch(episodePlaybackProgressProvider(request));
        // While loading or after an error the cards show no progress.
        _painter->setProgress(progress.isData() ? progress.valueOr({}) : QHash<QString, PlaybackProgress>());
        _grid->viewport()->update();
    });
    _binding->bind();
}

// The season index that is safe to use with _seasons, or -1 when there are none. With three
// seasons, index 5 gives 2 and index -2 gives 0. _seasonIndex itself stays as it was set.
int SeriesEpisodePanel::shownSeason() const
{
    if (_seasons.isEmpty())
        return -1;
    return std::clamp(_seasonIndex, 0, int(_seasons.size()) - 1);
}

void SeriesEpisodePanel::setSeasonIndex(int index)
{
    if (index == _seasonIndex)
        return;
    _seasonIndex = index;
    applySeason();
    if (ConsumerBinding *binding = _binding->binding())
        binding->markNeedsRefresh();
}

void SeriesEpisodePanel::applySeason()
{
    const int shown = shownSeason();
    // Without seasons an empty one is applied, which clears the title and the grid the same way.
    const MediaSeason season = shown < 0 ? MediaSeason{} : _seasons[shown];
    const AppLocalizations &texts = AppLocalizations::of(this);
    _title->setText(localizedSeasonName(texts, season.name));
    _chip->setText(
        texts.text(AppText::countEps, {{u"count", int(season.episodes.size())}}));
    // The painter gets the season before the grid gets the count, so a repaint caused by the new
    // count already finds the right episodes.
    _painter->setSeason(_series, season);
    // The progress of the season before is dropped at once; the binding fills in the new one.
    _painter->setProgress({});
    _grid->setItemCount(int(season.episodes.size()));
    // Each season starts at the top of its grid.
    _grid->verticalScrollBar()->setValue(0);
    // The current cell belonged to the previous season and means nothing in the new one.
    _grid->setCurrentIndex(-1);
    updateDelegate();
    _grid->viewport()->update();
}

void SeriesEpisodePanel::updateDelegate()
{
    // The grid spans the panel (its viewport is not resized yet when the panel is).
    const double available = std::max(1, width());
    _grid->setGridDelegate(
        std::make_shared<KestroFixedColumnCountGridDelegate>(KestroGridGeometry::episodeDelegate(this, _tall, available)));
}

// Tells the owner about the choice before playback starts, and also when no container is there to
// play with. The clamped season is used, so the episode played is the one shown.
void SeriesEpisodePanel::playEpisodeAt(int index)
{
    const int shown = shownSeason();
    if (shown < 0 || index < 0 || index >= _seasons[shown].episodes.size())
        return;
    if (_onEpisodeSelected)
        _onEpisodeSelected(index);
    ProviderContainer *container = _binding->container();
    if (!container)
        return;
    detach(playSeriesEpisode(this, container, _series, _seasons, shown, index, index + 1), lcEpisodesView, "playing an episode");
}

void SeriesEpisodePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The columns depend on the panel's width, so the delegate is made anew on each resize.
    updateDelegate();
}

void SeriesEpisodePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        applySeason();
}

// ---- wide view

double SeriesEpisodesPage::seasonsWidth(double windowWidth)
{
    // 17 percent of the window within fixed limits: 1000 gives 170, 800 would give 136 and is
    // raised to 140, and 1600 would give 272 and is cut to 240.
    return std::clamp(windowWidth * 0.17, 140.0, 240.0);
}

SeriesEpisodesPage::SeriesEpisodesPage(SeriesEpisodesOptions options, QWidget *parent)
    : QWidget(parent), _options(std::move(options)),
      _season(_options.seasons.isEmpty() ? 0 : std::clamp(_options.seasonIndex, 0, int(_options.seasons.size()) - 1)),
      _episode(_options.episodeIndex)
{
    setObjectName(QStringLiteral("series-episodes-page"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    // The page is not in a window yet while it is being built, so the texts come from the given
    // parent when there is one.
    const AppLocalizations &texts = AppLocalizations::of(parent ? parent : this);
    column->addWidget(new KestroDialogHeader(texts.text(AppText::watchEpisodes) + QStringLiteral(" · ") +
                                                 _options.series.title,
                                             LibraryIcons::videoCollection, true));
    column->addSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);

    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    for (int i = 0; i < _options.seasons.size(); ++i) {
        CategoryListItem::Options item;
        item.label = localizedSeasonName(texts, _options.seasons[i].name);
        item.count = int(_options.seasons[i].episodes.size());
        item.selected = i == _season;
        // i is captured by value, so each entry keeps its own season. Entries are stored in the
        // order of the seasons, which selectSeason relies on when it marks the chosen one.
        item.onTap = [this, i] { selectSeason(i); };
        auto *entry = new CategoryListItem(item);
        _seasonItems.push_back(entry);
        listColumn->addWidget(entry);
    }
    listColumn->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the width of the column; only its height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    _seasonsPanel = workspacePanel(scroll, QStringLiteral("episode-seasons-panel"), texts.text(AppText::seasons));
    row->addWidget(_seasonsPanel);

    _panel = new SeriesEpisodePanel(_options.series, _options.seasons, _season, true, [this](int episode) {
        _episode = episode;
        if (_options.onEpisodeReported)
            _options.onEpisodeReported(episode);
    });
    row->addWidget(workspacePanel(_panel, QStringLiteral("episode-grid-panel")), 1);
    column->addLayout(row, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageScaffold(body, false, Qt::transparent));
}

// Keeps the list, the panel and the owner in step. The episode goes back to the first one, since
// the old index belongs to another season.
void SeriesEpisodesPage::selectSeason(int index)
{
    if (index < 0 || index >= _options.seasons.size())
        return;
    _season = index;
    _episode = 0;
    for (int i = 0; i < _seasonItems.size(); ++i)
        _seasonItems[i]->setSelected(i == index);
    _panel->setSeasonIndex(index);
    if (_options.onSeasonSelected)
        _options.onSeasonSelected(index);
}

void SeriesEpisodesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Taken from the window's width and not the page's, so the column does not depend on the
    // dialog's own size limits.
    _seasonsPanel->setFixedWidth(int(seasonsWidth(KestroGridGeometry::windowSizeOf(this).width())));
}

QCoro::Task<void> SeriesEpisodesPage::show(QWidget *context, SeriesEpisodesOptions options)
{
    // The context may be destroyed while the dialog is open, so it is guarded and tested again
    // after the wait.
    const QPointer<QWidget> where(context);
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return;
    ModalRoute::Options route;
    route.inset = QMargins(18, 18, 18, 18);
    auto modal = ModalRoute::create(
        [where, options]() -> QWidget * {
            auto *page = new SeriesEpisodesPage(options, where ? where->window() : nullptr);
            auto *dialog = new KestroDialog(page);
            dialog->setObjectName(QStringLiteral("series-episodes-dialog"));
            dialog->setBackgroundColor(QColor::fromRgba(0xFF191F2D));
            const QSizeF window = where ? KestroGridGeometry::windowSizeOf(where) : QSizeF(1480, 900);
            // The 36 matches the route's inset of 18 on both sides. A window of 1366 by 768 gives
            // a dialog of 1330 by 660; from 1516 wide on, the width stays at 1480.
            dialog->setFixedSize(int(std::min(1480.0, window.width() - 36)), int(window.height() * 0.86));
            return dialog;
        },
        route);
    auto shown = navigator->push(std::move(modal));
    co_await std::move(shown);
    // Whatever was started from the page plays on in the player page or stops now.
    if (where)
        if (ProviderContainer *container = ProviderContainer::of(where))
            container->read(playbackControllerProvider)->leavePage();
}

// ---- compact view

double SeriesEpisodesDialog::bodyHeight(double windowHeight)
{
    // 72 percent of the window's height within limits: 900 gives 648, 1200 is cut to 720 and 200
    // is raised to 180.
    return std::clamp(windowHeight * 0.72, 180.0, 720.0);
}

SeriesEpisodesDialog::SeriesEpisodesDialog(SeriesEpisodesOptions options, QWidget *parent)
    : QWidget(parent), _options(std::move(options)), _season(_options.seasonIndex), _episode(_options.episodeIndex)
{
    setObjectName(QStringLiteral("series-episodes-compact"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppLocalizations &texts = AppLocalizations::of(parent ? parent : this);
    QStringList names;
    for (const MediaSeason &season : _options.seasons)
        names.push_back(localizedSeasonName(texts, season.name));
    // The names are in the order of the seasons, so the index from the dropdown is the season's
    // index.
    _chooser = new AppDropdownButton(names, _season, [this](int index) { selectSeason(index); },
                                     LibraryIcons::videoCollection);
    column->addWidget(_chooser, 0, Qt::AlignLeading);
    column->addSpacing(8);
    _panel = new SeriesEpisodePanel(_options.series, _options.seasons, _season, false, [this](int episode) {
        _episode = episode;
        if (_options.onEpisodeReported)
            _options.onEpisodeReported(episode);
    });
    column->addWidget(_panel, 1);
    const QSizeF window = KestroGridGeometry::windowSizeOf(parent ? parent : this);
    // Worked out once from the window's height at creation; a later resize of the window does not
    // change it.
    setFixedHeight(int(bodyHeight(window.height())));
}

// Needs no range check, since the dropdown offers exactly one entry for each season.
void SeriesEpisodesDialog::selectSeason(int index)
{
    _season = index;
    _episode = 0;
    _panel->setSeasonIndex(index);
    if (_options.onSeasonSelected)
        _options.onSeasonSelected(index);
}

QCoro::Task<void> SeriesEpisodesDialog::show(QWidget *context, SeriesEpisodesOptions options)
{
    const QPointer<QWidget> where(context);
    RouteBuilder builder = [where, options]() -> QWidget * {
        AppModalOptions modal;
        modal.title = appText(where, AppText::watchEpisodes);
        modal.icon = LibraryIcons::videoCollection;
        modal.body = new SeriesEpisodesDialog(options, where ? where->window() : nullptr);
        modal.maxWidth = 1480;
        modal.maxHeight = 640;
        // The episode grid scrolls by itself, so the modal must not add a second scroll area
        // around it.
        modal.scrollable = false;
        modal.showClose = true;
        return AppModal::create(where, modal);
    };
    auto shown = AppModal::show(context, std::move(builder));
    co_await std::move(shown);
}

} // namespace kestro
