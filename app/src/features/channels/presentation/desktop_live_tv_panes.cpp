/*
 * Builds the channel list pane and the playback pane of the desktop Live TV layout. A caller hands
 * each pane a whole Inputs value through setInputs; the pane stores it and then works out what on
 * screen has to change. The channel pane makes rows by index through AppSelectionList and keeps
 * those already built where it can, so that focus and position survive. The playback pane joins
 * two sources, its inputs and the state of the playback controller, to feed the embedded surface
 * and the guide below it. User actions leave only through the callbacks held in the inputs.
 */
#include "features/channels/presentation/desktop_live_tv_panes.h"

#include "services/ui_log.h"

#include "buttons/app_button.h"
#include "choice/app_selection_list.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/live_tv_layout.h"
#include "features/channels/presentation/channel_logo.h"
#include "features/channels/presentation/channels_state_card.h"
#include "features/channels/presentation/reference_channel_tile.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "focus/focus_chain.h"
#include "grid/scroll_controller.h"
#include "kit/kestro_icon_view.h"
#include "l10n/app_localizations.h"
#include "library/catalog_sort.h"
#include "player/programme_views.h"
#include "state/provider_container.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestro {

namespace {

namespace Icons {
constexpr KestroIcon tvOff{0xe647};
constexpr KestroIcon clear{0xe14c};
constexpr KestroIcon eventNote{0xe616};
constexpr KestroIcon busyCalendar{0xe614};
} // namespace Icons

// Both fills are written as alpha, red, green, blue, and are turned into colours with
// QColor::fromRgba, which honours the alpha byte where the plain QColor constructor would ignore
// it.
constexpr QRgb catchupFill = 0xFF2A1F4D;
constexpr QRgb favoriteFill = 0xFF4A1623;

// Changes one role in a copy of the label's own palette, so the other roles stay as they were.
// QLabel draws plain text with the WindowText role.
void setLabelColor(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Draws the card fill and a one pixel outline. The half pixel inset keeps the stroke inside the
// widget: for a box 100 wide the path runs from 0.5 to 99.5, so the pen covers 0 to 1 and 99 to
// 100 and nothing is cut off at the edges.
void paintPanel(QWidget *widget, const QRectF &box, double radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(widget);
    painter.setPen(QPen(tokens.outline, 1));
    painter.setBrush(tokens.cardFill);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The box of the embedded player: the video keeps rounded corners.
class RoundedVideoBox : public QWidget {
public:
    explicit RoundedVideoBox(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("desktop-live-video")); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The mask clips this widget together with its children, which painting rounded corners
        // here could not do. It depends on the size, so it is made again on each resize.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), DesktopPlaybackPane::videoRadius, DesktopPlaybackPane::videoRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        // There is no layout in this box: direct children are stretched over it here. Only direct
        // children are taken, since deeper widgets are placed by their own parents.
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// Everything of a channel that its row shows or acts on is the same.
bool sameChannelDetails(const Channel &a, const Channel &b)
{
    // Two channels without catch-up count as equal, and one with and one without as different. The
    // fields are compared only after both are known to hold a value, so neither optional is
    // dereferenced while empty.
    const bool sameCatchup = a.catchup.has_value() == b.catchup.has_value() &&
                             (!a.catchup.has_value() ||
                              (a.catchup->mode == b.catchup->mode && a.catchup->days == b.catchup->days &&
                               a.catchup->source == b.catchup->source && a.catchup->correction == b.catchup->correction));
    return sameCatchup && a.id == b.id && a.name == b.name && a.streamUrl == b.streamUrl && a.logoUrl == b.logoUrl &&
           a.groupTitle == b.groupTitle && a.originalId == b.originalId && a.normalizedId == b.normalizedId &&
           a.sortOrder == b.sortOrder;
}

// A panel painted on the card fill with rounded corners.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(double radius, QWidget *parent) : QWidget(parent), _radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override { paintPanel(this, rect(), _radius); }

private:
    double _radius;
};

} // namespace

// ---- DesktopChannelListPane

DesktopChannelListPane::DesktopChannelListPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-live-channels"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 14, 12, 12);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    _title = new AppMarqueeText(QString(), this);
    _title->setObjectName(QStringLiteral("desktop-channels-title"));
    _title->setStartDelay(std::chrono::milliseconds(3000));
    _title->setMinimumCycle(std::chrono::milliseconds(6000));
    // The title takes all the spare width, while the count keeps its natural width beside it.
    heading->addWidget(_title, 1);
    _count = new KestroLabel(QString(), this);
    _count->setObjectName(QStringLiteral("desktop-channels-count"));
    heading->addWidget(_count, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    // The extent given to the list has to match what buildRow makes: the height of a tile plus
    // rowGap, which buildRow adds as the bottom margin of the box. Changing one without the other
    // would put rows out of step with their slots.
    const int extent = ReferenceChannelTile().sizeHint().height() + rowGap;
    // The list starts with no items; setInputs later sets the count, and the list asks buildRow
    // for rows by index.
    _list = new AppSelectionList(0, -1, extent, [this](int index) { return buildRow(index); }, this);
    _list->setObjectName(QStringLiteral("desktop-channel-list"));
    // A page opened on a big catalogue, or a new catalogue landing, makes its rows over a few turns.
    _list->setRowsPerTurn(rowsPerTurn);
    column->addWidget(_list, 1);
    applyTexts();
}

// Makes one row from the shown channels and the current inputs. The programme text, logo and
// headers are fixed at this point; only the highlight and the favourite mark are updated later, by
// markBuiltRows. Anything else that a row shows needs a rebuild through setInputs.
QWidget *DesktopChannelListPane::buildRow(int index)
{
    // An index outside the shown channels gives no row, so users of the list's rows must accept
    // null, as rowTile does.
    if (index < 0 || index >= _shownChannels.size())
        return nullptr;
    // Copied by value because the tap and favourite handlers below capture it and must not refer
    // into _shownChannels, which setInputs replaces.
    const Channel channel = _shownChannels.at(index);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, rowGap);
    auto *tile = new ReferenceChannelTile(box);
    tile->setObjectName(QStringLiteral("live-channel-row-") + channel.id);
    // Numbers follow the position in the list and start at one: index 0 shows 1.
    tile->setNumber(index + 1);
    tile->setName(channel.name);
    // Without a timeline, or with nothing on now, the subtitle falls back to the text given in the
    // inputs.
    std::optional<EpgProgram> now;
    if (_inputs.timeline)
        now = _inputs.timeline->currentProgram(channel);
    tile->setSubtitle(now ? now->title() : _inputs.noProgrammeText);
    qCInfo(uiLog, "live channel row: %s now: %s as %s", qPrintable(channel.name), now ? qPrintable(now->title()) : "none",
           qPrintable(tile->objectName()));
    auto *logo = new ChannelLogo;
    logo->setHeaders(_inputs.headers);
    logo->setLogoSize(38);
    logo->setBorderRadius(7);
    logo->setProminent(false);
    logo->setChannel(channel);
    tile->setLogo(logo);
    tile->setSelected(_inputs.highlightedId && *_inputs.highlightedId == channel.id);
    tile->setFavorite(_inputs.favoriteIds.contains(channel.id));
    // The actions of the inputs of the moment: a row outlives inputs that change only the highlight.
    tile->setOnTap([this, channel] {
        // The function is copied before the call. Opening a channel may lead back into setInputs,
        // which replaces _inputs, and the copy keeps the running function alive until it returns.
        const std::function<void(const Channel &)> onOpen = _inputs.onOpen;
        if (onOpen)
            onOpen(channel);
    });
    // Follows the same pattern as the tap handler: the callback is read at the moment of the click
    // and copied before it is called.
    tile->setOnToggleFavorite([this, channel] {
        const std::function<void(const Channel &)> onToggle = _inputs.onToggleFavorite;
        if (onToggle)
            onToggle(channel);
    });
    layout->addWidget(tile);
    return box;
}

// The row held by the list is the outer box with the gap, so the tile is looked up inside it. The
// result is null when that index has no row built.
ReferenceChannelTile *DesktopChannelListPane::rowTile(int index) const
{
    QWidget *row = _list->rowAt(index);
    return row ? row->findChild<ReferenceChannelTile *>() : nullptr;
}

void DesktopChannelListPane::setInputs(Inputs inputs)
{
    // Rows whose texts, logos and actions stay as they are: another highlight or other favourites are
    // shown on the rows already built, which keep the focus where it is (on the row just clicked, say).
    const bool sameRowTexts = _hasShown && inputs.timeline == _inputs.timeline && inputs.headers == _inputs.headers &&
                              inputs.noProgrammeText == _inputs.noProgrammeText;
    // isSharedWith asks whether both lists use the same storage, which is quick even for a big
    // catalogue. An equal list in separate storage counts as different here and goes through the
    // comparison row by row further down.
    const bool sameContent = sameRowTexts && inputs.channels.isSharedWith(_shownChannels);
    // The comparisons above need the old inputs, so they have to come before this move.
    _inputs = std::move(inputs);
    applyTexts();
    const bool empty = _inputs.channels.isEmpty();
    _list->setVisible(!empty);
    if (empty && !_empty) {
        // "No channels here" is made when a list first comes empty, reached by Tab where the list is.
        const AppLocalizations &texts = AppLocalizations::of(this);
        _empty = new ChannelsStateCard(Icons::tvOff, texts.text(AppText::noChannelsHere),
                                       texts.text(AppText::addFavoritesSelectAnotherCategoryOr), this);
        // The cast relies on the constructor having installed a QVBoxLayout. The card takes the
        // same stretch as the list, and only one of the two is visible at a time.
        static_cast<QVBoxLayout *>(layout())->addWidget(_empty, 1);
        placeInFocusChainAfter(_list, _empty);
    }
    if (_empty)
        _empty->setVisible(empty);
    // With an empty list the card exists by now, either from an earlier call or from the block
    // above, so it is used without a check.
    if (empty) {
        const std::function<void()> clear = _inputs.onClearSearch;
        if (clear)
            _empty->setAction(AppLocalizations::of(this).text(AppText::clearSearch), Icons::clear, clear,
                              QStringLiteral("clear-live-results"));
        // An action set by an earlier call stays on the card, so it is hidden when no clear
        // function is given and shown again when there is one.
        if (_empty->action())
            _empty->action()->setVisible(bool(clear));
    }
    // The quick path, taken for example when only the highlighted channel changed: the timeline,
    // headers, fallback text and channel storage are the same, so no row is made again.
    if (sameContent) {
        markBuiltRows();
        return;
    }
    // Another list starts at its top; the same list with other guide texts keeps its place, and the
    // focus on one of its rows stays on that row as it is made again.
    const bool sameList = _hasShown && _inputs.channels.isSharedWith(_shownChannels);
    // The index of the row that holds the focus is noted before any row is replaced, since the
    // focused widget may be destroyed with its row. It is looked for only when the list is the
    // same, because in another list the index would name another channel.
    std::optional<int> focusedRow;
    if (QWidget *focus = QApplication::focusWidget(); sameList && focus && _list->isAncestorOf(focus)) {
        for (const int index : _list->builtRows()) {
            QWidget *row = _list->rowAt(index);
            if (row && (row == focus || row->isAncestorOf(focus)))
                focusedRow = index;
        }
    }
    // The new channels must be in place before setItemCount, because buildRow reads
    // _shownChannels. The old ones are kept in a local for the comparison below.
    const QList<Channel> previous = std::exchange(_shownChannels, _inputs.channels);
    _hasShown = true;
    if (!sameList)
        _list->controller()->jumpTo(0);
    // A row whose channel is the same in every detail at the same place (a catalogue downloaded again)
    // stays; the others are made again.
    _list->setItemCount(int(_shownChannels.size()), [&](int index) {
        // For example, if a list of five comes back with only the third channel renamed, indexes
        // 0, 1, 3 and 4 may stay and index 2 is made again. The comparison goes by position, so a
        // channel inserted at the top moves the others to new indexes and they no longer match.
        return sameRowTexts && index < previous.size() && index < _shownChannels.size() &&
               sameChannelDetails(previous.at(index), _shownChannels.at(index));
    });
    // Rows that were kept still show the old highlight and favourites, so they are marked after
    // the count is set.
    markBuiltRows();
    // The focus returns only if the row at that index is built at this point; otherwise it is left
    // alone.
    if (focusedRow) {
        if (ReferenceChannelTile *tile = rowTile(*focusedRow))
            tile->setFocus(Qt::OtherFocusReason);
    }
}

void DesktopChannelListPane::markBuiltRows()
{
    // Rows not built yet need nothing here, since buildRow applies the same two rules when it
    // makes them. The two places have to stay in step.
    for (const int index : _list->builtRows()) {
        if (ReferenceChannelTile *tile = rowTile(index); tile && index < _shownChannels.size()) {
            const QString &id = _shownChannels.at(index).id;
            tile->setSelected(_inputs.highlightedId && *_inputs.highlightedId == id);
            tile->setFavorite(_inputs.favoriteIds.contains(id));
        }
    }
}

// Fills the heading from the inputs. It runs in the constructor with empty inputs, on each
// setInputs, and on a language or locale change, as both the number format and the word after it
// depend on the locale.
void DesktopChannelListPane::applyTexts()
{
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    AppTextStyle title = text.titleMedium.withWeight(700);
    title.color = tokens.textPrimary;
    _title->setTextStyle(title);
    _title->setText(_inputs.title);
    AppTextStyle count = text.labelMedium;
    count.color = tokens.textMuted;
    _count->setTextStyle(count);
    _count->setText(formatCatalogCount(_inputs.channels.size(), AppLocalizations::of(this).locale()) + u' ' +
                    AppLocalizations::of(this).text(AppText::channels).toLower());
}

void DesktopChannelListPane::paintEvent(QPaintEvent *)
{
    paintPanel(this, rect(), 18);
}

// Only the heading is redone here. The fallback text of the rows comes ready made in the inputs,
// so its translation arrives through setInputs.
void DesktopChannelListPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        applyTexts();
}

// ---- DesktopPlaybackPane

DesktopPlaybackPane::DesktopPlaybackPane(std::shared_ptr<PlaybackController> controller, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller))
{
    setObjectName(QStringLiteral("desktop-live-playback"));
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);

    _video = new RoundedVideoBox(this);
    // Created without a parent, because the branch below decides who receives it: the playback
    // surface, or the video box itself.
    _placeholder = new QLabel(texts.text(AppText::selectALiveChannelToStart));
    _placeholder->setObjectName(QStringLiteral("desktop-live-placeholder"));
    _placeholder->setTextFormat(Qt::PlainText);
    _placeholder->setAlignment(Qt::AlignCenter);
    _placeholder->setWordWrap(true);
    _placeholder->setFont(text.bodyLarge.font());
    setLabelColor(_placeholder, QColor(255, 255, 255, 179));
    // A null controller is allowed. The pane then has no surface, the placeholder sits directly in
    // the video box, and updateSurface returns at once.
    if (_controller) {
        _surface = new PlaybackSurface(_controller.get(), ProviderContainer::of(parent), _placeholder, _video);
        // Naming this pane as the context object ends the connection when the pane is destroyed,
        // even if the shared controller lives on.
        connect(_controller->stateListenable(), &PlaybackStateListenable::changed, this, [this] { updateSurface(); });
    } else {
        _placeholder->setParent(_video);
    }

    _panel = new RoundedPanel(panelRadius, this);
    _panel->setObjectName(QStringLiteral("desktop-programmes-panel"));
    auto *panelLayout = new QVBoxLayout(_panel);
    panelLayout->setContentsMargins(14, 14, 14, 14);
    panelLayout->setSpacing(0);
    // This card and the guide built below share the panel with equal stretch; updatePanel shows
    // one and hides the other.
    _noChannel = new ChannelsStateCard(Icons::eventNote, texts.text(AppText::noChannelSelected),
                                       texts.text(AppText::pickAChannelFromTheList), _panel);
    panelLayout->addWidget(_noChannel, 1);

    _guide = new QWidget(_panel);
    auto *guide = new QVBoxLayout(_guide);
    guide->setContentsMargins(0, 0, 0, 0);
    guide->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    _guideTitle = new KestroLabel(texts.text(AppText::programGuide), _guide);
    _guideTitle->setObjectName(QStringLiteral("desktop-programme-guide-title"));
    AppTextStyle titleStyle = text.titleMedium;
    titleStyle.size = 16;
    titleStyle.weight = 600;
    titleStyle.color = tokens.textPrimary;
    _guideTitle->setTextStyle(titleStyle);
    header->addWidget(_guideTitle, 1);
    _guideDate = new KestroLabel(QString(), _guide);
    _guideDate->setObjectName(QStringLiteral("desktop-programme-guide-date"));
    AppTextStyle dateStyle = text.labelMedium;
    dateStyle.color = tokens.textMuted;
    _guideDate->setTextStyle(dateStyle);
    header->addWidget(_guideDate, 0, Qt::AlignVCenter);
    guide->addLayout(header);
    guide->addSpacing(4);

    _programmeScroll = makePageScrollArea(_guide, true);
    _programmeScroll->setObjectName(QStringLiteral("desktop-programme-list"));
    auto *rows = new QWidget;
    _programmeColumn = new QVBoxLayout(rows);
    _programmeColumn->setContentsMargins(0, 0, 0, 0);
    _programmeColumn->setSpacing(0);
    // The stretch stays the last item of the column and holds a short list at the top.
    // setProgrammes counts on it when it inserts rows.
    _programmeColumn->addStretch(1);
    _programmeScroll->setWidget(rows);
    rows->setAutoFillBackground(false); // after setWidget, which turns it on: the panel's fill shows through
    guide->addWidget(_programmeScroll, 1);

    // Takes the place of the programme list when the day has no programmes. The stretches above
    // and below centre the icon and text.
    _emptyProgrammes = new QWidget(_guide);
    auto *empty = new QVBoxLayout(_emptyProgrammes);
    empty->addStretch(1);
    auto *calendar = new KestroIconView(Icons::busyCalendar, 72, tokens.textMuted, _emptyProgrammes);
    empty->addWidget(calendar, 0, Qt::AlignHCenter);
    _emptyProgrammesText = new QLabel(_emptyProgrammes);
    _emptyProgrammesText->setObjectName(QStringLiteral("desktop-programmes-empty"));
    _emptyProgrammesText->setTextFormat(Qt::PlainText);
    _emptyProgrammesText->setAlignment(Qt::AlignCenter);
    _emptyProgrammesText->setFont(text.bodyMedium.font());
    setLabelColor(_emptyProgrammesText, tokens.textSecondary);
    empty->addWidget(_emptyProgrammesText);
    empty->addStretch(1);
    guide->addWidget(_emptyProgrammes, 1);
    guide->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _catchup = new AppButton(texts.text(AppText::catchup), AppButtonVariant::secondary);
    _catchup->setObjectName(QStringLiteral("desktop-catchup"));
    _catchup->setIcon(KestroIcons::history);
    _catchup->setSingleLine(true);
    _catchup->setFill(QColor::fromRgba(catchupFill));
    _favorite = new AppButton(texts.text(AppText::addFavorite), AppButtonVariant::secondary);
    _favorite->setObjectName(QStringLiteral("desktop-favorite"));
    _favorite->setIcon(KestroIcons::favoriteBorder);
    _favorite->setSingleLine(true);
    _favorite->setFill(QColor::fromRgba(favoriteFill));
    for (AppButton *button : {_catchup, _favorite}) {
        // Equal stretch gives both buttons the same share of the width, and the minimum keeps them
        // usable when the pane is narrow.
        button->setMinimumSize(44, 48);
        buttons->addWidget(button, 1);
    }
    guide->addLayout(buttons);
    panelLayout->addWidget(_guide, 1);

    // Run once before any inputs arrive, so the pane opens with the card for no selected channel
    // instead of an empty guide.
    updateSurface();
    updatePanel();
}

DesktopPlaybackPane::~DesktopPlaybackPane() = default;

// All three steps are needed: the selected channel can name the picture, it also fills the panel,
// and the ultrawide flag alters the video height even when the pane keeps its size.
void DesktopPlaybackPane::setInputs(Inputs inputs)
{
    _inputs = std::move(inputs);
    updateSurface();
    updatePanel();
    layoutPane();
}

QString DesktopPlaybackPane::emptyProgrammesText() const
{
    // isVisibleTo leaves out whether the pane itself is on screen, so the answer is right before
    // the pane is shown. It is also false while the whole guide is hidden, which gives an empty
    // string when no channel is selected.
    return _emptyProgrammes->isVisibleTo(this) ? _emptyProgrammesText->text() : QString();
}

// Rebuilds the surface inputs in full from the controller's state and the pane's inputs. It runs
// whenever either of them changes, so neither side has to remember what the other last sent.
void DesktopPlaybackPane::updateSurface()
{
    if (!_surface || !_controller)
        return;
    const PlaybackViewStatePtr state = _controller->state();
    PlaybackSurfaceInputs in;
    in.state = state;
    // The live channel that plays names the picture; a live source without one takes the selection.
    std::optional<Channel> channel = state->currentChannel;
    if (!channel && state->source && state->source->kind == PlaybackSourceKind::live)
        channel = _inputs.selectedChannel;
    // A channel wins over the source's own title and subtitle, which serve for playback that has
    // no channel. With neither, both texts stay empty.
    if (channel) {
        in.title = channel->name;
        in.subtitle = channel->groupTitle;
    } else if (state->source) {
        in.title = state->source->title;
        in.subtitle = state->source->subtitle;
    }
    // These flags are fixed because this surface is the embedded one; going fullscreen is left to
    // the callback below.
    in.isFullscreen = false;
    in.usesWindowFullscreen = false;
    in.interactive = true;
    in.showControls = true;
    in.keepVideoWhileFloating = false;
    in.onEnterFullscreen = _inputs.onEnterFullscreen;
    _surface->setInputs(std::move(in));
}

// Sets everything under the video from the inputs. Its early return leaves the buttons and date as
// they were, which is fine because the guide that holds them is hidden.
void DesktopPlaybackPane::updatePanel()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const std::optional<Channel> &channel = _inputs.selectedChannel;
    _noChannel->setVisible(!channel);
    _guide->setVisible(channel.has_value());
    if (!channel) {
        // Dropping the rows here also resets the remembered programmes, so programmeRows is empty
        // while no channel is selected.
        setProgrammes({});
        return;
    }
    _guideDate->setText(_inputs.today.isValid() ? texts.formatDate(_inputs.today) : QString());
    const QList<EpgProgram> programmes =
        _inputs.timeline ? _inputs.timeline->programsForCurrentDay(*channel) : QList<EpgProgram>();
    setProgrammes(programmes);
    // The list and the empty state exclude each other, and the text of the latter tells a guide
    // still downloading from a day with nothing in it.
    _programmeScroll->setVisible(!programmes.isEmpty());
    _emptyProgrammes->setVisible(programmes.isEmpty());
    _emptyProgrammesText->setText(texts.text(_inputs.programsLoading ? AppText::tvGuideDownloading
                                                                     : AppText::noProgramFound));

    // Catch-up is offered to every channel with an archive set up; the catch-up page decides what it has.
    const Channel selected = *channel;
    // The callback and the channel are captured by value, so a press acts on the channel that the
    // button was set up for. New inputs reach the buttons because setInputs runs this method
    // again.
    const std::function<void(const Channel &)> openCatchup = _inputs.onOpenCatchup;
    _catchup->setLabel(texts.text(AppText::catchup));
    // A channel without an archive gets an empty handler, which replaces the one left by the
    // previously selected channel.
    if (selected.catchup.has_value())
        _catchup->setOnPressed([openCatchup, selected] {
            if (openCatchup)
                openCatchup(selected);
        });
    else
        _catchup->setOnPressed({});
    const bool favorite = _inputs.favoriteIds.contains(selected.id);
    _favorite->setLabel(texts.text(favorite ? AppText::removeFavorite : AppText::addFavorite));
    _favorite->setIcon(favorite ? KestroIcons::favorite : KestroIcons::favoriteBorder);
    const std::function<void(const Channel &)> toggle = _inputs.onToggleFavorite;
    _favorite->setOnPressed([toggle, selected] {
        if (toggle)
            toggle(selected);
    });
}

// Replaces the programme rows only when the list really differs. Equal input returns early, so a
// repeated setInputs leaves the existing rows in place.
void DesktopPlaybackPane::setProgrammes(const QList<EpgProgram> &programmes)
{
    const auto same = [](const EpgProgram &a, const EpgProgram &b) {
        return a.channelId() == b.channelId() && a.start() == b.start() && a.end() == b.end() && a.title() == b.title();
    };
    // The sizes are compared first because this form of std::equal reads as many items from the
    // second list as the first one has.
    if (programmes.size() == _programmes.size() &&
        std::equal(programmes.cbegin(), programmes.cend(), _programmes.cbegin(), same))
        return;
    _programmes = programmes;
    // deleteLater puts the deletion off until control returns to the event loop, so a row is not
    // destroyed while one of its own events is being handled. _rows is cleared at once and holds
    // only the new rows from here on.
    for (ProgrammeGuideRow *row : std::as_const(_rows))
        row->deleteLater();
    _rows.clear();
    const QString next = AppLocalizations::of(this).text(AppText::next);
    for (const EpgProgram &programme : programmes) {
        auto *row = new ProgrammeGuideRow(programme, true, next);
        // Inserts just before the trailing stretch. With the stretch alone the count is 1 and the
        // row goes to index 0; the next one goes to index 1, which keeps the order of the
        // programmes.
        _programmeColumn->insertWidget(_programmeColumn->count() - 1, row);
        _rows.append(row);
    }
}

// Places the video at the top, centred, and gives the panel the rest. In a pane 800 wide, a video
// height of 360 gives a width of 640 and a left edge of 80, and the panel starts at 372. A height
// of 540 would ask for 960, so the width is held to 800.
void DesktopPlaybackPane::layoutPane()
{
    const double videoHeight = desktopVideoHeight(size(), _inputs.ultrawide);
    const double videoWidth = std::min<double>(width(), videoHeight * 16 / 9);
    const QRectF videoBox((width() - videoWidth) / 2, 0, videoWidth, videoHeight);
    _video->setGeometry(videoBox.toRect());
    const int panelTop = int(std::lround(videoHeight + 12));
    // In a pane too short for both, the panel height stops at zero instead of going negative.
    _panel->setGeometry(0, panelTop, width(), std::max(0, height() - panelTop));
}

void DesktopPlaybackPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPane();
}

void DesktopPlaybackPane::paintEvent(QPaintEvent *)
{
    // The video box is black while nothing draws into it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Uses the same radius as the mask of the video box, so the black backing ends at the same
    // rounded corners as the video.
    painter.drawRoundedRect(QRectF(_video->geometry()), videoRadius, videoRadius);
}

void DesktopPlaybackPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        // Only the texts that updatePanel does not set are renewed here; the call at the end
        // handles the date, the empty text and the button labels.
        const AppLocalizations &texts = AppLocalizations::of(this);
        _placeholder->setText(texts.text(AppText::selectALiveChannelToStart));
        _guideTitle->setText(texts.text(AppText::programGuide));
        _noChannel->setTexts(texts.text(AppText::noChannelSelected), texts.text(AppText::pickAChannelFromTheList));
        updatePanel();
    }
}

} // namespace kestro
