/*
 * Makes the widgets of the channels body and places them by hand. buildContent makes what is
 * needed from the start, buildStandardPanes adds the picker and content pane later, and
 * buildCategoryRow supplies rows to the category list on demand. An event filter on the body
 * passes resizes and direction changes to layoutContent, and asks the binding for another build
 * when a layout lacks its panes or inputs. layoutContent can run at any point in this, so it
 * checks which panes exist before it touches them.
 */
#include "features/channels/presentation/channel_list_screen_parts.h"

#include "features/channels/application/guide_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "services/service_providers.h"
#include "errors/user_facing_error_message.h"
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "choice/app_selection_list.h"
#include "category/category_list_item.h"
#include "core/page_scroll_area.h"
#include "widgets/app_category.h"
#include "widgets/category_selector_button.h"
#include "widgets/search_progress_bar.h"
#include "widgets/section_top_bar.h"
#include "features/channels/presentation/desktop_live_tv_panes.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "focus/focus_chain.h"
#include "library/catalog_panels.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/channel_search.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channels_state_card.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "state/consumer_binding.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>
#include <QLabel>
#include <QVBoxLayout>

namespace kestro {

namespace {

namespace Icons {
constexpr KestroIcon searchOff{0xea76};
constexpr KestroIcon timeline{0xe922};
constexpr KestroIcon grid{0xe8f0};
} // namespace Icons

constexpr QRgb kCategoryAccent = 0xFF60CCEC;
// Used twice, in the row extent given to the list and as the margin under each row; the two have
// to agree.
constexpr int kCategoryRowGap = 5;

} // namespace

// ---- the channels body

void ChannelListScreen::buildContent()
{
    // Makes the parts that don't depend on the layout, with no data in them yet; updateContent
    // fills them. The container must be set before this runs, since the top bar's clock is read
    // from it.
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("live-tv-body"));
    // The body's own size and language events drive the layout, through eventFilter.
    _content->installEventFilter(this);
    QPointer<ChannelListScreen> self(this);

    // The top bar: back to Home, the section strip, the channel search and the view toggle.
    _searchText = new KestroTextController({}, this);
    AppSearchField::Options search;
    search.controller = _searchText;
    search.hint = texts.text(AppText::searchChannels);
    search.fieldKey = QStringLiteral("channel-search-field");
    search.maxWidth = 420;
    // Deleting the last letter takes the same path as the clear button, so an empty text is never
    // sent on as a query.
    search.onChanged = [self](const QString &text) {
        if (!self)
            return;
        if (text.isEmpty())
            self->clearSearch();
        else
            self->_search->textChanged(text);
    };
    search.onClear = [self] {
        if (self)
            self->clearSearch();
    };
    _searchField = new AppSearchField(search);
    _guideToggle = new QWidget;
    _guideToggle->setObjectName(QStringLiteral("live-guide-toggle"));
    // The fixed size keeps the bar from shifting when one button replaces the other.
    _guideToggle->setFixedSize(int(AppIconButton::size), int(AppIconButton::size));
    auto *toggleLayout = new QHBoxLayout(_guideToggle);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    // Both buttons share this callback. It looks at the mode when pressed, so it needs no
    // knowledge of which button called it.
    const auto toggle = [self] {
        if (self)
            self->setViewMode(self->_viewMode == ViewMode::browse ? ViewMode::guide : ViewMode::browse);
    };
    AppIconButton::Options toGuide;
    toGuide.icon = Icons::timeline;
    toGuide.tooltip = texts.text(AppText::liveGuide);
    toGuide.variant = AppButtonVariant::tertiary;
    toGuide.onPressed = toggle;
    _toGuide = new AppIconButton(toGuide, _guideToggle);
    // Copied from the first button, so the variant and the callback are the same and only the icon
    // and tooltip differ.
    AppIconButton::Options toBrowse = toGuide;
    toBrowse.icon = Icons::grid;
    toBrowse.tooltip = texts.text(AppText::liveTV);
    _toBrowse = new AppIconButton(toBrowse, _guideToggle);
    _toBrowse->hide();
    toggleLayout->addWidget(_toGuide);
    toggleLayout->addWidget(_toBrowse);
    SectionTopBar::Options bar;
    bar.title = texts.text(AppText::liveTV);
    bar.selectedSection = 0;
    bar.onBack = [self] {
        if (self && self->_container)
            self->_container->notifier(shellTabProvider)->select(0);
    };
    bar.trailing = _searchField;
    bar.action = _guideToggle;
    bar.clock = _container->read(appEnvironmentProvider)->clock;
    _topBar = new SectionTopBar(bar, _content);
    _topBar->setObjectName(QStringLiteral("live-top-bar"));

    _progress = new SearchProgressBar(QStringLiteral("live-search-progress"), _content);
    _progress->hide();

    // The category column: its search box over the list of categories.
    _categoryText = new KestroTextController({}, this);
    AppSearchField::Options categorySearch;
    categorySearch.controller = _categoryText;
    categorySearch.hint = texts.text(AppText::searchCategories);
    categorySearch.fieldKey = QStringLiteral("live-category-search");
    categorySearch.onChanged = [self](const QString &text) {
        if (self)
            self->setCategoryQuery(text);
    };
    // Clears the box and the query together, so the column can't stay filtered by a text that is
    // no longer visible.
    categorySearch.onClear = [self] {
        if (!self)
            return;
        self->_categoryText->clear();
        self->setCategoryQuery({});
    };
    _categorySearch = new AppSearchField(categorySearch);
    // The height the list reckons with for each row: the item's minimum height plus 11 px, of
    // which 5 are the gap buildCategoryRow leaves below the item.
    const int rowExtent = CategoryListItem::minimumHeight + 6 + kCategoryRowGap;
    // Starts with no rows. updateContent sets the count once the categories are known, and the
    // list then asks for rows by index.
    _categoryList = new AppSelectionList(0, -1, rowExtent, [self](int index) -> QWidget * {
        return self ? self->buildCategoryRow(index) : nullptr;
    });
    _categoryList->setObjectName(QStringLiteral("live-category-list"));
    // Taken from the desktop channel pane's constant, so a change there changes this list too.
    _categoryList->setRowsPerTurn(DesktopChannelListPane::rowsPerTurn);
    CategorySidebarPanel::Options panel;
    panel.search = _categorySearch;
    panel.list = _categoryList;
    panel.background = tokens.cardFill;
    panel.border = tokens.outline;
    panel.radius = 18;
    panel.compact = AppLayout::of(this).compact();
    _categoryColumn = new CategorySidebarPanel(panel, _content);
    _categoryColumn->setObjectName(QStringLiteral("live-category-column"));

    // The desktop layout's channel column; its playback pane is made when first shown.
    _channelPane = new DesktopChannelListPane(_content);
    _channelPane->hide();
    _content->hide();
}

// Whether the window is large enough for the desktop layout to be possible; until the body has its
// size, a smaller one is known to show the standard layout.
bool ChannelListScreen::mayBeDesktop() const
{
    // Both limits are inclusive and both must be met. A true result only means the desktop layout
    // is possible; LiveTvBreakpoints::of decides once the body has its size.
    const QSizeF window = AppLayout::of(this).size();
    return window.width() >= LiveTvBreakpoints::desktopMinWidth && window.height() >= LiveTvBreakpoints::desktopMinHeight;
}

// The picker and the content pane (shelf, "Nothing matched", guide) serve the standard layout only: made
// when that layout is first needed, so that a page opened in the desktop layout never builds them.
void ChannelListScreen::buildStandardPanes()
{
    // Must run once. updateContent calls it only while _contentPane is null; a second call would
    // make a second set of panes and drop the pointers to the first.
    const AppLocalizations &texts = AppLocalizations::of(this);
    QPointer<ChannelListScreen> self(this);
    // Below 700 px of window width the categories sit behind a picker button.
    CategoryPickerOptions picker;
    picker.caption = texts.text(AppText::liveTVCategories);
    picker.onSelected = [self](const QString &name) {
        if (self)
            self->selectGroup(name);
    };
    _picker = new CategorySelectorButton(picker, _content);
    _picker->setObjectName(QStringLiteral("live-category-picker"));

    // Content pane: the shelf in one scroll view, "Nothing matched", or the guide.
    _contentPane = new QWidget(_content);
    _contentPane->setObjectName(QStringLiteral("live-content-pane"));
    auto *paneLayout = new QVBoxLayout(_contentPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    _shelfScroll = makePageScrollArea(_contentPane, true);
    _shelfScroll->setObjectName(QStringLiteral("channel-shelf-list"));
    auto *shelves = new QWidget;
    // Leaves the page's background visible behind the shelf.
    shelves->setAutoFillBackground(false);
    auto *shelvesLayout = new QVBoxLayout(shelves);
    // 4 px above the first shelf and below the last.
    shelvesLayout->setContentsMargins(0, 4, 0, 4);
    _shelf = new ChannelGridShelf(shelves);
    _shelf->setOnOpen([this](const Channel &channel) { openChannel(channel, true); });
    _shelf->setOnToggleFavorite([this](const Channel &channel) { toggleFavorite(channel); });
    shelvesLayout->addWidget(_shelf);
    // Takes up spare height, so a short shelf stays at the top of the view.
    shelvesLayout->addStretch(1);
    // The scroll area takes ownership of the widget. The layout is already in place by now, as
    // QScrollArea needs.
    _shelfScroll->setWidget(shelves);
    paneLayout->addWidget(_shelfScroll);
    _nothingMatched = new ChannelsStateCard(Icons::searchOff, texts.text(AppText::nothingMatched),
                                            texts.text(AppText::tryADifferentSearchTermOr), _contentPane);
    _nothingMatched->setObjectName(QStringLiteral("live-nothing-matched"));
    paneLayout->addWidget(_nothingMatched);
    // updateContent decides on each build whether the message shows.
    _nothingMatched->hide();
    // Tab reaches them after the category list, as when they are made with the rest of the body.
    placeInFocusChainAfter(_categoryList, _picker);
    // Anchored on the picker, so it has to follow the call that gives the picker its own place in
    // the chain.
    placeInFocusChainAfter(_picker, _contentPane);
    if (PageStorage::of(this))
        PageStorage::keepScrollOffset(_shelfScroll, QStringLiteral("channel-shelf-list"));
}

// Makes one row from the _categoryRows snapshot, not from the page's live selection and counts.
// updateContent tests kept rows against that same snapshot, so a row built from other values would
// look out of date there. The widget is returned without a parent.
QWidget *ChannelListScreen::buildCategoryRow(int index)
{
    // The list can ask for an index that a shorter category list no longer has.
    if (index < 0 || index >= _categoryRows.names.size())
        return nullptr;
    // A copy, since the tap callback outlives the snapshot the name came from.
    const QString name = _categoryRows.names.at(index);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, kCategoryRowGap);
    CategoryListItem::Options item;
    item.label = appCategoryLabel(this, name);
    item.count = liveCategoryCount(name, _groups, _categoryRows.visibleCount, _categoryRows.favoriteCount,
                                   _categoryRows.recentCount);
    item.icon = appCategoryIcon(name);
    item.accentColor = QColor::fromRgba(kCategoryAccent);
    item.selected = name == _categoryRows.selected;
    QPointer<ChannelListScreen> self(this);
    item.onTap = [self, name] {
        if (self)
            self->selectGroup(name);
    };
    auto *widget = new CategoryListItem(item, box);
    // Uses the category's own name, not its translated label, so the object name is the same in
    // every language.
    widget->setObjectName(QStringLiteral("live-category-") + name);
    layout->addWidget(widget);
    return box;
}

QLineEdit *ChannelListScreen::searchField() const
{
    // Null until buildContent has run.
    return _searchField ? _searchField->input() : nullptr;
}

AppIconButton *ChannelListScreen::guideToggle() const
{
    if (!_toGuide)
        return nullptr;
    // The same choice updateContent makes for the buttons' visibility, so the caller gets the one
    // on screen.
    return _viewMode == ViewMode::browse ? _toGuide : _toBrowse;
}

// Reacts to three events of the body and swallows none: each goes on to the base class at the end.
bool ChannelListScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Another language while the page is kept: the texts set when the panes were made follow at once,
    // the rest with one more build; Arabic lays the panes out from the right.
    if (watched == _content && event->type() == QEvent::LocaleChange) {
        const AppLocalizations &texts = AppLocalizations::of(this);
        _searchField->setHint(texts.text(AppText::searchChannels));
        _categorySearch->setHint(texts.text(AppText::searchCategories));
        _toGuide->setTooltip(texts.text(AppText::liveGuide));
        _toBrowse->setTooltip(texts.text(AppText::liveTV));
        // The banner is optional, and its button is looked up by object name, so that name has to
        // match the one it was made with.
        if (_banner) {
            if (auto *refresh = _banner->findChild<AppButton *>(QStringLiteral("live-guide-refresh")))
                refresh->setLabel(texts.text(AppText::refresh));
            // The guide's message in this language.
            const AsyncValue<QList<EpgProgram>> programs = _container->read(availableProgramsProvider);
            // An error goes before the empty case. While the programmes are loading, or when there
            // are some, neither branch applies and the text stays as it is.
            if (programs.hasError())
                _bannerText->setText(userFacingErrorMessage(this, programs.error()));
            else if (!programs.isLoading() && programs.valueOr({}).isEmpty())
                _bannerText->setText(texts.text(AppText::noCurrentEPGData));
        }
        _shortcutsFocus->setAccessibleName(texts.text(AppText::livePlaybackShortcuts));
        // Exists only after buildStandardPanes; a page that has stayed in the desktop layout
        // doesn't have it.
        if (_nothingMatched)
            _nothingMatched->setTexts(texts.text(AppText::nothingMatched), texts.text(AppText::tryADifferentSearchTermOr));
        _binding->markNeedsRefresh();
    }
    // Places are mirrored when they are set, so a new direction needs only a new layout, not a
    // build.
    if (watched == _content && event->type() == QEvent::LayoutDirectionChange)
        layoutContent();
    if (watched == _content && event->type() == QEvent::Resize) {
        // Read before layoutContent overwrites _layout, otherwise a change of layout could not be
        // noticed below.
        const bool wasDesktop = _layout == Layout::desktop;
        // An empty size says nothing about the layout, so it doesn't count as the body having its
        // size.
        if (!_content->size().isEmpty())
            _contentSized = true;
        layoutContent();
        // Crossing the desktop breakpoint needs the panes' inputs, and a layout shown for the first
        // time its panes: one more build.
        const bool wantsDesktop = _viewMode == ViewMode::browse && _breakpoints.desktop;
        // When the window grows past the breakpoint for the first time, layoutContent still gives
        // the standard layout because there is no playback pane. This test then sees standard
        // against wanted desktop and asks for the build in which updateDesktop makes the pane.
        if (wasDesktop != wantsDesktop || (wantsDesktop && !_playbackPane) || (!wantsDesktop && _contentSized && !_contentPane))
            _binding->markNeedsRefresh();
    }
    return QWidget::eventFilter(watched, event);
}

// Places every pane for the current size, mode and search state. It is called both from a build
// and from events, so it works the breakpoints out afresh each time.
void ChannelListScreen::layoutContent()
{
    if (!_content)
        return;
    const QSizeF body = _content->size();
    const AppLayout window = AppLayout::of(this);
    _breakpoints = LiveTvBreakpoints::of(body, window.size());
    // The playback pane is part of the condition because the desktop branch below places it
    // without checking.
    const bool desktop = _viewMode == ViewMode::browse && _breakpoints.desktop && _playbackPane;
    _layout = desktop ? Layout::desktop : Layout::standard;
    const Qt::LayoutDirection direction = layoutDirection();
    const QRect bounds = _content->rect();
    // Takes left-to-right coordinates, treats negative sizes as 0 and rounds outwards to whole
    // pixels: x 10.4 with width 20.2 becomes x 10 with width 21. In a right-to-left layout
    // visualRect mirrors the result, so a 260 px column at x 0 of a 1000 px body lands at x 740.
    // It also shows the widget, so anything not placed has to be hidden explicitly.
    const auto place = [&](QWidget *widget, double x, double y, double w, double h) {
        const QRect logical = QRectF(x, y, std::max(0.0, w), std::max(0.0, h)).toAlignedRect();
        widget->setGeometry(QStyle::visualRect(direction, bounds, logical));
        widget->show();
    };
    const double width = body.width();
    const double height = body.height();
    const bool searching = _search->searching();
    double y = 0;

    if (desktop) {
        if (searching) {
            place(_progress, 0, 0, width, 3);
            // The 3 px progress bar and 12 px of space below it.
            y = 15;
        } else {
            _progress->hide();
        }
        const double rowArea = height - y;
        double categoryWidth = window.browserSidebarWidth();
        double channelWidth = desktopChannelColumnWidth(width);
        // On an ultrawide window both widths are replaced together, worked out from the space left
        // under the header.
        if (_breakpoints.ultrawide) {
            const double scale = AppThemeContext::displayScale(this);
            const UltrawideLiveLayout columns = UltrawideLiveLayout::make(
                QSizeF(width, rowArea - LiveTvBreakpoints::desktopHeaderHeight), [scale](double x) { return x * scale; });
            categoryWidth = columns.categoryWidth;
            channelWidth = columns.channelWidth;
        }
        // The bar gets the same widths as the category and channel columns below it.
        _topBar->setColumnWidths(categoryWidth, channelWidth);
        // The header is never lower than its minimum, and the bar is centred in it: a 56 px bar in
        // an 80 px header starts 12 px down.
        const double header = std::max<double>(LiveTvBreakpoints::desktopHeaderHeight, _topBar->sizeHint().height());
        place(_topBar, 0, y + (header - _topBar->sizeHint().height()) / 2, width, _topBar->sizeHint().height());
        y += header;
        const double rowHeight = height - y;
        place(_categoryColumn, 0, y, categoryWidth, rowHeight);
        place(_channelPane, categoryWidth + 12, y, channelWidth, rowHeight);
        // The playback pane takes what the two columns and their 12 px gaps leave. With a body of
        // 1600, categories of 260 and channels of 400, it starts at 684 and is 916 wide.
        const double playbackX = categoryWidth + 12 + channelWidth + 12;
        place(_playbackPane, playbackX, y, width - playbackX, rowHeight);
        // The picker is made together with the content pane, so one check covers both.
        if (_contentPane) {
            _picker->hide();
            _contentPane->hide();
        }
        return;
    }

    _channelPane->hide();
    if (_playbackPane)
        _playbackPane->hide();
    // Clears the widths a previous desktop layout may have set.
    _topBar->setColumnWidths(std::nullopt, std::nullopt);
    // The bar's height follows its width (the search box may take a second row).
    place(_topBar, 0, 0, width, _topBar->sizeHint().height());
    // Asked again now that the bar has its final width, and used to set the bar's height a second
    // time. The height from the first call may belong to the old width and would cut off or
    // misplace a second row.
    const double barHeight = _topBar->sizeHint().height();
    _topBar->setGeometry(QStyle::visualRect(direction, bounds, QRectF(0, 0, width, barHeight).toAlignedRect()));
    y = barHeight + (_breakpoints.shortLandscape ? 6 : 16);
    if (searching) {
        place(_progress, 0, y, width, 3);
        // The progress bar and 9 px of space. With a 56 px top bar and the 16 px gap, the progress
        // bar sits at 72 and the panes start at 84.
        y += 3 + 9;
    } else {
        _progress->hide();
    }
    if (_breakpoints.sideCategories) {
        const double columnWidth = window.browserSidebarWidth();
        place(_categoryColumn, 0, y, columnWidth, height - y);
        // Before buildStandardPanes has run there is neither a content pane nor a picker to place.
        if (!_contentPane)
            return;
        const double paneX = columnWidth + (_breakpoints.shortLandscape ? 8 : 12);
        place(_contentPane, paneX, y, width - paneX, height - y);
        _picker->hide();
    } else {
        _categoryColumn->hide();
        if (!_contentPane)
            return;
        // The picker takes its preferred height across the full width, and the pane starts 18 px
        // below it: from y 72, a 48 px picker puts the pane at 138.
        const double pickerHeight = _picker->sizeHint().height();
        place(_picker, 0, y, width, pickerHeight);
        y += pickerHeight + 18;
        place(_contentPane, 0, y, width, height - y);
    }
}

} // namespace kestro
