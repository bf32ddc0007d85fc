#include "features/channels/presentation/catchup_screen.h"

#include "app/ui_log.h"

#include "animation/ticker_mode.h"
#include "app/providers.h"
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "choice/app_choice_strip.h"
#include "choice/app_dropdown_button.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/section_top_bar.h"
#include "dialogs/app_modal.h"
#include "features/catchup/domain/catchup_playback.h"
#include "features/channels/application/catchup_providers.h"
#include "features/channels/application/catchup_rules.h"
#include "features/channels/application/guide_grid_rules.h"
#include "features/channels/presentation/channels_state_card.h"
#include "features/player/presentation/playback_surface.h"
#include "features/player/presentation/player_screen.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "focus/hover_lift.h"
#include "kit/kestro_icon_view.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_storage.h"
#include "notifications/app_snack_bar.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/timer_scheduler.h"
#include "state/consumer_binding.h"
#include "text/app_marquee_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

Q_LOGGING_CATEGORY(lcCatchupScreen, "kestro.catchup.screen")

namespace {

constexpr KestroIcon kRefreshIcon{0xe5d5};
constexpr KestroIcon kReplayIcon{0xe042};
constexpr KestroIcon kPlayCircleIcon{0xe038};

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *plainLabel(const QString &text, const AppTextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font());
    setTextColor(label, color);
    return label;
}

AppMarqueeText *marquee(const QString &text, const AppTextStyle &style, QWidget *parent)
{
    auto *line = new AppMarqueeText(text, parent);
    line->setTextStyle(style);
    line->setStartDelay(std::chrono::seconds(3));
    line->setMinimumCycle(std::chrono::seconds(6));
    return line;
}

QScrollArea *listArea(QWidget *parent)
{
    return makePageScrollArea(parent, true);
}

// A framed box around one column: the surface fill, a 1 px border and rounded corners.
class CatchupPane : public QWidget {
public:
    explicit CatchupPane(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
    }
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        painter.setPen(QPen(tokens.outline, 1));
        painter.setBrush(tokens.cardFill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The page's message: a history icon, the title, the text and, with an action, "Refresh".
class CatchupMessage : public QScrollArea {
public:
    CatchupMessage(const QString &title, const QString &text, std::function<void()> onRefresh, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("catchup-message"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        const AppThemeTokens tokens = AppThemeContext::appTokens(parent);
        const AppTextTheme theme = AppThemeContext::textTheme(parent);
        auto *box = new QWidget;
        box->setAutoFillBackground(false);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(new KestroIconView(KestroIcons::history, 30, tokens.accent, box), 0, Qt::AlignHCenter);
        QLabel *heading = plainLabel(title, theme.titleMedium.withWeight(700), tokens.textPrimary, box);
        heading->setObjectName(QStringLiteral("catchup-message-title"));
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        column->addWidget(heading);
        QLabel *body = plainLabel(text, theme.bodySmall, tokens.textSecondary, box);
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        column->addWidget(body);
        if (onRefresh) {
            auto *button = new AppButton(appText(parent, AppText::refresh), AppButtonVariant::primary,
                                         std::move(onRefresh), box);
            button->setObjectName(QStringLiteral("catchup-refresh"));
            button->setIcon(kRefreshIcon);
            column->addSpacing(4);
            column->addWidget(button, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        setWidget(box);
        box->setAutoFillBackground(false);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QScrollArea::showEvent(event);
        // Shown at the size it was given while hidden (the player's placeholder is): the scroll bars
        // shown with it are laid out again, so they stay only when the message does not fit.
        setViewportMargins(0, 0, 0, 0);
    }
};

// One programme of the chosen day: its times, title and length, and whether it plays.
class CatchupProgrammeTile : public QWidget {
public:
    // `page` gives the window's language and theme (the tile is made before it joins the window).
    CatchupProgrammeTile(const EpgProgram &programme, bool playing, const QWidget *page, QWidget *parent)
        : QWidget(parent), _playing(playing)
    {
        const AppThemeTokens tokens = AppThemeContext::appTokens(page);
        const AppTextTheme theme = AppThemeContext::textTheme(page);
        const AppLocalizations &texts = AppLocalizations::of(page);
        const bool use24 = guide::platformUses24HourClock();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto *times = new QWidget(this);
        times->setFixedWidth(int(std::ceil(50 * AppThemeContext::displayScale(page))));
        auto *timeColumn = new QVBoxLayout(times);
        timeColumn->setContentsMargins(0, 0, 0, 0);
        timeColumn->setSpacing(0);
        timeColumn->addWidget(plainLabel(guide::clockTime(texts, programme.start(), use24),
                                         theme.labelLarge.withWeight(700), tokens.textPrimary, times));
        timeColumn->addWidget(plainLabel(guide::clockTime(texts, programme.end(), use24), theme.labelSmall,
                                         tokens.textMuted, times));
        row->addWidget(times);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        AppMarqueeText *title = marquee(programme.title(), theme.titleSmall.withWeight(700), this);
        title->setObjectName(QStringLiteral("catchup-programme-title"));
        lines->addWidget(title);
        lines->addWidget(marquee(texts.text(AppText::minutesMinReplay,
                                            {{u"minutes", QString::number(catchup::wholeMinutes(programme))}}),
                                 theme.labelSmall.withColor(tokens.textMuted), this));
        row->addLayout(lines, 1);
        row->addWidget(new KestroIconView(playing ? kPlayCircleIcon : kReplayIcon, 22, tokens.accent, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        painter.setPen(QPen(_playing ? tokens.accent : tokens.outline, 1));
        painter.setBrush(_playing ? tokens.paneFill : tokens.cardFill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool _playing;
};

// The area of the panes and the player, laid out by the page whenever its size changes.
class CatchupContent : public QWidget {
public:
    CatchupContent(std::function<void()> onResize, QWidget *parent) : QWidget(parent), _onResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        _onResize();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            _onResize();
    }

private:
    std::function<void()> _onResize;
};

} // namespace

// ---- opening

QCoro::Task<void> openCatchupScreen(QWidget *context, std::optional<QString> initialChannelId)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    QPointer<ProviderContainer> container = context ? ProviderContainer::of(context) : nullptr;
    if (!navigator || !container)
        co_return;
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
    QPointer<CatchupScreen> self(this);
    bar.onBack = [self] {
        if (!self)
            return;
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
            self->_searchText->setText(QString());
            self->setQuery(QString());
        }
    };
    search.fieldKey = QStringLiteral("catchup-channel-search");
    search.maxWidth = 420;
    _search = new AppSearchField(search, channelPane);
    channelPane->column()->addWidget(_search, 0, Qt::AlignRight);
    _channelList = listArea(channelPane);
    _channelList->setObjectName(QStringLiteral("catchup-channels"));
    channelPane->column()->addWidget(_channelList, 1);
    _noMatch = plainLabel(texts.text(AppText::noMatchingChannels), AppThemeContext::textTheme(this).bodyMedium,
                          AppThemeContext::appTokens(this).textSecondary, channelPane);
    static_cast<QLabel *>(_noMatch)->setAlignment(Qt::AlignCenter);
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
    _programmeList = listArea(programmePane);
    _programmeList->setObjectName(QStringLiteral("catchup-programmes"));
    programmePane->column()->addWidget(_programmeList, 1);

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
    _controller.reset();

    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
    scheduleTick();
}

CatchupScreen::~CatchupScreen()
{
    if (_controllerConnection)
        disconnect(_controllerConnection);
    stopOwnedPlayback();
}

QString CatchupScreen::programmeId(const Channel &channel, const EpgProgram &programme) const
{
    const std::optional<SourceProfile> profile =
        _container ? _container->read(selectedSourceProfileProvider) : std::nullopt;
    return catchup::programmeId(profile ? profile->id : QString(), channel.id, programme.start());
}

QWidget *CatchupScreen::programmeRow(const QString &playId) const
{
    return _programmeBody ? _programmeBody->findChild<QWidget *>(playId) : nullptr;
}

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

void CatchupScreen::tick()
{
    _programmesKey.clear();
    _binding->markNeedsRefresh();
    _binding->refresh();
}

// ---- building from the providers

void CatchupScreen::build(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AsyncValue<QList<Channel>> channels = b.watch(catchupChannelsProvider);
    QPointer<CatchupScreen> self(this);
    if (channels.hasError() && !channels.isLoading()) {
        showMessage(BodyState::failed, texts.text(AppText::couldNotLoadCatchup),
                    texts.text(AppText::checkYourPlaylistConnectionAndTry));
        return;
    }
    if (!channels.hasValue() || (channels.isLoading() && !channels.isRefreshing())) {
        if (_bodyState != BodyState::loading || !_message) {
            _bodyState = BodyState::loading;
            _messageTitle.clear();
            delete _message;
            auto *box = new QWidget(_column->parentWidget());
            auto *centre = new QVBoxLayout(box);
            centre->addStretch(1);
            centre->addWidget(new LiveSpinner(box), 0, Qt::AlignCenter);
            centre->addStretch(1);
            _message = box;
            _column->addWidget(box, 1);
            _content->hide();
        }
        return;
    }
    _channels = *channels.valueOrNull();
    if (_channels.isEmpty()) {
        showMessage(BodyState::empty, texts.text(AppText::noCatchupChannels),
                    texts.text(AppText::yourPlaylistMustIncludeChannelsWith));
        return;
    }
    showChannels(b);
}

void CatchupScreen::showMessage(BodyState state, const QString &title, const QString &text)
{
    if (_bodyState == state && _message && _messageTitle == title)
        return;
    _bodyState = state;
    _messageTitle = title;
    delete _message;
    QPointer<CatchupScreen> self(this);
    _message = new CatchupMessage(title, text, [self] {
        if (self)
            self->refresh();
    }, _column->parentWidget());
    _column->addWidget(_message, 1);
    _content->hide();
}

void CatchupScreen::showChannels(ConsumerBinding &b)
{
    _bodyState = BodyState::channels;
    _messageTitle.clear();
    if (_message) {
        delete _message;
        _message = nullptr;
    }
    _content->show();

    if (!_selectedSet) {
        _selectedId = _initialChannelId;
        _selectedSet = true;
    }
    _shown = _channels.first();
    for (const Channel &channel : std::as_const(_channels)) {
        if (_selectedId && channel.id == *_selectedId) {
            _shown = channel;
            break;
        }
    }
    const std::shared_ptr<PlaybackController> controller = b.watch(playbackControllerProvider);
    bindController(controller);
    rebuildChannelRows();
    rebuildProgrammes(b);
    relayout();
}

void CatchupScreen::rebuildChannelRows()
{
    _shownChannels = catchup::matchingChannels(_channels, _query);
    const bool none = _shownChannels.isEmpty();
    _noMatch->setVisible(none);
    _channelList->setVisible(!none);
    // The rows are made once per channel list; a search only hides rows and a pick only moves the mark.
    if (!_channelRows.isSharedWith(_channels) || !_channelList->widget()) {
        _channelRows = _channels;
        _rowOf.clear();
        const AppLocalizations &texts = AppLocalizations::of(this);
        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QPointer<CatchupScreen> self(this);
        for (const Channel &channel : std::as_const(_channels)) {
            AppModalOption::Options option;
            option.title = channel.name;
            option.subtitle = texts.text(AppText::daysDaysGroup,
                                         {{u"days", QString::number(channel.catchup ? channel.catchup->days : 0)},
                                          {u"group", channel.groupTitle}});
            option.icon = KestroIcons::history;
            option.onTap = [self, channel] {
                if (self)
                    self->selectChannel(channel);
            };
            auto *row = new AppModalOption(option, rows);
            row->setObjectName(QStringLiteral("catchup-channel:") + channel.id);
            qCInfo(uiLog, "catchup channel: %s as %s", qPrintable(channel.name), qPrintable(row->objectName()));
            column->addWidget(row);
            _rowOf.insert(channel.id, row);
        }
        column->addStretch(1);
        const int offset = _channelList->verticalScrollBar()->value();
        _channelList->setWidget(rows);
        rows->setAutoFillBackground(false); // the pane's fill shows through
        _channelList->verticalScrollBar()->setValue(offset);
        if (auto *storage = PageStorage::of(this); storage && _channelList->property("kept").isNull()) {
            PageStorage::keepScrollOffset(_channelList, QStringLiteral("catchup-channels"));
            _channelList->setProperty("kept", true);
        }
        _rowsQuery.reset();
    }
    if (_rowsQuery != _query) {
        QSet<QString> matching;
        for (const Channel &channel : std::as_const(_shownChannels))
            matching.insert(channel.id);
        for (auto it = _rowOf.cbegin(); it != _rowOf.cend(); ++it)
            it.value()->setVisible(matching.contains(it.key()));
        _rowsQuery = _query;
    }
    const QString shownId = _shown ? _shown->id : QString();
    for (auto it = _rowOf.cbegin(); it != _rowOf.cend(); ++it) {
        const bool selected = it.key() == shownId;
        if (it.value()->isSelected() != selected)
            it.value()->setSelected(selected);
    }
}

void CatchupScreen::rebuildProgrammes(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const Channel channel = *_shown;
    const int days = channel.catchup ? channel.catchup->days : 0;
    const Instant now = b.read(appEnvironmentProvider)->clock->nowMicros();
    const QList<QDate> dayList = catchup::archiveDays(now, days);
    _dayLabels = catchup::dayLabels(texts, dayList);
    _channelName->setText(channel.name);

    const AsyncValue<QList<EpgProgram>> programmes = b.watch(catchupProgrammesProvider(CatchupArchiveKey{channel}));
    QString key = channel.id + u'|' + QString::number(_dayOffset) + u'|' + _dayLabels.first() + u'|'
        + (_playingId ? *_playingId : QString()) + u'|' + (_starting ? u'1' : u'0');
    ProgrammesState state;
    if (programmes.hasError() && !programmes.isLoading()) {
        state = ProgrammesState::failed;
        _listed.clear();
    } else if (!programmes.hasValue() || (programmes.isLoading() && !programmes.isRefreshing())) {
        state = ProgrammesState::loading;
        _listed.clear();
    } else {
        _listed = catchup::dayProgrammes(channel, *programmes.valueOrNull(), _dayOffset, now);
        state = _listed.isEmpty() ? ProgrammesState::empty : ProgrammesState::listed;
        for (const EpgProgram &programme : std::as_const(_listed))
            key += u'|' + QString::number(programme.start()) + u'-' + QString::number(programme.end());
    }
    key += u'|' + QString::number(int(state));

    // The day selector follows the day list (midnight, another channel).
    const int selected = std::clamp(_dayOffset, 0, int(_dayLabels.size()) - 1);
    const QString dayKey = _dayLabels.join(u'|') + u'#' + QString::number(selected);
    if (_dayHost->property("key").toString() != dayKey) {
        _dayHost->setProperty("key", dayKey);
        delete _daySelector;
        QPointer<CatchupScreen> self(this);
        _daySelector = new AppDropdownButton(_dayLabels, selected, [self](int index) {
            if (self)
                self->selectDay(index);
        }, KestroIcons::history, _dayHost);
        _daySelector->setObjectName(QStringLiteral("catchup-day-selector"));
        _dayHost->layout()->addWidget(_daySelector);
    }

    if (key == _programmesKey && _programmeList->widget())
        return;
    _programmesKey = key;
    _programmesState = state;
    _programmesMessageTitle.clear();
    const int offset = _programmeList->verticalScrollBar()->value();
    QWidget *content = nullptr;
    QPointer<CatchupScreen> self(this);
    QPointer<ProviderContainer> container = _container;
    switch (state) {
    case ProgrammesState::loading: {
        content = new QWidget;
        auto *centre = new QVBoxLayout(content);
        centre->addStretch(1);
        centre->addWidget(new LiveSpinner(content), 0, Qt::AlignCenter);
        centre->addStretch(1);
        break;
    }
    case ProgrammesState::failed:
        _programmesMessageTitle = texts.text(AppText::archiveGuideUnavailable);
        content = new CatchupMessage(_programmesMessageTitle, texts.text(AppText::yourProviderCouldNotReturnPast),
                                     [container, channel] {
                                         // Only this channel's archive is asked again.
                                         if (container)
                                             container->invalidate(catchupProgrammesProvider(CatchupArchiveKey{channel}));
                                     },
                                     this);
        break;
    case ProgrammesState::empty:
        _programmesMessageTitle = texts.text(AppText::noReplayForThisDay);
        content = new CatchupMessage(_programmesMessageTitle, texts.text(AppText::chooseAnEarlierDateOnlyCompleted), {},
                                     this);
        break;
    case ProgrammesState::listed:
    case ProgrammesState::none: {
        content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const EpgProgram &programme : std::as_const(_listed)) {
            const QString id = programmeId(channel, programme);
            const bool playing = _playingId && *_playingId == id;
            auto *tile = new CatchupProgrammeTile(programme, playing, this, content);
            std::function<void()> tap;
            if (!_starting)
                tap = [self, channel, programme] {
                    if (self)
                        self->play(channel, programme);
                };
            auto *lift = new HoverLift(tile, tap, 8, content);
            lift->setObjectName(id);
            qCInfo(uiLog, "catchup programme: %s as %s", qPrintable(programme.title()), qPrintable(id));
            lift->setAnnouncedSelected(playing);
            column->addWidget(lift);
        }
        column->addStretch(1);
        break;
    }
    }
    _programmeBody = content;
    _programmeList->setWidget(content);
    content->setAutoFillBackground(false); // the pane's fill shows through
    _programmeList->verticalScrollBar()->setValue(offset);
}

// ---- layout

void CatchupScreen::relayout()
{
    if (!_surface)
        return; // still being made
    const QRect area = _content->rect();
    const double gap = AppLayout::of(this).gap();
    _compact = area.height() < catchup::kCompactHeight;
    QRect left;
    QRect player;
    if (_compact) {
        const int leftWidth = int((area.width() - gap) * 4 / 10);
        left = QRect(area.left(), area.top(), leftWidth, area.height());
        player = QRect(left.right() + 1 + int(gap), area.top(), area.width() - leftWidth - int(gap), area.height());
        const int stripHeight = std::max(48, _paneStrip->sizeHint().height());
        _paneStrip->setGeometry(left.left(), left.top(), left.width(), stripHeight);
        _paneStrip->show();
        const QRect pane(left.left(), left.top() + stripHeight + 6, left.width(), left.height() - stripHeight - 6);
        _channelPane->setGeometry(pane);
        _programmePane->setGeometry(pane);
        _channelPane->setVisible(_compactPane == 0);
        _programmePane->setVisible(_compactPane != 0);
        _paneStrip->setSelectedIndex(_compactPane);
    } else {
        _paneStrip->hide();
        const int channelWidth = int(0.19 * area.width());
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
    if (box.height() > player.height())
        box = QSize(player.height() * 16 / 9, player.height());
    _playerBox->setGeometry(QRect(QPoint((player.width() - box.width()) / 2, (player.height() - box.height()) / 2), box));
    // The player's corners are rounded at 12 px.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 12, 12);
    _playerBox->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

// ---- actions

void CatchupScreen::selectChannel(const Channel &channel)
{
    _selectedId = channel.id;
    _selectedSet = true;
    _dayOffset = 0;
    _compactPane = 1;
    _programmeList->verticalScrollBar()->setValue(0);
    _binding->markNeedsRefresh();
    relayout();
}

void CatchupScreen::selectDay(int index)
{
    _dayOffset = std::max(0, index);
    _programmeList->verticalScrollBar()->setValue(0);
    _binding->markNeedsRefresh();
}

void CatchupScreen::setCompactPane(int pane)
{
    _compactPane = pane;
    relayout();
}

void CatchupScreen::setQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    if (_bodyState == BodyState::channels)
        rebuildChannelRows();
}

// ---- following what plays

void CatchupScreen::bindController(const std::shared_ptr<PlaybackController> &controller)
{
    if (controller == _controller)
        return;
    if (_controllerConnection)
        disconnect(_controllerConnection);
    _controller = controller;
    _playingId = std::nullopt;
    if (!_controller)
        return;
    if (const PlaybackSourcePtr &source = _controller->state()->source)
        _playingId = source->id;
    _controllerConnection = connect(_controller->stateListenable(), &PlaybackStateListenable::changed, this, [this] {
        syncPlayingProgramme();
        updateSurface();
    });
    updateSurface();
}

void CatchupScreen::syncPlayingProgramme()
{
    if (!_controller)
        return;
    const PlaybackSourcePtr &source = _controller->state()->source;
    const std::optional<QString> id = source ? std::optional<QString>(source->id) : std::nullopt;
    if (id == _playingId)
        return;
    _playingId = id;
    _binding->markNeedsRefresh();
}

void CatchupScreen::updateSurface()
{
    if (!_controller)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    PlaybackSurfaceInputs inputs;
    inputs.state = _controller->state();
    const PlaybackSourcePtr &source = inputs.state->source;
    if (source && source->kind == PlaybackSourceKind::catchup) {
        inputs.title = !source->title.isEmpty() ? source->title
                                                : (inputs.state->currentChannel ? inputs.state->currentChannel->name
                                                                                : QString());
        inputs.subtitle = source->subtitle;
        inputs.interactive = true;
        inputs.showControls = true;
    } else {
        inputs.title = texts.text(AppText::catchup);
        inputs.subtitle = texts.text(AppText::selectAProgrammeToReplay);
    }
    inputs.videoFit = VideoFit::contain;
    QPointer<CatchupScreen> self(this);
    std::weak_ptr<PlaybackController> weak = _controller;
    inputs.onEnterFullscreen = [self, weak] {
        if (const auto controller = weak.lock(); controller && self) {
            QCoro::Task<void> opening = openFullscreenPlayer(self, controller.get());
            Q_UNUSED(opening);
        }
    };
    _surface->setInputs(std::move(inputs));
}

// ---- playing a programme

void CatchupScreen::play(const Channel &channel, const EpgProgram &programme)
{
    if (_starting)
        return;
    const Clock *clock = _container->read(appEnvironmentProvider)->clock;
    if (!CatchupPlayback::url(channel, programme, *clock)) {
        showAppSnackBar(this, appText(this, AppText::thisProgrammeIsOutsideTheArchive));
        return;
    }
    _starting = true;
    _ownedPlaybackId = programmeId(channel, programme);
    _binding->markNeedsRefresh();
    runPlay(this, channel, programme);
}

QCoro::Task<void> CatchupScreen::runPlay(QPointer<CatchupScreen> self, Channel channel, EpgProgram programme)
{
    try {
        if (!self || !self->_container)
            throw std::runtime_error("the page is gone");
        QPointer<ProviderContainer> container = self->_container;
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        const Clock *clock = container->read(appEnvironmentProvider)->clock;
        const std::optional<QString> address = CatchupPlayback::url(channel, programme, *clock);
        if (!address)
            throw std::runtime_error("the programme left the archive window");
        const QString id = self->programmeId(channel, programme);
        const QString subtitle = appText(self, AppText::catchup) + QStringLiteral(" · ") + channel.name;
        container->notifier(selectedChannelProvider)->set(std::nullopt);
        const PlaybackHeaders headers = container->read(playbackHeadersProvider);
        QCoro::Task<void> starting =
            controller->playStream(headers, PlaybackSourceKind::catchup, id, subtitle, programme.title(), *address);
        co_await std::move(starting);
        if (self) {
            // Until the user leaves the fullscreen player the rows stay disabled.
            QCoro::Task<void> fullscreen = openFullscreenPlayer(self, controller.get());
            co_await std::move(fullscreen);
        }
    } catch (const std::exception &error) {
        qCWarning(lcCatchupScreen) << "replay failed:" << error.what();
        if (self)
            showAppSnackBar(self, appText(self, AppText::couldNotOpenTheArchiveTry));
    } catch (...) {
        if (self)
            showAppSnackBar(self, appText(self, AppText::couldNotOpenTheArchiveTry));
    }
    if (self) {
        self->_starting = false;
        self->_binding->markNeedsRefresh();
        emit self->playFinished();
    }
}

void CatchupScreen::stopOwnedPlayback()
{
    const std::optional<QString> owned = std::exchange(_ownedPlaybackId, std::nullopt);
    if (!owned || !_container)
        return;
    const std::shared_ptr<PlaybackController> controller = _controller ? _controller
                                                                       : _container->read(playbackControllerProvider);
    if (!controller)
        return;
    const PlaybackSourcePtr &source = controller->state()->source;
    // Something else started since (a live channel, a movie): left alone.
    if (source && source->id == *owned)
        controller->leavePage();
}

// ---- refresh

void CatchupScreen::refresh()
{
    runRefresh(this, _container);
}

QCoro::Task<void> CatchupScreen::runRefresh(QPointer<CatchupScreen> self, QPointer<ProviderContainer> container)
{
    try {
        if (!container)
            co_return;
        const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
        if (!profile)
            co_return;
        PendingMetadataStore pending = container->read(pendingMetadataStoreProvider);
        auto store = co_await awaitStore(pending);
        const QString key = catchup::metadataSettingKey(profile->id);
        const QString stale = QStringLiteral("0");
        QCoro::Task<void> marking = store->writeAppSetting(key, stale);
        co_await std::move(marking);
        if (!container)
            co_return;
        QCoro::Task<void> guide = refreshPlaylistGuide(*container, *profile, false);
        co_await std::move(guide);
        if (!self || !container)
            co_return;
        container->invalidate(catchupChannelsProvider);
        container->invalidate(catchupProgrammesProvider);
        container->invalidate(availableProgramsProvider);
    } catch (const std::exception &error) {
        // Nothing shows; a marker already written makes the next channel list download the catalogue.
        qCWarning(lcCatchupScreen) << "catch-up refresh failed:" << error.what();
    } catch (...) {
        qCWarning(lcCatchupScreen) << "catch-up refresh failed";
    }
}

} // namespace kestro
