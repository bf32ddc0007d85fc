/*
 * Shows the favourites one section at a time, with a search, a section chooser, an empty state and
 * a button that clears them. The widgets are made once; after that each build copies the
 * favourites from the providers, filters them by the search text, and updates the section rows,
 * the content and the geometry in that order. The filtered lists are what the grids' indexes refer
 * to, so a click is resolved through them. Opening, toggling and clearing run as coroutines that
 * hold guarded pointers, since the screen or the container may go away while they wait.
 */
#include "features/favorites/presentation/favorites_screen.h"

#include "services/ui_log.h"

#include "features/channels/application/guide_providers.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "features/player/application/player_providers.h"
#include "services/service_providers.h"
#include "buttons/app_icon_button.h"
#include "category/category_list_item.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/category_selector_button.h"
#include "widgets/section_top_bar.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "features/channels/presentation/channel_tile_card.h"
#include "features/favorites/presentation/favorite_cards.h"
#include "features/library/presentation/media_details_navigation.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "grid/grid_geometry.h"
#include "grid/scroll_controller.h"
#include "kit/kestro_icon_view.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "panels/app_info_section.h"
#include "state/consumer_binding.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"
#include "features/navigation/application/page_routes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <any>

namespace kestro {

Q_LOGGING_CATEGORY(lcFavorites, "kestro.favorites.screen")

namespace {

namespace Icons {
constexpr KestroIcon liveTv{0xe639};
constexpr KestroIcon movie{0xe02c};
constexpr KestroIcon slideshow{0xe41b};
constexpr KestroIcon searchOff{0xea76};
constexpr KestroIcon deleteIcon{0xe872};
} // namespace Icons

// The section rows are created in this order and later looked up by indexOf, so the order here has
// to match the enum's numeric values.
constexpr LibrarySection kSections[] = {LibrarySection::liveTv, LibrarySection::movies, LibrarySection::series};

// The number serves as an index into the section rows and the scroll controllers, as the argument
// for the section label, and as part of object names and storage keys. Reordering the enum
// therefore affects all of these.
int indexOf(LibrarySection section)
{
    return static_cast<int>(section);
}

KestroIcon iconOf(LibrarySection section)
{
    switch (section) {
    case LibrarySection::liveTv:
        return Icons::liveTv;
    case LibrarySection::movies:
        return Icons::movie;
    case LibrarySection::series:
        return Icons::slideshow;
    }
    return Icons::liveTv;
}

QString lowerCase(const QString &text)
{
    return text.toLower();
}

// A yes-or-no question with a destructive yes; a dismissed dialog answers no.
QCoro::Task<bool> confirmDestructiveAction(QWidget *context, QString confirmLabel, QString message, QString title)
{
    // The builder may run after this function has first suspended, so it holds a guarded pointer
    // and its own copies of the texts. The parameters are taken by value for the same reason: a
    // reference could outlive the caller's string.
    const QPointer<QWidget> where(context);
    RouteBuilder builder = [where, confirmLabel, message, title]() -> QWidget * {
        auto *text = new QLabel(message);
        // Plain text keeps a message that contains markup characters from being rendered as rich
        // text.
        text->setObjectName(QStringLiteral("confirm-message"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, AppThemeContext::appTokens(where).textSecondary);
        text->setPalette(palette);
        AppModalOptions modal;
        modal.title = title;
        modal.icon = Icons::deleteIcon;
        modal.body = text;
        modal.maxWidth = 520;
        // The navigator is looked up from the message label when the button is pressed, because
        // the label belongs to the dialog by then and leads to the navigator that shows it. The
        // value popped here is what the co_await below receives.
        auto *confirm = new AppModalButton(confirmLabel, [text] {
            if (Navigator *navigator = Navigator::of(text))
                navigator->pop(true);
        }, Icons::deleteIcon, true);
        confirm->setObjectName(QStringLiteral("confirm-clear-favorites"));
        auto *cancel = new AppModalButton(appText(where, AppText::cancel), [text] {
            if (Navigator *navigator = Navigator::of(text))
                navigator->pop(false);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("cancel-clear-favorites"));
        modal.actions = {confirm, cancel};
        return AppModal::create(where, modal);
    };
    auto shown = AppModal::show(context, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    // An empty optional and an empty value both count as no. The cast by pointer gives null
    // instead of throwing when the value is not exactly a bool, so an int 1 would also be a no.
    if (!result || !result->has_value())
        co_return false;
    const bool *yes = std::any_cast<bool>(&*result);
    co_return yes && *yes;
}

} // namespace

// The label is more than display text: the picker reports a choice by its label and keys its
// counts and icons by it, so the three labels have to differ from each other within a language.
QString FavoritesScreen::sectionLabel(const QWidget *context, LibrarySection section)
{
    return AppLocalizations::of(context).sectionLabel(indexOf(section));
}

FavoritesScreen::FavoritesScreen(QWidget *parent) : QWidget(parent), _container(ProviderContainer::of(parent))
{
    setObjectName(QStringLiteral("favorites-screen"));
    Q_ASSERT(_container);
    // One controller for each section, so the movies and the series can share a grid widget and
    // still have separate scroll positions.
    for (KestroScrollController *&scroll : _scrolls)
        scroll = new KestroScrollController(this);
    buildFrame();
    // Comes after buildFrame because build writes to the widgets made there. Until this assignment
    // _binding is null, which is why handlers that can run during construction test it first.
    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
}

FavoritesScreen::~FavoritesScreen() = default;

void FavoritesScreen::buildFrame()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The callbacks stored in option structs are plain functions that Qt does not disconnect when
    // the screen is destroyed, so they test this guarded pointer before touching the screen.
    QPointer<FavoritesScreen> self(this);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _searchText = new KestroTextController({}, this);
    // Every change of the text filters again, typed or set.
    connect(_searchText, &KestroTextController::textChanged, this, [this] {
        if (_binding)
            _binding->markNeedsRefresh();
    });
    AppSearchField::Options search;
    search.controller = _searchText;
    search.hint = texts.text(AppText::searchLabel, {{u"label", texts.text(AppText::favorites).toLower()}});
    search.fieldKey = QStringLiteral("favorites-search-field");
    search.maxWidth = 420;
    search.onChanged = [self](const QString &) {
        if (self)
            self->_binding->markNeedsRefresh();
    };
    search.onClear = [self] {
        if (!self)
            return;
        self->_searchText->clear();
        self->_binding->markNeedsRefresh();
    };
    _search = new AppSearchField(search);
    SectionTopBar::Options bar;
    bar.title = texts.text(AppText::favorites);
    bar.onBack = [self] {
        if (self && self->_container)
            self->_container->notifier(shellTabProvider)->select(0);
    };
    bar.trailing = _search;
    bar.clock = _container->read(appEnvironmentProvider)->clock;
    _topBar = new SectionTopBar(bar);
    column->addWidget(_topBar);
    column->addSpacing(int(AppLayout::of(this).gap()));

    _body = new QWidget(page);
    _body->setObjectName(QStringLiteral("favorites-body"));
    column->addWidget(_body, 1);

    // The side list of the three sections (window at least 700 wide) ...
    _sectionList = new QWidget(_body);
    _sectionList->setObjectName(QStringLiteral("favorites-sections"));
    auto *list = new QVBoxLayout(_sectionList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    // The rows start with a count of 0, as nothing has been read from the providers yet;
    // updateSections replaces those whose real count differs.
    for (LibrarySection section : kSections) {
        CategoryListItem::Options row;
        row.label = sectionLabel(this, section);
        row.count = 0;
        row.icon = iconOf(section);
        row.selected = section == _section;
        row.compact = AppLayout::of(this).compact();
        row.onTap = [self, section] {
            if (self)
                self->select(section);
        };
        auto *item = new CategoryListItem(row, _sectionList);
        item->setObjectName(QStringLiteral("favorites-section-%1").arg(indexOf(section)));
        list->addWidget(item);
        _sectionRows.append(item);
    }
    list->addStretch(1);

    // ... or the picker button in front of the content.
    CategoryPickerOptions picker;
    picker.caption = texts.text(AppText::favorites);
    picker.onSelected = [self](const QString &label) {
        if (!self)
            return;
        // The picker hands back only the label, so it is compared with each section's label in the
        // current language to find the section again.
        for (LibrarySection section : kSections)
            if (sectionLabel(self, section) == label)
                self->select(section);
    };
    _picker = new CategorySelectorButton(picker, _body);
    _picker->setObjectName(QStringLiteral("favorites-section-picker"));

    // The section content: its header, then the grid or the empty state.
    _content = new QWidget(_body);
    _content->setObjectName(QStringLiteral("favorites-content"));
    auto *content = new QVBoxLayout(_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    _title = new AppMarqueeText(QString(), _content);
    _title->setObjectName(QStringLiteral("favorites-section-title"));
    header->addWidget(_title, 1);
    _count = new KestroLabel(QString(), _content);
    _count->setObjectName(QStringLiteral("favorites-count"));
    header->addWidget(_count, 0, Qt::AlignVCenter);
    AppIconButton::Options clear;
    clear.icon = Icons::deleteIcon;
    clear.tooltip = texts.text(AppText::clearFavorites);
    clear.variant = AppButtonVariant::text;
    clear.onPressed = [self] {
        // The callback cannot wait for the coroutine, so the task is handed to detach along with
        // the log category and a description of the action.
        if (self)
            detach(self->clearCurrentFavorites(), lcFavorites, "clearing the favourites");
    };
    _clear = new AppIconButton(clear, _content);
    _clear->setObjectName(QStringLiteral("clear-favorites"));
    header->addWidget(_clear);
    content->addLayout(header);

    _liveGrid = new FavoriteCardsGrid(_content);
    _liveGrid->setObjectName(QStringLiteral("favorite-live-grid"));
    _liveGrid->setStorageKey(QStringLiteral("favorite-live-grid"));
    // The live grid keeps slot 0 for good, while the media grid is given the controller of its
    // current section in updateContent.
    _liveGrid->setController(_scrolls[0]);
    _liveGrid->setAspectRatio(1.0);
    QPointer<FavoriteCardsGrid> liveGrid(_liveGrid);
    _liveCards = std::make_shared<ChannelTileCardPainter>(_liveGrid, [liveGrid](int index) {
        if (liveGrid)
            liveGrid->updateCell(index);
    });
    _liveGrid->setCellPainter(_liveCards);
    // The grid's function holds the painter weakly, so it does not by itself keep the painter
    // alive. Once the painter is gone the rectangle is empty, contains no point, and no click
    // counts as a favourite click.
    std::weak_ptr<ChannelTileCardPainter> liveCards = _liveCards;
    _liveGrid->setFavoriteRect([liveCards](const QRectF &cell) {
        const auto cards = liveCards.lock();
        return cards ? cards->favoriteRect(cell) : QRectF();
    });
    // The grid reports only an index. It is checked against the filtered list because that list is
    // rebuilt on every build and may be shorter than it was when the cell was drawn.
    connect(_liveGrid, &KestroGridView::activated, this, [this](int index) {
        if (index >= 0 && index < _shownChannels.size())
            openChannel(_shownChannels.at(index));
    });
    connect(_liveGrid, &FavoriteCardsGrid::favoriteActivated, this, [this](int index) {
        // The toggle takes the channel by value, so the removal that follows may rebuild
        // _shownChannels without affecting the running coroutine.
        if (index >= 0 && index < _shownChannels.size())
            detach(runToggleChannel(_container, _shownChannels.at(index)), lcFavorites, "changing a favourite");
    });
    content->addWidget(_liveGrid, 1);

    _mediaGrid = new FavoriteCardsGrid(_content);
    _mediaGrid->setObjectName(QStringLiteral("favorite-media-grid"));
    QPointer<FavoriteCardsGrid> mediaGrid(_mediaGrid);
    _mediaCards = std::make_shared<FavoriteMediaCardPainter>(_mediaGrid, [mediaGrid](int index) {
        if (mediaGrid)
            mediaGrid->updateCell(index);
    });
    _mediaGrid->setCellPainter(_mediaCards);
    std::weak_ptr<FavoriteMediaCardPainter> mediaCards = _mediaCards;
    _mediaGrid->setFavoriteRect([mediaCards](const QRectF &cell) {
        const auto cards = mediaCards.lock();
        return cards ? cards->favoriteRect(cell) : QRectF();
    });
    connect(_mediaGrid, &KestroGridView::activated, this, [this](int index) {
        // The same index means a movie or a series depending on the section, and _shownMedia
        // already holds the right one of the two.
        if (index >= 0 && index < _shownMedia.size())
            openMedia(_shownMedia.at(index));
    });
    connect(_mediaGrid, &FavoriteCardsGrid::favoriteActivated, this, [this](int index) {
        if (index >= 0 && index < _shownMedia.size())
            detach(runToggleMedia(_container, _shownMedia.at(index)), lcFavorites, "changing a favourite");
    });
    content->addWidget(_mediaGrid, 1);

    _empty = new QScrollArea(_content);
    _empty->setObjectName(QStringLiteral("favorites-empty"));
    auto *emptyScroll = static_cast<QScrollArea *>(_empty);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->viewport()->setAutoFillBackground(false);
    content->addWidget(_empty, 1);
    // Only one of the two grids and the empty state is visible at a time; the layout gives each of
    // them the same stretch, so the visible one fills the space.
    _empty->hide();

    auto *scaffoldLayout = new QVBoxLayout(this);
    scaffoldLayout->setContentsMargins(0, 0, 0, 0);
    scaffoldLayout->addWidget(new AppPageScaffold(page, true, Qt::transparent, this));
}

// ---- building from the providers

void FavoritesScreen::build(ConsumerBinding &b)
{
    // All three lists are read whatever the section is, because the rows and the picker show a
    // count for each. The filtered lists have to be complete before updateSections and
    // updateContent run, as the counts, the empty state and the grids depend on them.
    _channels = b.watch(favoriteChannelsProvider);
    _movies = b.watch(favoriteMoviesProvider);
    _series = b.watch(favoriteSeriesProvider);
    // Both sides are compared in lower case and the query is trimmed, so "  News " finds "Evening
    // news". A query of blanks only becomes empty and hides nothing.
    _query = _searchText->text().trimmed().toLower();
    _shownChannels.clear();
    for (const Channel &channel : std::as_const(_channels))
        if (_query.isEmpty() || lowerCase(channel.name).contains(_query))
            _shownChannels.append(channel);
    const QList<MediaItem> &media = _section == LibrarySection::movies ? _movies : _series;
    _shownMedia.clear();
    // In the live section the media list stays empty, so an index from the media grid cannot reach
    // an item of another section.
    if (_section != LibrarySection::liveTv)
        for (const MediaItem &item : media)
            if (_query.isEmpty() || lowerCase(item.title).contains(_query))
                _shownMedia.append(item);
    updateSections();
    updateContent(b);
    layoutBody();
}

int FavoritesScreen::totalCount(LibrarySection section) const
{
    // Counts before the search filter. With 10 favourite movies of which 2 match the query, this
    // gives 10 for the row and the picker, while shownCount gives 2 for the number beside the
    // title.
    switch (section) {
    case LibrarySection::liveTv:
        return int(_channels.size());
    case LibrarySection::movies:
        return int(_movies.size());
    case LibrarySection::series:
        return int(_series.size());
    }
    return 0;
}

int FavoritesScreen::shownCount() const
{
    return int(_section == LibrarySection::liveTv ? _shownChannels.size() : _shownMedia.size());
}

CategoryListItem *FavoritesScreen::sectionRow(LibrarySection section) const
{
    // Gives null while the side list is hidden, that is in the narrow layout. isVisibleTo asks
    // whether the row list would show if this screen were shown, so the answer does not depend on
    // the screen itself being on display.
    return _sectionList->isVisibleTo(this) ? _sectionRows.value(indexOf(section)) : nullptr;
}

AppResponsiveMediaGrid *FavoritesScreen::liveGrid() const
{
    // Null unless the live section has something to show; mediaGrid answers likewise for the other
    // two sections.
    return _liveGrid->isVisibleTo(this) ? _liveGrid : nullptr;
}

AppResponsiveMediaGrid *FavoritesScreen::mediaGrid() const
{
    return _mediaGrid->isVisibleTo(this) ? _mediaGrid : nullptr;
}

double FavoritesScreen::mediaAspectRatio() const
{
    const QSizeF window = AppLayout::of(this).size();
    // Only a window that is both under 900 wide and taller than wide gets the larger ratio:
    // 800x1200 gives 0.82, while 1280x720 and 900x1400 give 0.72.
    return window.width() < 900 && window.height() > window.width() ? 0.82 : 0.72;
}

void FavoritesScreen::updateSections()
{
    // The side list's rows are remade for new counts (a row's options are fixed).
    QPointer<FavoritesScreen> self(this);
    auto *list = static_cast<QVBoxLayout *>(_sectionList->layout());
    for (LibrarySection section : kSections) {
        CategoryListItem *old = _sectionRows.at(indexOf(section));
        const CategoryListItem::Options &was = old->options();
        // A row is kept when its count, selection and label are unchanged, so a build caused by
        // typing in the search does not replace the rows.
        if (was.count == totalCount(section) && was.selected == (section == _section) &&
            was.label == sectionLabel(this, section))
            continue;
        CategoryListItem::Options row = was;
        row.label = sectionLabel(this, section);
        row.count = totalCount(section);
        row.selected = section == _section;
        row.compact = AppLayout::of(this).compact();
        auto *item = new CategoryListItem(row, _sectionList);
        item->setObjectName(old->objectName());
        // The new row takes the old one's place in the layout, which keeps the order of the
        // sections. The old row is hidden at once but deleted later, because the refresh may stem
        // from a tap that this very row is still handling.
        list->replaceWidget(old, item);
        old->hide();
        old->deleteLater();
        _sectionRows[indexOf(section)] = item;
    }
    // Starts from the current options so that the onSelected callback set in buildFrame survives;
    // the lists are cleared first, or each build would append the three sections again.
    CategoryPickerOptions picker = _picker->options();
    picker.caption = AppLocalizations::of(this).text(AppText::favorites);
    picker.categories.clear();
    picker.counts.clear();
    picker.icons.clear();
    for (LibrarySection section : kSections) {
        const QString label = sectionLabel(this, section);
        picker.categories.append(label);
        picker.counts.insert(label, totalCount(section));
        picker.icons.insert(label, iconOf(section));
    }
    picker.selectedCategory = sectionLabel(this, _section);
    _picker->setOptions(picker);
}

void FavoritesScreen::updateContent(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    AppTextStyle title = text.titleLarge.withWeight(800);
    title.color = tokens.textPrimary;
    _title->setTextStyle(title);
    _title->setText(sectionLabel(this, _section));
    AppTextStyle count = text.titleMedium.withWeight(700);
    count.color = tokens.textMuted;
    _count->setTextStyle(count);
    _count->setText(QString::number(shownCount()));
    // The button stays while a search hides every favourite.
    _clear->setVisible(totalCount(_section) > 0);

    const bool live = _section == LibrarySection::liveTv;
    const bool empty = shownCount() == 0;
    logShown();
    _liveGrid->setVisible(live && !empty);
    _mediaGrid->setVisible(!live && !empty);
    // The empty state depends on the filtered count, and the query decides which text it gets:
    // nothing matched, or nothing added yet. The grids keep their old cells meanwhile, but both
    // are hidden.
    if (empty) {
        showEmpty(!_query.isEmpty());
        return;
    }
    _empty->hide();
    if (live) {
        const std::shared_ptr<EpgTimeline> timeline = b.watch(epgTimelineProvider);
        const AsyncValue<FavoriteIds> ids = b.watch(favoriteChannelIdsProvider);
        // While the ids are loading, or after an error, an empty set is used, so the cards can be
        // drawn without waiting for them.
        const FavoriteIds loaded = ids.hasError() ? FavoriteIds() : ids.valueOr({});
        const Instant now = b.read(appEnvironmentProvider)->clock->nowMicros();
        const QString fallback = texts.text(AppText::noCurrentEPGData);
        // The painter calls this function later, during painting, so everything is captured by
        // value; the shared pointer keeps the timeline alive for it. The time is fixed for one
        // build, so all cards are compared with the same moment. A missing timeline and a channel
        // without a current programme both give the fallback text.
        _liveCards->setSubtitles([timeline, now, fallback](const Channel &channel) {
            if (!timeline)
                return fallback;
            const EpgTimelineEntry entry = timeline->snapshot(channel, now);
            return entry.current ? entry.current->title() : fallback;
        });
        _liveCards->setFavoriteIds(QSet<QString>(loaded.ordered().cbegin(), loaded.ordered().cend()));
        _liveCards->setHeaders(b.watch(playbackHeadersProvider));
        _liveCards->setCaptionHeight(KestroGridGeometry::captionHeight(this));
        // The channels are handed over before the item count, so the grid does not learn of an
        // index the painter has no channel for.
        _liveCards->setChannels(_shownChannels);
        _liveGrid->setItemCount(int(_shownChannels.size()));
        // Asks for a repaint explicitly, because the count can stay the same while the channels,
        // subtitles or favourite marks behind it change.
        _liveGrid->viewport()->update();
        return;
    }
    // One widget serves movies and series, so its storage key and its controller switch with the
    // section; the movies, at index 1, use "favorite-media-grid:1".
    _mediaGrid->setStorageKey(QStringLiteral("favorite-media-grid:%1").arg(indexOf(_section)));
    _mediaGrid->setController(_scrolls[indexOf(_section)]);
    _mediaGrid->setAspectRatio(mediaAspectRatio());
    _mediaCards->setHeaders(b.watch(playbackHeadersProvider));
    _mediaCards->setCaptionHeight(KestroGridGeometry::captionHeight(this));
    _mediaCards->setItems(_shownMedia);
    _mediaGrid->setItemCount(int(_shownMedia.size()));
    _mediaGrid->viewport()->update();
}

// "favorites shown: <section>: <names>", one line a change of what the section shows.
void FavoritesScreen::logShown()
{
    if (!uiLog().isInfoEnabled())
        return;
    QStringList names;
    if (_section == LibrarySection::liveTv)
        for (const Channel &channel : std::as_const(_shownChannels))
            names.append(channel.name);
    else
        for (const MediaItem &item : std::as_const(_shownMedia))
            names.append(item.title);
    const QString line = QStringLiteral("%1: %2").arg(indexOf(_section)).arg(names.join(QStringLiteral(" | ")));
    // Builds also happen on resizing and on each typed letter; comparing with the last line keeps
    // those that show the same items out of the log. The section number is part of the line, so
    // two empty sections still differ.
    if (line == _loggedShown)
        return;
    _loggedShown = line;
    qCInfo(uiLog, "favorites shown: %s", qPrintable(line));
}

void FavoritesScreen::showEmpty(bool searching)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    KestroIcon icon = Icons::searchOff;
    // A search without results looks the same in every section, while an empty section has its own
    // icon and its own hint on where to add favourites.
    if (searching) {
        _emptyTitle = texts.text(AppText::nothingMatched);
        _emptyLine = texts.text(AppText::clearSearch);
    } else {
        icon = iconOf(_section);
        switch (_section) {
        case LibrarySection::liveTv:
            _emptyTitle = texts.text(AppText::noLiveFavoritesYet);
            _emptyLine = texts.text(AppText::addChannelsFromLiveTVOr);
            break;
        case LibrarySection::movies:
            _emptyTitle = texts.text(AppText::noMovieFavoritesYet);
            _emptyLine = texts.text(AppText::addMoviesFromTheMoviesSection);
            break;
        case LibrarySection::series:
            _emptyTitle = texts.text(AppText::noSeriesFavoritesYet);
            _emptyLine = texts.text(AppText::addSeriesFromTheSeriesSection);
            break;
        }
    }
    _empty->show();
    // The content is rebuilt only when its two texts change, so further letters typed into a
    // search without results leave the widgets alone. The view is shown before this test because
    // it may have been hidden since.
    const QString key = _emptyTitle + u'\n' + _emptyLine;
    if (key == _emptyKey)
        return;
    _emptyKey = key;
    // Centred, at most 420 wide: the section's icon and title over one line of small text.
    auto *centre = new QWidget;
    centre->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(centre);
    // Equal stretches above and below keep the section in the vertical middle; the scroll area
    // takes over when the window is too low for it.
    layout->addStretch(1);
    auto *line = new QLabel(_emptyLine);
    line->setObjectName(QStringLiteral("favorites-empty-line"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(AppThemeContext::textTheme(this).bodySmall.font());
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, AppThemeContext::appTokens(this).textSecondary);
    line->setPalette(palette);
    auto *section = new AppInfoSection(_emptyTitle, icon, {line});
    section->setObjectName(QStringLiteral("favorites-empty-section"));
    section->setMaximumWidth(420);
    layout->addWidget(section, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // QScrollArea takes ownership of the new widget and deletes the previous one, so the old texts
    // need no clean-up here.
    static_cast<QScrollArea *>(_empty)->setWidget(centre);
}

void FavoritesScreen::layoutBody()
{
    const AppLayout layout = AppLayout::of(this);
    // The choice follows the window's width, not the body's: at 700 the side list appears, at 699
    // the picker. Exactly one of the two is visible.
    const bool side = layout.size().width() >= 700;
    _sectionList->setVisible(side);
    _picker->setVisible(!side);
    const QRect bounds = _body->rect();
    const Qt::LayoutDirection direction = layoutDirection();
    // Positions are given as for left-to-right and mirrored here for right-to-left: in a body 1000
    // wide, a list 240 wide at x 0 moves to x 760. Negative sizes become 0, which happens when the
    // body is smaller than the list or the picker.
    const auto place = [&](QWidget *widget, double x, double y, double w, double h) {
        widget->setGeometry(QStyle::visualRect(direction, bounds, QRectF(x, y, std::max(0.0, w), std::max(0.0, h)).toAlignedRect()));
    };
    const double width = bounds.width();
    const double height = bounds.height();
    if (side) {
        const double listWidth = layout.sidebarWidth();
        place(_sectionList, 0, 0, listWidth, height);
        // With a list 240 wide and a gap of 16, a body 1000 wide leaves the content 744, starting
        // at 256.
        const double x = listWidth + layout.gap();
        place(_content, x, 0, width - x, height);
    } else {
        const double pickerHeight = _picker->sizeHint().height();
        // The picker gets its preferred height and the content starts 8 below it: a picker 44 high
        // puts the content at 52.
        place(_picker, 0, 0, width, pickerHeight);
        place(_content, 0, pickerHeight + 8, width, height - pickerHeight - 8);
    }
}

void FavoritesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The body's size follows once the page frame has laid out.
    QMetaObject::invokeMethod(this, [this] { layoutBody(); }, Qt::QueuedConnection);
    // A refresh is needed besides the new geometry, because the aspect ratio, the caption height
    // and the compact rows depend on the window's size.
    if (_binding)
        _binding->markNeedsRefresh();
}

void FavoritesScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The section labels, the picker's caption and the empty state are read again on every build,
    // so the refresh below brings them up to date.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) && _binding) {
        // The texts set when the page was made follow the new language too.
        const AppLocalizations &texts = AppLocalizations::of(this);
        if (_search)
            _search->setHint(texts.text(AppText::searchLabel, {{u"label", texts.text(AppText::favorites).toLower()}}));
        if (_topBar)
            _topBar->setTitle(texts.text(AppText::favorites));
        _binding->markNeedsRefresh();
    }
}

// ---- actions

void FavoritesScreen::select(LibrarySection section)
{
    // Choosing the current section again does nothing, so a repeated tap causes no refresh.
    if (_section == section)
        return;
    _section = section;
    // Makes the next empty state build its content anew for the section just chosen.
    _emptyKey.clear();
    _binding->markNeedsRefresh();
}

void FavoritesScreen::openMedia(const MediaItem &item)
{
    auto details = showMediaDetails(this, item);
    Q_UNUSED(details);
}

void FavoritesScreen::openChannel(const Channel &channel)
{
    // runOpen gets guarded pointers and a copy of the channel rather than using members, so it can
    // go on playing after the screen has been closed.
    detach(runOpen(this, _container, channel), lcFavorites, "opening a channel");
}

QCoro::Task<void> FavoritesScreen::runOpen(QPointer<FavoritesScreen> self, QPointer<ProviderContainer> container,
                                           Channel channel)
{
    try {
        if (!container)
            co_return;
        container->notifier(selectedChannelProvider)->set(channel);
        // The recent list is a convenience: a store that refuses it never keeps the channel from playing.
        try {
            QCoro::Task<void> recording = container->notifier(recentChannelsProvider)->record(channel);
            // Awaited before the tab switch, so the channel is recorded before playback starts.
            // Only a std::exception is swallowed here; anything else goes to the outer handler and
            // ends the opening.
            co_await std::move(recording);
        } catch (const std::exception &error) {
            qCWarning(lcFavorites) << "could not record the channel as recently watched:" << error.what();
        }
        // Tested again because the container may have been destroyed while the recording was
        // awaited.
        if (!container)
            co_return;
        container->notifier(shellTabProvider)->select(2);
        const PlaybackHeaders headers = container->read(playbackHeadersProvider);
        // The local shared pointer keeps the controller alive across both awaits below, whatever
        // happens to the container.
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        QCoro::Task<void> playing = controller->playChannel(channel, headers);
        co_await std::move(playing);
        // The fullscreen player needs this screen as its starting point, so it is skipped when the
        // screen is gone; playback has been started by then either way.
        if (self) {
            QCoro::Task<void> fullscreen = showFullscreenPlayer(self, controller);
            co_await std::move(fullscreen);
        }
    } catch (const std::exception &error) {
        // What was done stays done (selection, recent entry, tab); the failure is only logged.
        qCWarning(lcFavorites) << "opening the channel failed:" << error.what();
    } catch (...) {
        qCWarning(lcFavorites) << "opening the channel failed";
    }
    // Reached after a failure too, since the handlers above do not leave the function; the signal
    // therefore says that the attempt has ended, not that it worked. It is not sent when the
    // container was gone.
    if (self)
        emit self->channelOpened(channel.id);
}

QCoro::Task<void> FavoritesScreen::runToggleChannel(QPointer<ProviderContainer> container, Channel channel)
{
    try {
        // The whole item is passed along with its id, as toggle accepts both. A failure ends in
        // the log and needs no repair here, because the notifier takes a refused change back
        // itself.
        if (container)
            co_await container->notifier(favoriteChannelIdsProvider)->toggle(channel.id, channel);
    } catch (const std::exception &error) {
        qCWarning(lcFavorites) << "favourite toggle failed:" << error.what();
    }
}

QCoro::Task<void> FavoritesScreen::runToggleMedia(QPointer<ProviderContainer> container, MediaItem item)
{
    try {
        if (container)
            co_await container->notifier(favoriteMediaIdsProvider)->toggle(item.id, item);
    } catch (const std::exception &error) {
        qCWarning(lcFavorites) << "favourite toggle failed:" << error.what();
    }
}

QCoro::Task<void> FavoritesScreen::clearCurrentFavorites()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The section is fixed before the question is asked, so the answer applies to the favourites
    // the dialog named even if another section is chosen meanwhile.
    const bool live = _section == LibrarySection::liveTv;
    const QString title = texts.text(live ? AppText::clearLiveFavoritesQuestion : AppText::clearMovieAndSeriesFavoritesQuestion);
    const QString message = texts.text(live ? AppText::thisRemovesAllSavedLiveChannel : AppText::thisRemovesAllSavedMovieAnd);
    const QString confirm = texts.text(AppText::clearFavorites);
    QPointer<FavoritesScreen> self(this);
    QPointer<ProviderContainer> container = _container;
    QCoro::Task<bool> asking = confirmDestructiveAction(this, confirm, message, title);
    const bool yes = co_await std::move(asking);
    // After the wait the code uses only the guarded copies and locals, not members, because the
    // screen may have been destroyed while the dialog was open. Clearing needs just the container,
    // so it goes ahead without the screen.
    if (!yes || !container)
        co_return;
    try {
        if (live) {
            QCoro::Task<void> clearing = container->notifier(favoriteChannelIdsProvider)->clearAll();
            co_await std::move(clearing);
        } else {
            // Movies and series share one set of ids, so clearing from either section empties
            // both, as the question's text says.
            QCoro::Task<void> clearing = container->notifier(favoriteMediaIdsProvider)->clearAll();
            co_await std::move(clearing);
        }
    } catch (const std::exception &error) {
        // The notifier has put the favourites back; say why they are still there.
        qCWarning(lcFavorites) << "clearing favourites failed:" << error.what();
        // The message needs a widget to appear on, so without the screen the failure is only
        // logged.
        if (self)
            showAppSnackBar(self, appText(self, AppText::favoritesCouldNotBeCleared));
    } catch (...) {
        if (self)
            showAppSnackBar(self, appText(self, AppText::favoritesCouldNotBeCleared));
    }
}

} // namespace kestro
