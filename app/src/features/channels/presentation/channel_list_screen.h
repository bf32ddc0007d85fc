#pragma once

#include "app/catalog_download_state.h"
#include "features/channels/application/live_catalog.h"
#include "features/channels/application/program_labels.h"
#include "features/channels/domain/channel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

class ChannelGridShelf;
class ChannelSearch;
class ChannelsStateCard;
class ConsumerBinding;
class LiveActionButton;
class LiveCategoryList;
class PlaybackController;
class ProviderContainer;

// The Live TV tab: the selected playlist's live channels sorted into categories, browsed as a shelf
// of channel cards or as a list of channels with what is on now, searched as the user types, opened for
// playback, and downloaded when the playlist has no saved live catalog yet. Its state (category, view
// mode, search, scroll positions) lives as long as the shell keeps the tab.
class ChannelListScreen : public QWidget {
    Q_OBJECT
public:
    // From this many channels on, the visible catalog and its groups are derived off the interface thread.
    static constexpr qsizetype backgroundDerivationThreshold = 20000;

    // How a channel opened from a card reaches the fullscreen player page: the player's route pushes it
    // and completes when the page is left. Until the player page is registered, the channel plays
    // without it.
    using FullscreenPlayerOpener = std::function<QCoro::Task<void>(QWidget *context, std::shared_ptr<PlaybackController>)>;
    static void setFullscreenPlayerOpener(FullscreenPlayerOpener opener);

    enum class ViewMode { browse, guide };
    // What the body shows, in order of precedence.
    enum class BodyState { noPlaylist, loading, failed, channels, allHidden, download };

    explicit ChannelListScreen(QWidget *parent = nullptr);
    ~ChannelListScreen() override;

    // ---- actions
    void selectGroup(const QString &name);
    void openChannel(const Channel &channel, bool fullscreen);
    void toggleFavorite(const Channel &channel);
    void downloadLiveTvCatalog();
    void setViewMode(ViewMode mode);
    void clearSearch();
    void setCategoryQuery(const QString &query);
    void refreshGuide();

    // ---- what the screen shows now
    BodyState bodyState() const { return _bodyState; }
    ViewMode viewMode() const { return _viewMode; }
    QString selectedGroup() const { return _selectedGroup; }
    // The categories of the visible catalog, and those the category column lists after its filter.
    const QStringList &categories() const { return _categories; }
    const QStringList &filteredCategories() const { return _filteredCategories; }
    const QList<Channel> &visibleChannels() const { return _visibleChannels; }
    const QList<Channel> &guideChannelList() const { return _guideChannels; }
    bool guideBannerShown() const;
    ChannelSearch *search() const { return _search; }
    ChannelGridShelf *shelf() const { return _shelf; }
    // The card of a state body or of "Nothing matched", when one shows.
    ChannelsStateCard *stateCard() const;
    QLineEdit *searchField() const { return _searchField; }
    QWidget *shortcutsFocus() const { return _shortcutsFocus; }
    // Opening flows that are still running (recording the recent, starting playback).
    int pendingOpens() const { return _pendingOpens; }

signals:
    // A channel open finished (played, or failed and logged).
    void channelOpened(const QString &channelId);

private:
    void build(ConsumerBinding &binding);
    void buildContent();
    void setBody(BodyState state, QWidget *body);
    // False while the catalog is being derived for the first time (the loading body shows meanwhile).
    bool syncVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden);
    void applyVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden, VisibleLiveCatalog visible);
    void startDerivation(const QList<Channel> &channels, const QSet<QString> &hidden, int serial);
    void updateContent(ConsumerBinding &binding);
    void updateGuideBanner(ConsumerBinding &binding);
    QWidget *makeStateBody(ChannelsStateCard *card);
    ChannelsStateCard *downloadCard(ConsumerBinding &binding);

    static QCoro::Task<void> runOpen(QPointer<ChannelListScreen> self, QPointer<ProviderContainer> container,
                                     Channel channel, bool fullscreen);
    static QCoro::Task<void> runDownload(QPointer<ChannelListScreen> self, QPointer<ProviderContainer> container,
                                         QString downloadingMessage, QString failedMessage);
    static QCoro::Task<void> runToggleFavorite(QPointer<ProviderContainer> container, Channel channel);
    static QCoro::Task<void> runGuideRefresh(QPointer<ChannelListScreen> self, QPointer<ProviderContainer> container);

    QPointer<ProviderContainer> _container;
    ConsumerBinding *_binding = nullptr;
    ChannelSearch *_search = nullptr;

    QString _selectedGroup = LiveCategory::allChannels;
    ViewMode _viewMode = ViewMode::browse;
    QString _categoryQuery;
    BodyState _bodyState = BodyState::loading;
    int _bodyGeneration = 0;

    // The visible catalog, made again only for a new channel list object or another hidden set.
    bool _hasVisibleSource = false;
    QList<Channel> _visibleSource;
    QSet<QString> _hiddenGroups;
    // A derivation running in the background, for this list and hidden set.
    int _derivationSerial = 0;
    bool _deriving = false;
    QList<Channel> _derivingSource;
    QSet<QString> _derivingHidden;
    QList<Channel> _visibleChannels;
    ChannelGroups _groups;
    QList<Channel> _visibleRecents;
    QList<Channel> _favorites;
    QStringList _categories;
    QStringList _filteredCategories;
    QList<Channel> _guideChannels;
    ProgramLabelsSync _labels;
    int _pendingOpens = 0;

    QVBoxLayout *_column = nullptr;
    QWidget *_shortcutsFocus = nullptr;
    QWidget *_banner = nullptr;
    QLabel *_bannerText = nullptr;
    QWidget *_bodyHost = nullptr;
    QWidget *_body = nullptr;
    ChannelsStateCard *_bodyCard = nullptr;
    QString _bodyKey;

    // The channels body, made once and kept.
    QWidget *_content = nullptr;
    QLabel *_topTitle = nullptr;
    QLabel *_expiry = nullptr;
    QLineEdit *_searchField = nullptr;
    LiveActionButton *_guideToggle = nullptr;
    QWidget *_progress = nullptr;
    QWidget *_categoryColumn = nullptr;
    QLineEdit *_categoryField = nullptr;
    LiveCategoryList *_categoryList = nullptr;
    QWidget *_contentPane = nullptr;
    QScrollArea *_shelfScroll = nullptr;
    ChannelGridShelf *_shelf = nullptr;
    ChannelsStateCard *_nothingMatched = nullptr;
};

} // namespace kestro
