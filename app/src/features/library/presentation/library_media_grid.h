#pragma once

#include "grid/app_responsive_media_grid.h"

#include <memory>

namespace kestro {

class MediaCardPainter;

// The library's poster grid: the responsive media grid painted by the media cards, whose favourite
// button toggles without opening the card. It reports every layout pass, so that the page can grow
// while the space below the cards is short (a tall window, a resize, a larger page).
class LibraryMediaGrid : public AppResponsiveMediaGrid {
    Q_OBJECT
public:
    explicit LibraryMediaGrid(QWidget *parent = nullptr);

    // Without favourites the whole card opens.
    void setCardPainter(std::shared_ptr<MediaCardPainter> painter, bool favorites = true);
    const std::shared_ptr<MediaCardPainter> &cardPainter() const { return _cards; }

signals:
    void favoriteActivated(int index);
    void laidOut();

protected:
    void didLayout() override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<MediaCardPainter> _cards;
    bool _favorites = true;
};

} // namespace kestro
