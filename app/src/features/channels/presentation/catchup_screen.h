#pragma once

// The catch-up page: the selected playlist's channels that keep an archive, the archive days of the
// chosen channel, the programmes of the chosen day that can be replayed, and an embedded player.
// Choosing a programme plays it and opens the fullscreen player.
//
// How it is opened: it is a page pushed over the shell, from the Live TV tab's playback pane (with the
// current channel) or from Home (without one):
//
//     openCatchupScreen(this, channel.id);     // or openCatchupScreen(this) from Home
//
// The page finds its window's provider container and navigator from `context`; the task completes
// when the page is left.

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_program.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kestro {

class AppChoiceStrip;
class AppModalOption;
class AppSelectionList;
class AppDropdownButton;
class AppIconButton;
class AppMarqueeText;
class AppSearchField;
class ConsumerBinding;
class KestroTextController;
class PlaybackController;
class PlaybackSurface;
class ProviderContainer;
class ScheduledTimer;

// Pushes the catch-up page on the navigator of `context`'s window, showing `initialChannelId` first
// when it is offered; completes when the page is popped.
QCoro::Task<void> openCatchupScreen(QWidget *context, std::optional<QString> initialChannelId = std::nullopt);

class CatchupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tickInterval{60000};
    enum class BodyState { loading, failed, empty, channels };
    enum class ProgrammesState { none, loading, failed, empty, listed };

    CatchupScreen(ProviderContainer *container, std::optional<QString> initialChannelId, QWidget *parent = nullptr);
    ~CatchupScreen() override;

    // ---- actions
    void selectChannel(const Channel &channel);
    void selectDay(int index);
    void setCompactPane(int pane);
    void setQuery(const QString &query);
    void refresh();
    void play(const Channel &channel, const EpgProgram &programme);
    // What the minute ticker runs: the lists are made again for the current time.
    void tick();
    // Stops the programme this page started, when it still plays (leaving the page).
    void stopOwnedPlayback();

    // ---- what the page shows
    BodyState bodyState() const { return _bodyState; }
    ProgrammesState programmesState() const { return _programmesState; }
    const QList<Channel> &offeredChannels() const { return _channels; }
    const QList<Channel> &shownChannels() const { return _shownChannels; }
    std::optional<Channel> shownChannel() const { return _shown; }
    const QList<EpgProgram> &listedProgrammes() const { return _listed; }
    QStringList dayLabels() const { return _dayLabels; }
    int dayOffset() const { return _dayOffset; }
    int compactPane() const { return _compactPane; }
    bool isCompactLayout() const { return _compact; }
    bool isStarting() const { return _starting; }
    std::optional<QString> playingId() const { return _playingId; }
    std::optional<QString> ownedPlaybackId() const { return _ownedPlaybackId; }
    QString messageTitle() const { return _messageTitle; }
    QString programmesMessageTitle() const { return _programmesMessageTitle; }
    // The play id of a programme of the shown channel on the selected playlist.
    QString programmeId(const Channel &channel, const EpgProgram &programme) const;
    PlaybackSurface *surface() const { return _surface; }
    // The lists make rows only for the entries in and near their view: the row of a channel and the
    // tile of a programme (by its play id) while they are made, else null.
    AppModalOption *channelRow(const QString &channelId) const;
    QWidget *programmeRow(const QString &playId) const;
    AppSelectionList *channelList() const { return _channelList; }
    AppSelectionList *programmeList() const { return _programmeList; }

signals:
    // A programme start ended (played and the fullscreen player left, or failed).
    void playFinished();

private:
    void build(ConsumerBinding &binding);
    void bindController(const std::shared_ptr<PlaybackController> &controller);
    void syncPlayingProgramme();
    void updateSurface();
    void showMessage(BodyState state, const QString &title, const QString &text);
    void showChannels(ConsumerBinding &binding);
    void rebuildChannelRows();
    QWidget *makeChannelRow(int index);
    void rebuildProgrammes(ConsumerBinding &binding);
    QWidget *makeProgrammeRow(int index);
    std::function<void()> programmeTap(int index) const;
    // Marks the made tiles as playing and enabled as the page stands now.
    void updateProgrammeRows();
    void showProgrammesMessage(QWidget *message);
    void relayout();
    void scheduleTick();
    static QCoro::Task<void> runPlay(QPointer<CatchupScreen> self, Channel channel, EpgProgram programme);
    static QCoro::Task<void> runRefresh(QPointer<CatchupScreen> self, QPointer<ProviderContainer> container);

    QPointer<ProviderContainer> _container;
    ConsumerBinding *_binding = nullptr;
    std::optional<QString> _initialChannelId;
    std::optional<QString> _selectedId;
    bool _selectedSet = false;
    int _dayOffset = 0;
    int _compactPane = 1;
    bool _starting = false;
    QString _query;
    std::unique_ptr<ScheduledTimer> _ticker;

    std::shared_ptr<PlaybackController> _controller;
    QMetaObject::Connection _controllerConnection;
    std::optional<QString> _playingId;
    std::optional<QString> _ownedPlaybackId;

    BodyState _bodyState = BodyState::loading;
    ProgrammesState _programmesState = ProgrammesState::none;
    QString _messageTitle;
    QString _programmesMessageTitle;
    QList<Channel> _channels;
    QList<Channel> _shownChannels;
    std::optional<Channel> _shown;
    QList<EpgProgram> _listed;
    // The channel whose programmes _listed holds.
    Channel _listedChannel;
    QStringList _dayLabels;
    bool _compact = false;
    // What the lists were made from, so they are made again only when it changes.
    QList<Channel> _channelRows;
    std::optional<QString> _rowsQuery;
    QString _programmesKey;
    // The tiles' state: made again in place when it changes.
    QString _programmeMarks;

    // Page frame.
    QVBoxLayout *_column = nullptr;
    AppIconButton *_refreshButton = nullptr;
    QWidget *_content = nullptr;
    QWidget *_message = nullptr;
    // Panes.
    QWidget *_channelPane = nullptr;
    AppSearchField *_search = nullptr;
    KestroTextController *_searchText = nullptr;
    AppSelectionList *_channelList = nullptr;
    QWidget *_noMatch = nullptr;
    QWidget *_programmePane = nullptr;
    AppMarqueeText *_channelName = nullptr;
    AppDropdownButton *_daySelector = nullptr;
    QWidget *_dayHost = nullptr;
    AppSelectionList *_programmeList = nullptr;
    // The spinner or message shown in place of the programmes.
    QWidget *_programmeMessage = nullptr;
    AppChoiceStrip *_paneStrip = nullptr;
    QWidget *_playerPart = nullptr;
    QWidget *_playerBox = nullptr;
    PlaybackSurface *_surface = nullptr;
};

} // namespace kestro
