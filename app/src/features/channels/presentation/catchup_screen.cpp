/*
 * Builds and runs the catch-up page: a channel pane, a programme pane and an embedded player. The
 * constructor makes all the widgets once and then sets up a binding that calls build. User actions
 * change the selection, day, pane or query and then mark the binding, lay out again or rebuild
 * rows, as each needs. relayout places the panes by hand for a compact or a wide area, and a
 * repeating timer refreshes the page while it is showing. Playback started by the page is stopped
 * when the page closes.
 */
#include "features/channels/presentation/catchup_screen.h"

#include "features/channels/presentation/catchup_screen_views.h"
#include "animation/ticker_mode.h"
#include "features/player/application/player_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "buttons/app_icon_button.h"
#include "choice/app_choice_strip.h"
#include "choice/app_selection_list.h"
#include "dialogs/app_modal.h"
#include "focus/hover_lift.h"
#include "core/theme/app_layout.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/section_top_bar.h"
#include "features/channels/application/catchup_rules.h"
#include "features/player/presentation/playback_surface.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "navigation/navigator.h"
#include "ports/timer_scheduler.h"
#include "state/consumer_binding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

// ---- opening

QCoro::Task<void> openCatchupScreen(QWidget *context, std::optional<QString> initialChannelId)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    QPointer<ProviderContainer> container = context ? ProviderContainer::of(context) : nullptr;
    // Without a navigator or a container there is nowhere to show the page, so the call ends
    // without opening anything.
    if (!navigator || !container)
        co_return;
    // Lives in the coroutine's frame, which lasts through the co_await, so the route's builder can
    // fill it by reference. As a QPointer it turns null if the page is deleted meanwhile.
    QPointer<CatchupScreen> page;
    QPointer<Navigator> host(navigator);
    std::shared_ptr<PageRoute> route = PageRoute::create([container, initialChannelId, host, &page]() -> QWidget * {
        // Made inside the window, so that it reads the window's language and theme from the start.
        auto *screen = new CatchupScreen(container, initialChannelId, host);
        page = screen;
        return screen;
    });
    QCoro::Task<std::optional<bool>> shown = navigator->push<bool>(route);
    co_await std::move(shown);
    // The pop has completed: the programme the page started stops unless something else shows it.
    if (page)
        page->stopOwnedPlayback();
}

// ---- the page

CatchupScreen::CatchupScreen(ProviderContainer *container, std::optional<QString> initialChannelId, QWidget *parent)
    : QWidget(parent), _container(container), _initialChannelId(std::move(initialChannelId))
{
    setObjectName(QStringLiteral("catchup-screen"));
    Q_ASSERT(_container);
    const AppLocalizations &texts = AppLocalizations::of(this);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    frame->addWidget(new AppPageScaffold(body, true, QColor::fromRgba(AppPageScaffold::darkPageBackground), this));

    // Top: the section bar titled "Catch-up" with the back action, then the refresh button.
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    SectionTopBar::Options bar;
    bar.title = texts.text(AppText::catchup);
    // The callbacks below hold this guarded pointer, so one that arrives after the screen is gone
    // does nothing.
    QPointer<CatchupScreen> self(this);
    bar.onBack = [self] {
        if (!self)
            return;
        // Only a page above the first one is popped; at depth 1 the back action has no effect.
        if (Navigator *navigator = Navigator::of(self); navigator && navigator->depth() > 1)
            navigator->maybePop();
    };
    bar.clock = _container->read(appEnvironmentProvider)->clock;
    top->addWidget(new SectionTopBar(bar, body), 1);
    _refreshButton = new AppIconButton(
        {kRefreshIcon, [self] {
             if (self)
                 self->refresh();
         },
         texts.text(AppText::refreshCatchup), AppButtonVariant::tertiary},
        body);
    _refreshButton->setObjectName(QStringLiteral("catchup-refresh-button"));
    top->addWidget(_refreshButton, 0, Qt::AlignTop);
    _column->addLayout(top);

    // This callback may come while the constructor is still adding parts. relayout returns early
    // until _surface is set, which happens after the panes and the strip exist.
    _content = new CatchupContent([this] { relayout(); }, body);
    _content->setObjectName(QStringLiteral("catchup-content"));
    _column->addWidget(_content, 1);

    // Channel pane.
    auto *channelPane = new CatchupPane(_content);
    _channelPane = channelPane;
    _searchText = new KestroTextController(QString(), this);
    AppSearchField::Options search;
    search.controller = _searchText;
    search.hint = texts.text(AppText::findAChannel);
    search.onChanged = [self](const QString &text) {
        if (self)
            self->setQuery(text);
    };
    search.onClear = [self] {
        if (self) {
            // The field and the query are both reset here. If setting the text also reports a
            // change, the second setQuery finds the same query and returns.
            self->_searchText->setText(QString());
            self->setQuery(QString());
        }
    };
    search.fieldKey = QStringLiteral("catchup-channel-search");
    search.maxWidth = 420;
    _search = new AppSearchField(search, channelPane);
    channelPane->column()->addWidget(_search, 0, Qt::AlignRight);
    // Rows of one height, made only while they are in or near the view. The height is a made row's.
    int channelExtent = 0;
    {
        // A sample row with title, subtitle and icon is measured and deleted at once. Its height
        // plus the gap becomes the fixed extent of each row, so real rows must not need more
        // height than this one.
        AppModalOption::Options sample;
        sample.title = sample.subtitle = QStringLiteral("Ag");
        sample.icon = KestroIcons::history;
        auto *row = new AppModalOption(sample, channelPane);
        channelExtent = row->sizeHint().height() + kListRowGap;
        delete row;
    }
    _channelList = new AppSelectionList(0, -1, channelExtent, [this](int index) { return makeChannelRow(index); },
                                        channelPane);
    _channelList->setObjectName(QStringLiteral("catchup-channels"));
    channelPane->column()->addWidget(_channelList, 1);
    _noMatch = plainLabel(texts.text(AppText::noMatchingChannels), AppThemeContext::textTheme(this).bodyMedium,
                          AppThemeContext::appTokens(this).textSecondary, channelPane);
    static_cast<QLabel *>(_noMatch)->setAlignment(Qt::AlignCenter);
    // Shares the column with the list at the same stretch, so whichever of the two is visible
    // fills the pane.
    channelPane->column()->addWidget(_noMatch, 1);
    _noMatch->hide();

    // Programme pane.
    auto *programmePane = new CatchupPane(_content);
    _programmePane = programmePane;
    auto *header = new QWidget(programmePane);
    header->setObjectName(QStringLiteral("catchup-guide-header"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    _channelName = marquee(QString(), AppThemeContext::textTheme(this).titleMedium.withWeight(800), header);
    _channelName->setObjectName(QStringLiteral("catchup-channel-name"));
    headerRow->addWidget(_channelName, 1);
    _dayHost = new QWidget(header);
    _dayHost->setMaximumWidth(180);
    auto *dayLayout = new QHBoxLayout(_dayHost);
    dayLayout->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(_dayHost, 0, Qt::AlignRight);
    programmePane->column()->addWidget(header);
    int programmeExtent = 0;
    {
        auto *tile = new CatchupProgrammeTile(EpgProgram::create(QString(), QStringLiteral("Ag"), 0, 60000000), false,
                                              this, programmePane);
        auto *lift = new HoverLift(tile, {}, 8, programmePane);
        // Measured on the lift around the tile, not on the tile alone, so the extent covers
        // whatever the wrapper adds.
        programmeExtent = lift->sizeHint().height() + kListRowGap;
        delete lift;
    }
    _programmeList = new AppSelectionList(0, -1, programmeExtent, [this](int index) { return makeProgrammeRow(index); },
                                          programmePane);
    _programmeList->setObjectName(QStringLiteral("catchup-programmes"));
    programmePane->column()->addWidget(_programmeList, 1);
    // Starts hidden, as no programmes have been loaded into it yet.
    _programmeList->hide();

    // The compact layout's strip between the two panes.
    _paneStrip = new AppChoiceStrip({texts.text(AppText::channels), texts.text(AppText::catchup)}, _compactPane,
                                    [self](int index) {
                                        if (self)
                                            self->setCompactPane(index);
                                    },
                                    _content);
    _paneStrip->setObjectName(QStringLiteral("catchup-pane-strip"));

    // Player: the window's playback in a 16:9 box.
    _playerPart = new QWidget(_content);
    _playerBox = new QWidget(_playerPart);
    _playerBox->setObjectName(QStringLiteral("catchup-embedded-player"));
    auto *placeholder = new QWidget;
    // A plain widget paints no background of its own, so the fill must be on for the black palette
    // colour to show.
    placeholder->setAutoFillBackground(true);
    QPalette black = placeholder->palette();
    black.setColor(QPalette::Window, Qt::black);
    placeholder->setPalette(black);
    auto *placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->setContentsMargins(0, 0, 0, 0);
    placeholderLayout->addWidget(new CatchupMessage(texts.text(AppText::yourReplayStartsHere),
                                                    texts.text(AppText::chooseAProgrammeFromTheGuide), {}, placeholder));
    _controller = _container->read(playbackControllerProvider);
    _surface = new PlaybackSurface(_controller.get(), _container, placeholder, _playerBox);
    _surface->setTimerScheduler(_container->read(appEnvironmentProvider)->timers);
    auto *playerLayout = new QVBoxLayout(_playerBox);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    playerLayout->addWidget(_surface);
    // The controller was read here only to make the surface. The member goes back to null, so the
    // first build starts without one.
    _controller.reset();

    // The binding comes after all the widgets, because its callback works on them.
    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
    scheduleTick();
}

CatchupScreen::~CatchupScreen()
{
    // Disconnected first, so that nothing the controller signals during the stop below reaches a
    // screen being destroyed.
    if (_controllerConnection)
        disconnect(_controllerConnection);
    stopOwnedPlayback();
}

// The start time is part of the id, so two showings of one programme on a channel get different
// ids. The profile is read anew on each call, so the id follows the selected source.
QString CatchupScreen::programmeId(const Channel &channel, const EpgProgram &programme) const
{
    const std::optional<SourceProfile> profile =
        _container ? _container->read(selectedSourceProfileProvider) : std::nullopt;
    return catchup::programmeId(profile ? profile->id : QString(), channel.id, programme.start());
}

// Looks only through the rows the list has built, so null can also mean that the channel is
// scrolled out of view. The row is found by object name, which must keep the "catchup-channel:"
// prefix.
AppModalOption *CatchupScreen::channelRow(const QString &channelId) const
{
    const QString name = QStringLiteral("catchup-channel:") + channelId;
    for (const int index : _channelList->builtRows()) {
        if (QWidget *row = _channelList->rowAt(index))
            if (auto *option = row->findChild<AppModalOption *>(name, Qt::FindDirectChildrenOnly))
                return option;
    }
    return nullptr;
}

// Works like channelRow, with the play id itself as the object name.
QWidget *CatchupScreen::programmeRow(const QString &playId) const
{
    for (const int index : _programmeList->builtRows()) {
        if (QWidget *row = _programmeList->rowAt(index))
            if (auto *lift = row->findChild<QWidget *>(playId, Qt::FindDirectChildrenOnly))
                return lift;
    }
    return nullptr;
}

// Each firing starts the next one, also when the tick was skipped, so the updates go on once the
// page is visible again.
void CatchupScreen::scheduleTick()
{
    TimerScheduler *timers = _container->read(appEnvironmentProvider)->timers;
    _ticker = timers->start(tickInterval, [this] {
        // Under another page or tab the minute passes without a rebuild.
        if (isVisible() && TickerMode::isEnabled(this))
            tick();
        scheduleTick();
    });
}

// Refreshes at once after marking the binding, while selectChannel and selectDay only mark it.
void CatchupScreen::tick()
{
    _programmesKey.clear();
    _binding->markNeedsRefresh();
    _binding->refresh();
}

// ---- layout

void CatchupScreen::relayout()
{
    if (!_surface)
        return; // still being made
    // The content's own rectangle starts at 0, 0, which the mirroring further down relies on.
    const QRect area = _content->rect();
    const double gap = AppLayout::of(this).gap();
    _compact = area.height() < catchup::kCompactHeight;
    QRect left;
    QRect player;
    if (_compact) {
        // The left part gets 40% of the width without the gap. At 1000 wide with a gap of 12 that
        // is 395, and the player starts at 407 with 593.
        const int leftWidth = int((area.width() - gap) * 4 / 10);
        left = QRect(area.left(), area.top(), leftWidth, area.height());
        // QRect::right() is the last pixel inside, one less than left plus width, hence the added
        // 1.
        player = QRect(left.right() + 1 + int(gap), area.top(), area.width() - leftWidth - int(gap), area.height());
        const int stripHeight = std::max(48, _paneStrip->sizeHint().height());
        _paneStrip->setGeometry(left.left(), left.top(), left.width(), stripHeight);
        _paneStrip->show();
        // Both panes get the same rectangle under the strip; _compactPane decides which one is
        // visible.
        const QRect pane(left.left(), left.top() + stripHeight + 6, left.width(), left.height() - stripHeight - 6);
        _channelPane->setGeometry(pane);
        _programmePane->setGeometry(pane);
        _channelPane->setVisible(_compactPane == 0);
        _programmePane->setVisible(_compactPane != 0);
        _paneStrip->setSelectedIndex(_compactPane);
    } else {
        _paneStrip->hide();
        const int channelWidth = int(0.19 * area.width());
        // At 1600 wide with a gap of 16 the channels take 304, which leaves 1264: 541 for the
        // programmes and 723 for the player. The lower bound of 0 keeps the widths from going
        // negative in a very narrow area.
        const int rest = std::max(0, area.width() - channelWidth - 2 * int(gap));
        const int programmeWidth = rest * 3 / 7;
        _channelPane->setGeometry(area.left(), area.top(), channelWidth, area.height());
        _programmePane->setGeometry(area.left() + channelWidth + int(gap), area.top(), programmeWidth, area.height());
        player = QRect(_programmePane->geometry().right() + 1 + int(gap), area.top(), rest - programmeWidth,
                       area.height());
        _channelPane->show();
        _programmePane->show();
    }
    // Right-to-left windows put the channels on the right.
    if (isRightToLeft()) {
        // Mirrors the finished geometry, so both layouts are computed left to right only. A pane
        // covering 0 to 303 in a width of 1600 moves to 1296 to 1599.
        for (QWidget *part : {static_cast<QWidget *>(_paneStrip), _channelPane, _programmePane}) {
            QRect r = part->geometry();
            r.moveLeft(area.width() - r.right() - 1);
            part->setGeometry(r);
        }
        player.moveLeft(area.width() - player.right() - 1);
    }
    _playerPart->setGeometry(player);
    // The 16:9 box, centred in its part.
    QSize box(player.width(), player.width() * 9 / 16);
    // When the height is the limit, the width follows from it instead: a part of 723 × 300 gets a
    // box of 533 × 300, not 723 × 406.
    if (box.height() > player.height())
        box = QSize(player.height() * 16 / 9, player.height());
    // The box is a child of _playerPart, so its position is relative to that part and not to the
    // content.
    _playerBox->setGeometry(QRect(QPoint((player.width() - box.width()) / 2, (player.height() - box.height()) / 2), box));
    // The player's corners are rounded at 12 px.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 12, 12);
    // The mask also clips the surface inside the box. It is made for one size, so it has to be set
    // again on every layout.
    _playerBox->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

// ---- actions

void CatchupScreen::selectChannel(const Channel &channel)
{
    // Choosing a channel goes back to the first day and the top of the list, since the old day and
    // scroll position belonged to another channel. In the compact layout it also switches to the
    // programme pane.
    _selectedId = channel.id;
    _selectedSet = true;
    _dayOffset = 0;
    _compactPane = 1;
    _programmeList->verticalScrollBar()->setValue(0);
    _binding->markNeedsRefresh();
    // Needed for the pane switch: the panes' visibility is set only in relayout.
    relayout();
}

void CatchupScreen::selectDay(int index)
{
    // A negative index, as for no choice, counts as the first day.
    _dayOffset = std::max(0, index);
    _programmeList->verticalScrollBar()->setValue(0);
    _binding->markNeedsRefresh();
}

void CatchupScreen::setCompactPane(int pane)
{
    // Only stores the pane; relayout then shows it and moves the strip's selection along.
    _compactPane = pane;
    relayout();
}

void CatchupScreen::setQuery(const QString &query)
{
    // Stops repeated reports of the same text from rebuilding the rows.
    if (query == _query)
        return;
    _query = query;
    // In any other state the query is just kept, as no channel rows are on show to rebuild.
    if (_bodyState == BodyState::channels)
        rebuildChannelRows();
}

} // namespace kestro
