#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/application/media_library_catalog.h"
#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestro {

class AppIconButton;
class AppMarqueeText;
class AppResponsiveMediaGrid;
class AppSearchField;
class CategoryListItem;
class CategorySelectorButton;
class ChannelTileCardPainter;
class ConsumerBinding;
class FavoriteCardsGrid;
class FavoriteMediaCardPainter;
class KestroLabel;
class KestroScrollController;
class KestroTextController;
class ProviderContainer;
class SectionTopBar;

// The Favourites tab: the favourite channels, movies and series in three sections with their counts,
// filtered by a search text; a channel plays in the fullscreen player, a title opens its details page,
// a card's heart removes it, and a section's favourites can be cleared after a confirmation.
class FavoritesScreen : public QWidget {
    Q_OBJECT
public:
    explicit FavoritesScreen(QWidget *parent = nullptr);
    ~FavoritesScreen() override;

    // ---- actions
    void select(LibrarySection section);
    void openChannel(const Channel &channel);
    void openMedia(const MediaItem &item);
    // Asks first; clears the current section's kind of favourites on a yes.
    QCoro::Task<void> clearCurrentFavorites();

    // ---- what the page shows now
    LibrarySection section() const { return _section; }
    // Counts before the search, and the current section's count after it.
    int totalCount(LibrarySection section) const;
    int shownCount() const;
    QList<Channel> shownChannels() const { return _shownChannels; }
    QList<MediaItem> shownMedia() const { return _shownMedia; }
    AppSearchField *searchField() const { return _search; }
    SectionTopBar *topBar() const { return _topBar; }
    // The side list's rows (window at least 700 wide), else null; and the picker button otherwise.
    CategoryListItem *sectionRow(LibrarySection section) const;
    CategorySelectorButton *sectionPicker() const { return _picker; }
    AppIconButton *clearButton() const { return _clear; }
    AppMarqueeText *sectionTitle() const { return _title; }
    KestroLabel *countText() const { return _count; }
    AppResponsiveMediaGrid *liveGrid() const;
    AppResponsiveMediaGrid *mediaGrid() const;
    ChannelTileCardPainter *liveCards() const { return _liveCards.get(); }
    // The empty state's title and line, when it shows.
    QWidget *emptyState() const { return _empty; }
    QString emptyTitle() const { return _emptyTitle; }
    QString emptyLine() const { return _emptyLine; }
    double mediaAspectRatio() const;

    static QString sectionLabel(const QWidget *context, LibrarySection section);

signals:
    // A channel open finished (played, or failed and logged).
    void channelOpened(const QString &channelId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void logShown();
    QString _loggedShown;
    void build(ConsumerBinding &binding);
    void buildFrame();
    void updateSections();
    void updateContent(ConsumerBinding &binding);
    void showEmpty(bool searching);
    void layoutBody();

    static QCoro::Task<void> runOpen(QPointer<FavoritesScreen> self, QPointer<ProviderContainer> container,
                                     Channel channel);
    static QCoro::Task<void> runToggleChannel(QPointer<ProviderContainer> container, Channel channel);
    static QCoro::Task<void> runToggleMedia(QPointer<ProviderContainer> container, MediaItem item);

    QPointer<ProviderContainer> _container;
    ConsumerBinding *_binding = nullptr;
    LibrarySection _section = LibrarySection::liveTv;
    QList<Channel> _channels;
    QList<MediaItem> _movies;
    QList<MediaItem> _series;
    QList<Channel> _shownChannels;
    QList<MediaItem> _shownMedia;
    QString _query;

    KestroTextController *_searchText = nullptr;
    SectionTopBar *_topBar = nullptr;
    AppSearchField *_search = nullptr;
    QWidget *_body = nullptr;
    QWidget *_sectionList = nullptr;
    QList<CategoryListItem *> _sectionRows;
    CategorySelectorButton *_picker = nullptr;
    QWidget *_content = nullptr;
    AppMarqueeText *_title = nullptr;
    KestroLabel *_count = nullptr;
    AppIconButton *_clear = nullptr;
    FavoriteCardsGrid *_liveGrid = nullptr;
    FavoriteCardsGrid *_mediaGrid = nullptr;
    std::shared_ptr<ChannelTileCardPainter> _liveCards;
    std::shared_ptr<FavoriteMediaCardPainter> _mediaCards;
    KestroScrollController *_scrolls[3] = {nullptr, nullptr, nullptr};
    QWidget *_empty = nullptr;
    QString _emptyTitle;
    QString _emptyLine;
    QString _emptyKey;
};

} // namespace kestro
