#pragma once

#include "features/library/domain/media_item.h"
#include "grid/grid_cell_painter.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>

class QWidget;

namespace kestro {

class NetworkImageLoader;

// The movie and series cards of a painted grid: the media grid card with the title, the category
// and year line, the poster (its backdrop when the poster fails; the generated poster while none
// shows), the rating badge and the favourite button. Posters of the cards painted lately are kept
// (at most `imageCacheLimit`), so scrolling back costs no request.
class MediaCardPainter : public QObject, public KestroGridCellPainter {
    Q_OBJECT
public:
    static constexpr int imageCacheLimit = 256;
    static constexpr double captionHeight = 52;

    // `context` is the grid (theme, device pixel ratio); `repaint` asks for one cell again.
    MediaCardPainter(QWidget *context, std::function<void(int index)> repaint, NetworkImageLoader *loader = nullptr);
    ~MediaCardPainter() override;

    void setItems(const QList<MediaItem> &items);
    const QList<MediaItem> &items() const { return _items; }
    void setFavoriteIds(const QSet<QString> &ids);
    void setCompact(bool compact) { _compact = compact; }

    // The card's subtitle: the category, then " • " and the year when there is one.
    static QString subtitleOf(const MediaItem &item);
    // The favourite button of a cell (in the cell's coordinates as the grid gives them).
    static QRectF favoriteRect(const QRectF &cell);
    // The poster decode width at a device pixel ratio: 220 × ratio within 160 … 640.
    static int decodeWidth(double devicePixelRatio);

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

private:
    struct Artwork {
        QStringList addresses;
        int current = 0;
        bool loading = false;
        QImage image;
    };
    Artwork &artworkFor(const MediaItem &item, int index);
    void request(const QString &id, int index);

    QWidget *_context;
    std::function<void(int)> _repaint;
    NetworkImageLoader *_loader;
    QList<MediaItem> _items;
    QHash<QString, int> _indexOf;
    QSet<QString> _favoriteIds;
    bool _compact = false;
    QHash<QString, Artwork> _artwork;
    std::deque<QString> _artworkOrder;
};

} // namespace kestro
