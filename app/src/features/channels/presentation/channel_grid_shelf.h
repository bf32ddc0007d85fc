#pragma once

#include "features/channels/application/live_catalog.h"
#include "features/channels/application/program_labels.h"
#include "features/player/application/playback_source.h"
#include "grid/app_responsive_media_grid.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace kestro {

class ChannelTileCardPainter;
class AppButton;
class NetworkImageLoader;
class TimerScheduler;

// The square channel cards of a shelf: a press on a card's favourite button toggles the favourite
// instead of opening the card.
class ChannelShelfSliver : public AppResponsiveMediaSliver {
    Q_OBJECT
public:
    explicit ChannelShelfSliver(QWidget *parent = nullptr);
    void setCardPainter(std::shared_ptr<ChannelTileCardPainter> painter);
    ChannelTileCardPainter *cardPainter() const { return _cards.get(); }
    void repaintCell(int index);

signals:
    void favoriteActivated(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<ChannelTileCardPainter> _cards;
};

// One titled shelf of channel cards, a section of the content pane's scroll view: the header, the first
// `visibleCount()` cards (72 at first, 72 more per "Show More") and the "Show More" button while cards
// are left. The count is kept in page storage under the shelf's title, so a shelf made again (after
// the guide view, say) shows as many cards as before.
class ChannelGridShelf : public QWidget {
    Q_OBJECT
public:
    explicit ChannelGridShelf(QWidget *parent = nullptr, TimerScheduler *timers = nullptr,
                              NetworkImageLoader *loader = nullptr);
    ~ChannelGridShelf() override;

    // New inputs: the count is kept only when the shelf still shows the same list.
    void setShelf(const ChannelShelf &shelf);
    void setProgramLabels(std::shared_ptr<const ProgramLabels> labels, const QString &fallback);
    void setFavoriteIds(const QSet<QString> &ids);
    void setHeaders(const PlaybackHeaders &headers);
    void setOnOpen(std::function<void(const Channel &)> onOpen) { _onOpen = std::move(onOpen); }
    void setOnToggleFavorite(std::function<void(const Channel &)> onToggle) { _onToggleFavorite = std::move(onToggle); }

    const ChannelShelf &shelf() const { return _shelf; }
    int visibleCount() const { return _visibleCount; }
    ChannelShelfSliver *grid() const { return _grid; }
    AppButton *showMoreButton() const { return _showMore; }
    QLabel *titleLabel() const { return _title; }
    QLabel *subtitleLabel() const { return _subtitle; }
    // The page-storage key of the shown count.
    static QString countKey(const QString &title);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showMore();
    void restoreCount();
    void applyCount();
    void updateResponsive();
    QString subtitleFor(const Channel &channel) const;

    ChannelShelf _shelf;
    bool _hasShelf = false;
    int _visibleCount = 0;
    std::shared_ptr<const ProgramLabels> _labels;
    QString _fallback;
    QVBoxLayout *_column;
    QLabel *_title;
    QLabel *_subtitle;
    ChannelShelfSliver *_grid;
    AppButton *_showMore;
    std::shared_ptr<ChannelTileCardPainter> _cards;
    WindowResizeWatch *_watch;
    std::function<void(const Channel &)> _onOpen;
    std::function<void(const Channel &)> _onToggleFavorite;
};

} // namespace kestro
