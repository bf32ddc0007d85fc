#pragma once

#include "core/database/playback_progress.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

class AppButton;
class ConsumerBinding;
class KestroHoverGrow;
class KestroLabel;
class MediaCoverPanel;
class TmdbEnrichmentSections;
class PlaybackCheckpointPanel;
class PlaybackController;
class ProviderContainer;
class SectionTopBar;

// Opens the details page of `item` over the window of `context`: on the next event-loop turn, after
// asking the playback controller to leave the page when something plays. Completes when the page
// has been closed. The application registers it as the opener of showMediaDetails.
QCoro::Task<void> openMediaDetailsPage(QWidget *context, MediaItem item);

// Opens a trailer in the default browser. Only http and https addresses with a host and no user
// information are opened (the page offers no trailer for any other); false when nothing opened.
bool openTrailerUrl(const QString &address);

// The details page of one movie or series: the top bar, the artwork, the facts and description, the
// last viewing's checkpoint and the actions that start playback (Play, Resume, Watch episodes,
// Trailer). A series follows the episode watched last. Leaving it lets go of what it plays, unless
// another visible surface still shows it.
class MediaDetailsScreen : public QWidget {
    Q_OBJECT
public:
    // How the browser is reached; tests record the addresses instead.
    using TrailerLauncher = std::function<bool(const QUrl &)>;
    static void setTrailerLauncher(TrailerLauncher launcher);

    explicit MediaDetailsScreen(MediaItem item, QWidget *parent = nullptr);
    ~MediaDetailsScreen() override;

    const MediaItem &item() const { return _item; }
    // The item as shown: the details' merged item when there are details.
    const MediaItem &shownItem() const { return _shown; }
    int selectedSeasonIndex() const { return _seasonIndex; }
    int selectedEpisodeIndex() const { return _episodeIndex; }
    const QList<MediaSeason> &seasons() const { return _seasons; }

    SectionTopBar *topBar() const { return _topBar; }
    AppButton *refreshButton() const { return _refresh; }
    AppButton *playButton() const { return _play; }
    AppButton *resumeButton() const { return _resume; }
    AppButton *trailerButton() const { return _trailer; }
    AppButton *watchEpisodesButton() const { return _watchEpisodes; }
    QWidget *actionsRow() const { return _actions; }
    // The first button's hover growth and shadow.
    KestroHoverGrow *firstButtonHover() const { return _hover; }
    PlaybackCheckpointPanel *checkpoint() const { return _checkpoint; }
    MediaCoverPanel *cover() const { return _cover; }
    // Whether Play shows the filled icon (a resumable position).
    bool playShowsResumeIcon() const { return _resumable; }
    QString trailerAddress() const { return _trailerAddress; }

    // ---- actions
    // Starts the movie (or the selected episode): from the beginning with startOver, else where it was left.
    void startPlayback(bool startOver);
    void selectSeason(int index);
    void selectEpisode(int index);
    void openTrailer();
    // The episodes of the selected season: the wide page in a dialog, or the compact dialog.
    void openEpisodes();
    // The top bar's back action: lets go of the playback, then closes the page.
    void handleBack();

signals:
    // A start finished (played, or failed and logged).
    void playbackStarted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build(ConsumerBinding &binding);
    void buildLayout();
    void updateHero(ConsumerBinding &binding, const std::optional<MediaDetails> &details);
    void updatePlayback(ConsumerBinding &binding, const std::optional<MediaDetails> &details);
    std::optional<MediaEpisode> selectedEpisode() const;
    QString playbackKey() const;
    void stopPlaybackIfActive();

    static QCoro::Task<void> runPlayback(QPointer<MediaDetailsScreen> self, QPointer<ProviderContainer> container,
                                         MediaItem item, QString progressKey, bool startOver);

    MediaItem _item;
    MediaItem _shown;
    QPointer<ProviderContainer> _container;
    ConsumerBinding *_binding = nullptr;
    QList<MediaSeason> _seasons;
    std::optional<MediaDetails> _lastDetails;
    int _seasonIndex = 0;
    int _episodeIndex = 0;
    QString _followedKey;
    bool _resumable = false;
    QString _trailerAddress;
    bool _leaving = false;

    SectionTopBar *_topBar = nullptr;
    AppButton *_refresh = nullptr;
    QWidget *_loadingBar = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_hero = nullptr;
    MediaCoverPanel *_cover = nullptr;
    QString _coverKey;
    QWidget *_checkpointBox = nullptr;
    QVBoxLayout *_checkpointSlot = nullptr;
    TmdbEnrichmentSections *_sections = nullptr;
    PlaybackCheckpointPanel *_checkpoint = nullptr;
    QString _checkpointKey;
    QWidget *_actions = nullptr;
    AppButton *_play = nullptr;
    AppButton *_resume = nullptr;
    AppButton *_trailer = nullptr;
    AppButton *_watchEpisodes = nullptr;
    KestroHoverGrow *_hover = nullptr;
};

} // namespace kestro
