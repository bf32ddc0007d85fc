#pragma once

#include "features/playlists/application/catalog_download_state.h"
#include "features/playlists/application/catalog_rules.h"
#include "features/channels/application/live_catalog.h"
#include "features/channels/application/program_labels.h"
#include "features/channels/application/live_tv_layout.h"
#include "features/channels/domain/channel.h"
#include "features/channels/presentation/live_guide_view.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

class AppIconButton;
class AppLocalizations;
class AppSearchField;
class AppSelectionList;
class CategorySelectorButton;
class ChannelGridShelf;
class ChannelSearch;
class PlaybackKeyboardShortcuts;
class ChannelsStateCard;
class ConsumerBinding;
class DesktopChannelListPane;
class DesktopPlaybackPane;
class KestroTextController;
class PlaybackController;
class ProviderContainer;
class SectionTopBar;

// The Live TV tab: the selected playlist's live channels sorted into categories, browsed as a shelf
// of channel cards or as a list of channels with what is on now, searched as the user types, opened for
// playback, and downloaded when the playlist has no saved live catalog yet. Its state (category, view
// mode, search, scroll positions) lives as long as the shell keeps the tab.
class ChannelListScreen : public QWidget {
    Q_OBJECT
public:
    // From this many channels on, the visible catalog and its groups are derived off the interface thread.
    static constexpr qsizetype backgroundDerivationThreshold = 20000;

    // The fonts that the page's first frame paints with and the pages before it seldom do (the desktop
    // layout at the standard text scale), for preparing them before the page is first opened.
    static std::vector<QFont> firstFrameFonts();

    enum class Layout { standard, desktop };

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
    // The arrangement of the channels body (standard until it has been laid out).
    Layout layout() const { return _layout; }
    const LiveTvBreakpoints &breakpoints() const { return _breakpoints; }
    QString selectedGroup() const { return _selectedGroup; }
    // The categories of the visible catalog, and those the category column lists after its filter.
    const QStringList &categories() const { return _categories; }
    const QStringList &filteredCategories() const { return _filteredCategories; }
    const QList<Channel> &visibleChannels() const { return _visibleChannels; }
    const QList<Channel> &guideChannelList() const { return _guideChannels; }
    bool guideBannerShown() const;
    ChannelSearch *search() const { return _search; }
    // The shelf of the standard layout (null until that layout has been needed).
    ChannelGridShelf *shelf() const { return _shelf; }
    // The card of a state body or of "Nothing matched", when one shows.
    ChannelsStateCard *stateCard() const;
    // The text input of the channel search box.
    QLineEdit *searchField() const;
    AppSearchField *searchBox() const { return _searchField; }
    SectionTopBar *topBar() const { return _topBar; }
    // The view toggle shown now ("Live Guide" in browse mode, "Live TV" in guide mode).
    AppIconButton *guideToggle() const;
    QWidget *categoryColumn() const { return _categoryColumn; }
    AppSelectionList *categoryList() const { return _categoryList; }
    // The standard layout's picker and content pane (null until that layout has been needed).
    CategorySelectorButton *categoryPicker() const { return _picker; }
    QWidget *contentPane() const { return _contentPane; }
    LiveGuideView *guideView() const { return _guideView; }
    DesktopChannelListPane *desktopChannels() const { return _channelPane; }
    DesktopPlaybackPane *desktopPlayback() const { return _playbackPane; }
    QWidget *shortcutsFocus() const { return _shortcutsFocus; }
    // Opening flows that are still running (recording the recent, starting playback).
    int pendingOpens() const { return _pendingOpens; }

signals:
    // A channel open finished (played, or failed and logged).
    void channelOpened(const QString &channelId);
    // The guide banner's Refresh has ended (whatever became of it).
    void guideRefreshFinished();

private:
    void updateShortcuts(std::shared_ptr<PlaybackController> controller);
    void build(ConsumerBinding &binding);
    void buildContent();
    void buildStandardPanes();
    void buildGuideBanner();
    bool mayBeDesktop() const;
    void setBody(BodyState state, QWidget *body);
    // False while the catalog is being derived for the first time (the loading body shows meanwhile).
    bool syncVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden);
    void applyVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden, VisibleLiveCatalog visible);
    void startDerivation(const QList<Channel> &channels, const QSet<QString> &hidden, int serial);
    void updateContent(ConsumerBinding &binding);
    void updateGuideBanner(ConsumerBinding &binding);
    void updateDesktop(ConsumerBinding &binding, const FavoriteIds &favoriteIds, bool queryApplied);
    void layoutContent();
    QWidget *buildCategoryRow(int index);
    QWidget *makeStateBody(ChannelsStateCard *card);
    void showLoadingBody(const AppLocalizations &texts);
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
    // The visible catalogue's category lists, and what the filtered list was made from.
    QStringList _groupCategories;
    QStringList _groupCategoriesWithRecents;
    QStringList _groupFolded;
    QStringList _groupFoldedWithRecents;
    QStringList _filteredFrom;
    QString _filteredQuery;
    QList<Channel> _guideChannels;
    ProgramLabelsSync _labels;
    int _pendingOpens = 0;

    QVBoxLayout *_column = nullptr;
    QWidget *_shortcutsFocus = nullptr;
    PlaybackKeyboardShortcuts *_shortcuts = nullptr;
    QWidget *_banner = nullptr;
    QLabel *_bannerText = nullptr;
    QWidget *_bodyHost = nullptr;
    QWidget *_body = nullptr;
    ChannelsStateCard *_bodyCard = nullptr;
    QString _bodyKey;

    // The channels body, made once and kept.
    QWidget *_content = nullptr;
    // The body waits for the fonts being prepared ahead before it is first made.
    bool _waitingForFonts = false;
    // The body has had a size of its own (until then its layout is not known).
    bool _contentSized = false;
    Layout _layout = Layout::standard;
    LiveTvBreakpoints _breakpoints;
    KestroTextController *_searchText = nullptr;
    KestroTextController *_categoryText = nullptr;
    SectionTopBar *_topBar = nullptr;
    AppSearchField *_searchField = nullptr;
    QWidget *_guideToggle = nullptr;
    AppIconButton *_toGuide = nullptr;
    AppIconButton *_toBrowse = nullptr;
    QWidget *_progress = nullptr;
    QWidget *_categoryColumn = nullptr;
    AppSearchField *_categorySearch = nullptr;
    AppSelectionList *_categoryList = nullptr;
    // What the category column's rows show: the filtered categories, each row made from its name when
    // it scrolls into view, and what else a row shows (the selection, the built-in categories' counts,
    // the language). The rows are made again only when one of these changes.
    struct CategoryRows {
        QStringList names;
        QString selected;
        int visibleCount = 0;
        int favoriteCount = 0;
        int recentCount = 0;
        int language = -1;
        bool operator==(const CategoryRows &other) const
        {
            return names.isSharedWith(other.names) && selected == other.selected && visibleCount == other.visibleCount
                && favoriteCount == other.favoriteCount && recentCount == other.recentCount
                && language == other.language;
        }
    };
    CategoryRows _categoryRows;
    // The picker's category counts, kept for as long as the categories and built-in counts stay.
    CategoryRows _pickerCounted;
    QHash<QString, int> _pickerCounts;
    CategorySelectorButton *_picker = nullptr;
    QWidget *_contentPane = nullptr;
    QScrollArea *_shelfScroll = nullptr;
    ChannelGridShelf *_shelf = nullptr;
    ChannelsStateCard *_nothingMatched = nullptr;
    LiveGuideView *_guideView = nullptr;
    DesktopChannelListPane *_channelPane = nullptr;
    DesktopPlaybackPane *_playbackPane = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace kestro
