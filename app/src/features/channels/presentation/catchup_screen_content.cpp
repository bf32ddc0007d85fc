/*
 * Turns provider values into the page: build() picks between a spinner, a message and the panes,
 * and showChannels() settles the shown channel before the rows, the day selector and the
 * programmes are derived from it. The clock is read and not watched, so passing time alone causes
 * no rebuild here. Rows are made on demand from _shownChannels and _listed, so those members must
 * be current before a list's item count is set. Stored keys decide whether a pass needs new rows
 * or just new marks on the existing ones.
 */
#include "features/channels/presentation/catchup_screen.h"

#include "features/channels/presentation/catchup_screen_views.h"
#include "services/ui_log.h"
#include "features/player/application/player_providers.h"
#include "services/service_providers.h"
#include "choice/app_dropdown_button.h"
#include "choice/app_selection_list.h"
#include "dialogs/app_modal.h"
#include "features/channels/application/catchup_providers.h"
#include "features/channels/application/catchup_rules.h"
#include "features/channels/presentation/channels_state_card.h"
#include "focus/hover_lift.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "state/consumer_binding.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

// ---- building from the providers

void CatchupScreen::build(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AsyncValue<QList<Channel>> channels = b.watch(catchupChannelsProvider);
    QPointer<CatchupScreen> self(this);
    // An error that is being loaded again does not count as failed: without an older value it
    // falls through to the spinner below.
    if (channels.hasError() && !channels.isLoading()) {
        showMessage(BodyState::failed, texts.text(AppText::couldNotLoadCatchup),
                    texts.text(AppText::checkYourPlaylistConnectionAndTry));
        return;
    }
    // A refresh that still holds a value gets past this test, so the channels stay on screen while
    // new data loads.
    if (!channels.hasValue() || (channels.isLoading() && !channels.isRefreshing())) {
        // _bodyState starts as loading with no widget yet, so the state alone would skip the first
        // spinner; later passes keep the one already made.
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

// Shows a failure or empty-page card in place of the panes. A repeated call with the same state
// and title keeps the existing card. _message also holds the spinner, so the old widget is deleted
// whatever its kind.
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

// _shown is settled first because both rebuilds read it, and bindController() sets _playingId
// before rebuildProgrammes() puts it into the tile marks. Needs a non-empty _channels for
// constFirst(); build() returns earlier for an empty one.
void CatchupScreen::showChannels(ConsumerBinding &b)
{
    _bodyState = BodyState::channels;
    _messageTitle.clear();
    if (_message) {
        delete _message;
        _message = nullptr;
    }
    _content->show();

    // The opening channel is taken over once; _selectedSet keeps later passes from putting it back
    // over the user's pick.
    if (!_selectedSet) {
        _selectedId = _initialChannelId;
        _selectedSet = true;
    }
    // Read without detaching: the list stays the provider's, so the rows made from it are kept.
    _shown = _channels.constFirst();
    // With channels a, b, c and selection c, _shown becomes c; with selection x it stays a.
    // _selectedId is left alone, so a channel that returns in a later list is shown again.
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
    // Renewed even when no rows are made below, since makeChannelRow() indexes this list as rows
    // scroll in.
    _shownChannels = catchup::matchingChannels(_channels, _query);
    const bool none = _shownChannels.isEmpty();
    _noMatch->setVisible(none);
    _channelList->setVisible(!none);
    // The list makes the rows of the entries in and near its view only, so a long list costs what a
    // screenful costs; they are made again for another list or search, and a pick only moves the mark.
    if (!_channelRows.isSharedWith(_channels) || _rowsQuery != _query) {
        // isSharedWith() compares buffers and not contents, so an equal list in a new buffer still
        // makes the rows again; this copy keeps the old buffer alive for that test. _rowsQuery
        // starts unset, which differs even from an empty search, so the first pass builds.
        _channelRows = _channels;
        _rowsQuery = _query;
        if (auto *storage = PageStorage::of(this); storage && _channelList->property("kept").isNull()) {
            PageStorage::keepScrollOffset(_channelList, QStringLiteral("catchup-channels"));
            _channelList->setProperty("kept", true);
        }
        _channelList->setItemCount(int(_shownChannels.size()));
        return;
    }
    const QString shownId = _shown ? _shown->id : QString();
    for (const int index : _channelList->builtRows()) {
        QWidget *row = _channelList->rowAt(index);
        auto *option = row ? row->findChild<AppModalOption *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (option && index < _shownChannels.size())
            option->setSelected(_shownChannels.at(index).id == shownId);
    }
}

QWidget *CatchupScreen::makeChannelRow(int index)
{
    if (index < 0 || index >= _shownChannels.size())
        return nullptr;
    const Channel &channel = _shownChannels.at(index);
    const AppLocalizations &texts = AppLocalizations::of(this);
    QPointer<CatchupScreen> self(this);
    AppModalOption::Options option;
    option.title = channel.name;
    option.subtitle = texts.text(AppText::daysDaysGroup,
                                 {{u"days", QString::number(channel.catchup ? channel.catchup->days : 0)},
                                  {u"group", channel.groupTitle}});
    option.icon = KestroIcons::history;
    option.selected = _shown && channel.id == _shown->id;
    // The channel is captured by value, so a tap selects what the row displays even after
    // _shownChannels has been replaced.
    option.onTap = [self, channel] {
        if (self)
            self->selectChannel(channel);
    };
    // Made inside the list, so that it reads the window's theme and language from the start.
    QWidget *viewport = _channelList->viewport();
    auto *row = new AppModalOption(option, viewport);
    row->setObjectName(QStringLiteral("catchup-channel:") + channel.id);
    qCInfo(uiLog, "catchup channel: %s as %s", qPrintable(channel.name), qPrintable(row->objectName()));
    return listRow(row, viewport);
}

// Derives the state and the day's list, brings the day selector up to date, then compares keys to
// choose between new tiles, new marks or no change. _shown is dereferenced without a test, so
// showChannels() must have set it.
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
    // Stands for what the tiles are made from. Channel c7, day offset 1, first label L and one
    // programme from 100 to 200 give "c7|1|L|100-200|4", where 4 is the state listed. first()
    // needs at least one label.
    QString key = channel.id + u'|' + QString::number(_dayOffset) + u'|' + _dayLabels.first();
    ProgrammesState state;
    QList<EpgProgram> listed;
    if (programmes.hasError() && !programmes.isLoading()) {
        state = ProgrammesState::failed;
    } else if (!programmes.hasValue() || (programmes.isLoading() && !programmes.isRefreshing())) {
        state = ProgrammesState::loading;
    } else {
        listed = catchup::dayProgrammes(channel, *programmes.valueOrNull(), _dayOffset, now);
        state = listed.isEmpty() ? ProgrammesState::empty : ProgrammesState::listed;
        for (const EpgProgram &programme : std::as_const(listed))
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

    // Stored before the early return below, because tiles that scroll in later read both members.
    _listed = listed;
    _listedChannel = channel;
    // What plays and whether a start runs change the made tiles in place.
    const QString marks = (_playingId ? *_playingId : QString()) + u'|' + (_starting ? u'1' : u'0');
    // Equal contents keep their tiles. With programme p playing, the marks go from "p|1" to "p|0"
    // when a start ends, and the made tiles are adjusted in place.
    if (key == _programmesKey) {
        if (marks != _programmeMarks) {
            _programmeMarks = marks;
            updateProgrammeRows();
        }
        return;
    }
    _programmesKey = key;
    _programmeMarks = marks;
    _programmesState = state;
    _programmesMessageTitle.clear();
    QPointer<ProviderContainer> container = _container;
    switch (state) {
    case ProgrammesState::loading: {
        auto *box = new QWidget(_programmePane);
        auto *centre = new QVBoxLayout(box);
        centre->addStretch(1);
        centre->addWidget(new LiveSpinner(box), 0, Qt::AlignCenter);
        centre->addStretch(1);
        showProgrammesMessage(box);
        break;
    }
    case ProgrammesState::failed:
        _programmesMessageTitle = texts.text(AppText::archiveGuideUnavailable);
        showProgrammesMessage(new CatchupMessage(_programmesMessageTitle,
                                                 texts.text(AppText::yourProviderCouldNotReturnPast),
                                                 [container, channel] {
                                                     // Only this channel's archive is asked again.
                                                     if (container)
                                                         container->invalidate(
                                                             catchupProgrammesProvider(CatchupArchiveKey{channel}));
                                                 },
                                                 _programmePane));
        break;
    case ProgrammesState::empty:
        _programmesMessageTitle = texts.text(AppText::noReplayForThisDay);
        showProgrammesMessage(new CatchupMessage(_programmesMessageTitle,
                                                 texts.text(AppText::chooseAnEarlierDateOnlyCompleted), {},
                                                 _programmePane));
        break;
    case ProgrammesState::listed:
    // The tests above never produce none; the case keeps the switch complete.
    case ProgrammesState::none:
        showProgrammesMessage(nullptr);
        // The tiles in and near the view are made, the others as they scroll in.
        _programmeList->setItemCount(int(_listed.size()));
        break;
    }
}

// Takes over `message` and deletes the one before it; null brings the tiles back, and the caller
// then sets the item count. With a message the list is hidden and emptied, so no old tiles remain
// behind it. The cast relies on _programmePane being a CatchupPane.
void CatchupScreen::showProgrammesMessage(QWidget *message)
{
    delete _programmeMessage;
    _programmeMessage = message;
    _programmeList->setVisible(!message);
    if (!message) {
        _programmeList->show();
        return;
    }
    _programmeList->setItemCount(0);
    static_cast<CatchupPane *>(_programmePane)->column()->addWidget(message, 1);
}

QWidget *CatchupScreen::makeProgrammeRow(int index)
{
    if (index < 0 || index >= _listed.size())
        return nullptr;
    const EpgProgram &programme = _listed.at(index);
    // The play id becomes the lift's object name, which updateProgrammeRows() compares with
    // _playingId.
    const QString id = programmeId(_listedChannel, programme);
    const bool playing = _playingId && *_playingId == id;
    QWidget *viewport = _programmeList->viewport();
    auto *tile = new CatchupProgrammeTile(programme, playing, this, viewport);
    // The empty function leaves a tile that scrolls in during a start without a tap, like those
    // already made.
    auto *lift = new HoverLift(tile, _starting ? std::function<void()>() : programmeTap(index), 8, viewport);
    lift->setObjectName(id);
    qCInfo(uiLog, "catchup programme: %s as %s", qPrintable(programme.title()), qPrintable(id));
    lift->setAnnouncedSelected(playing);
    return listRow(lift, viewport);
}

// The callback owns copies of the channel and programme, so it plays what the tile showed even if
// _listed has changed. The caller must have checked `index`. The const_cast gives QPointer the
// non-const page that play() needs.
std::function<void()> CatchupScreen::programmeTap(int index) const
{
    QPointer<CatchupScreen> self(const_cast<CatchupScreen *>(this));
    return [self, channel = _listedChannel, programme = _listed.at(index)] {
        if (self)
            self->play(channel, programme);
    };
}

void CatchupScreen::updateProgrammeRows()
{
    for (const int index : _programmeList->builtRows()) {
        QWidget *row = _programmeList->rowAt(index);
        auto *lift = row ? row->findChild<HoverLift *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!lift || index >= _listed.size())
            continue;
        const bool playing = _playingId && *_playingId == lift->objectName();
        static_cast<CatchupProgrammeTile *>(lift->child())->setPlaying(playing);
        lift->setAnnouncedSelected(playing);
        // Equal values mean the tap is out of step: a start runs and the tile is still tappable,
        // or no start runs and it is still disabled.
        if (_starting == lift->isInteractive())
            lift->setOnTap(_starting ? std::function<void()>() : programmeTap(index));
    }
}

} // namespace kestro
