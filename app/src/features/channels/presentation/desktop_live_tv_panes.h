#pragma once

#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/player/application/playback_source.h"

#include <QDate>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

class AppButton;
class AppMarqueeText;
class AppSelectionList;
class ChannelsStateCard;
class KestroLabel;
class PlaybackController;
class PlaybackSurface;
class ReferenceChannelTile;
class ProgrammeGuideRow;

// The middle column of the desktop Live TV layout: the category's title and channel count over a
// numbered list of channel rows, each with its logo, what is on now and its favourite button. Rows are
// made only while they are in or near view.
class DesktopChannelListPane : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QList<Channel> channels;
        // The row shown as selected (none when the selected channel is not in this list).
        std::optional<QString> highlightedId;
        std::shared_ptr<EpgTimeline> timeline;
        QSet<QString> favoriteIds;
        PlaybackHeaders headers;
        QString noProgrammeText;
        std::function<void(const Channel &)> onOpen;
        std::function<void(const Channel &)> onToggleFavorite;
        // Offered on the empty state while a query is applied and no search is pending.
        std::function<void()> onClearSearch;
    };

    static constexpr int rowGap = 8;
    // Rows made in one event-loop turn; the rest follow in the next turns.
    static constexpr int rowsPerTurn = 3;

    explicit DesktopChannelListPane(QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return _inputs; }

    AppMarqueeText *titleText() const { return _title; }
    KestroLabel *countText() const { return _count; }
    AppSelectionList *list() const { return _list; }
    // "No channels here" (null until a list has come empty).
    ChannelsStateCard *emptyCard() const { return _empty; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildRow(int index);
    // The channel row of the built row at `index`, or null.
    ReferenceChannelTile *rowTile(int index) const;
    // The built rows show the highlight and the favourites of the inputs.
    void markBuiltRows();
    void applyTexts();

    Inputs _inputs;
    AppMarqueeText *_title;
    KestroLabel *_count;
    AppSelectionList *_list;
    ChannelsStateCard *_empty = nullptr;
    QList<Channel> _shownChannels;
    bool _hasShown = false;
};

// The right-hand pane of the desktop Live TV layout: the embedded player in a 16:9 box, and under it
// the selected channel's programmes of today with the catch-up and favourite buttons.
class DesktopPlaybackPane : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<Channel> selectedChannel;
        std::shared_ptr<EpgTimeline> timeline;
        bool programsLoading = false;
        // The favourite set has loaded (until then the button offers "Add favorite").
        QSet<QString> favoriteIds;
        std::function<void(const Channel &)> onToggleFavorite;
        std::function<void(const Channel &)> onOpenCatchup;
        std::function<void()> onEnterFullscreen;
        bool ultrawide = false;
        QDate today;
    };

    static constexpr double videoRadius = 18;
    static constexpr double panelRadius = 18;

    DesktopPlaybackPane(std::shared_ptr<PlaybackController> controller, QWidget *parent = nullptr);
    ~DesktopPlaybackPane() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return _inputs; }

    PlaybackSurface *surface() const { return _surface; }
    QWidget *videoBox() const { return _video; }
    QWidget *programmesPanel() const { return _panel; }
    ChannelsStateCard *noChannelCard() const { return _noChannel; }
    QLabel *placeholderLabel() const { return _placeholder; }
    AppButton *catchupButton() const { return _catchup; }
    AppButton *favoriteButton() const { return _favorite; }
    // The programme rows shown now, and the text shown when there is none.
    QList<ProgrammeGuideRow *> programmeRows() const { return _rows; }
    QString emptyProgrammesText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutPane();
    void updateSurface();
    void updatePanel();
    void setProgrammes(const QList<EpgProgram> &programmes);

    std::shared_ptr<PlaybackController> _controller;
    Inputs _inputs;
    QWidget *_video;
    PlaybackSurface *_surface = nullptr;
    QLabel *_placeholder;
    QWidget *_panel;
    ChannelsStateCard *_noChannel;
    QWidget *_guide;
    KestroLabel *_guideTitle;
    KestroLabel *_guideDate;
    QScrollArea *_programmeScroll;
    QVBoxLayout *_programmeColumn;
    QWidget *_emptyProgrammes;
    QLabel *_emptyProgrammesText;
    AppButton *_catchup;
    AppButton *_favorite;
    QList<ProgrammeGuideRow *> _rows;
    QList<EpgProgram> _programmes;
};

} // namespace kestro
