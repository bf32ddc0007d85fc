#pragma once

#include "features/library/domain/media_item.h"
#include "features/player/application/playback_source.h"
#include "grid/app_responsive_media_grid.h"
#include "grid/grid_cell_painter.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>

#include <functional>

namespace kestro {

class NetworkImageLoader;

// A grid of favourite cards: a press on a card's favourite button toggles the favourite instead of
// opening the card.
class FavoriteCardsGrid : public AppResponsiveMediaGrid {
    Q_OBJECT
public:
    explicit FavoriteCardsGrid(QWidget *parent = nullptr);
    // The favourite button of a cell (in the cell's viewport coordinates).
    void setFavoriteRect(std::function<QRectF(const QRectF &cell)> favoriteRect) { _favoriteRect = std::move(favoriteRect); }
    QRectF favoriteRectOf(int index);

signals:
    void favoriteActivated(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<QRectF(const QRectF &)> _favoriteRect;
};

// The movie and series cards of the favourites: the poster from the playlist (or the title on a
// gradient while it loads or when there is none), the title, the year and the favourite button.
class FavoriteMediaCardPainter : public KestroGridCellPainter {
public:
    FavoriteMediaCardPainter(QWidget *context, std::function<void(int index)> repaint,
                             NetworkImageLoader *loader = nullptr);

    void setItems(const QList<MediaItem> &items);
    const QList<MediaItem> &items() const { return _items; }
    void setHeaders(const PlaybackHeaders &headers) { _headers = headers; }
    void setCaptionHeight(double height) { _captionHeight = height; }
    QRectF favoriteRect(const QRectF &cell) const;
    bool hasPoster(const QString &itemId) const;

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

private:
    void request(const MediaItem &item, int index, int width);

    QPointer<QWidget> _context;
    std::function<void(int)> _repaint;
    NetworkImageLoader *_loader;
    QList<MediaItem> _items;
    PlaybackHeaders _headers;
    double _captionHeight = 52;
    QHash<QString, QImage> _posters;
    QSet<QString> _requested;
};

} // namespace kestro
