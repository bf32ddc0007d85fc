#include "features/channels/presentation/catchup_screen.h"

#include "features/channels/presentation/catchup_screen_views.h"
#include "services/ui_log.h"
#include "features/player/application/player_providers.h"
#include "services/service_providers.h"
#include "choice/app_dropdown_button.h"
#include "dialogs/app_modal.h"
#include "features/channels/application/catchup_providers.h"
#include "features/channels/application/catchup_rules.h"
#include "features/channels/presentation/channels_state_card.h"
#include "focus/hover_lift.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "state/consumer_binding.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kestro {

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
    // Read without detaching: the list stays the provider's, so the rows made from it are kept.
    _shown = _channels.constFirst();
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
    // The rows are made once per channel list, a batch per turn of the event loop (a long list never
    // holds the window); a search only hides rows and a pick only moves the mark.
    if (!_channelRows.isSharedWith(_channels) || !_channelList->widget()) {
        _channelRows = _channels;
        _rowOf.clear();
        _rowsMade = 0;
        ++_rowsSerial;
        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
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
        addChannelRows();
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

void CatchupScreen::addChannelRows()
{
    auto *column = _channelList->widget() ? static_cast<QVBoxLayout *>(_channelList->widget()->layout()) : nullptr;
    if (!column)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    QPointer<CatchupScreen> self(this);
    const QString shownId = _shown ? _shown->id : QString();
    const qsizetype end = std::min(_channelRows.size(), qsizetype(_rowsMade + kChannelRowBatch));
    for (qsizetype i = _rowsMade; i < end; ++i) {
        const Channel &channel = _channelRows.at(i);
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
        auto *row = new AppModalOption(option, _channelList->widget());
        row->setObjectName(QStringLiteral("catchup-channel:") + channel.id);
        qCInfo(uiLog, "catchup channel: %s as %s", qPrintable(channel.name), qPrintable(row->objectName()));
        // A row made after a search or a pick shows what the rows before it show.
        if (!_query.isEmpty())
            row->setVisible(!catchup::matchingChannels({channel}, _query).isEmpty());
        if (channel.id == shownId)
            row->setSelected(true);
        // Before the stretch that closes the column.
        column->insertWidget(column->count() - 1, row);
        _rowOf.insert(channel.id, row);
    }
    _rowsMade = int(end);
    if (_rowsMade >= _channelRows.size())
        return;
    const int serial = _rowsSerial;
    QTimer::singleShot(0, this, [this, serial] {
        // A newer list started its own rows.
        if (serial == _rowsSerial)
            addChannelRows();
    });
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

} // namespace kestro
