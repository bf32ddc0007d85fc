#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/media_item_selection.h"
#include "features/library/domain/tmdb_content.h"
#include "grid/grid_cell_painter.h"
#include "library/discovery_entry.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

class QWidget;

namespace kestro {

class ArtworkChain;
class NetworkImageLoader;

// The artwork chains of the cards painted lately, one per card key, at most `limit` of them (the
// oldest go first), so a long scroll neither grows memory nor requests an image twice.
class CardArtworkCache {
public:
    CardArtworkCache(QWidget *context, NetworkImageLoader *loader, int limit);
    ~CardArtworkCache();

    // The chain of `key`, started on `addresses` at `decodeWidth`; `changed` runs when it moves on.
    ArtworkChain &chainFor(const QString &key, const QStringList &addresses, int decodeWidth,
                           std::function<void()> changed);
    const ArtworkChain *find(const QString &key) const;
    int size() const { return int(_chains.size()); }
    void clear();

private:
    QPointer<QWidget> _context;
    NetworkImageLoader *_loader;
    int _limit;
    std::unordered_map<QString, std::unique_ptr<ArtworkChain>> _chains;
    std::deque<QString> _order;
};

// The cards of the library's painted grids, one per catalog item: the item's artwork (poster first,
// then the backdrop, then the generated poster with the title), its rating badge, the favourite
// button when the grid offers the toggle, the title and "category • year" under it. The version
// chooser uses the same card without the favourite button.
class MediaCardPainter : public KestroGridCellPainter {
public:
    static constexpr int artworkCacheLimit = 256;

    // `context` is the grid the cards are painted in; `repaint` asks for one cell to be painted again.
    MediaCardPainter(QWidget *context, std::function<void(int index)> repaint, NetworkImageLoader *loader = nullptr);
    ~MediaCardPainter() override;

    void setItems(const QList<MediaItem> &items);
    // Cell i paints the i-th picked item.
    void setItems(const MediaItemSelection &items);
    const MediaItemSelection &items() const { return _items; }
    void setFavoriteIds(const QSet<QString> &ids) { _favoriteIds = ids; }
    // Cards show the favourite button only when the grid handles the toggle.
    void setShowsFavoriteButton(bool shows) { _showsFavorite = shows; }
    bool showsFavoriteButton() const { return _showsFavorite; }
    void setCaptionHeight(double height) { _captionHeight = height; }

    // The favourite button of a cell (in the coordinates the cell is given in); empty without one.
    // It takes the corner across from the rating badge: top right, top left in right-to-left grids.
    QRectF favoriteRect(const QRectF &cell, Qt::LayoutDirection direction = Qt::LeftToRight) const;
    // The artwork of an item painted lately, or null.
    const ArtworkChain *artwork(const QString &itemId) const { return _artwork.find(itemId); }
    int cachedArtworkCount() const { return _artwork.size(); }

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

private:
    QPointer<QWidget> _context;
    std::function<void(int)> _repaint;
    MediaItemSelection _items;
    QHash<QString, int> _indexOf;
    QSet<QString> _favoriteIds;
    bool _showsFavorite = false;
    double _captionHeight = 52;
    CardArtworkCache _artwork;
};

// A TMDB title as a card shows it: whether the library has it and whether that is still being
// checked.
struct TmdbCardEntry {
    TmdbContent content{};
    bool available = false;
    bool checking = false;
};

// A discovery card: the entry's title, available when the library has it, never checking. Its tap
// (openDiscoveryEntry) does something only when it has matches.
TmdbCardEntry discoveryCardEntry(const DiscoveryEntry &entry);

// The chip of a TMDB title card: "Checking..." while checking, else "In Library" or "Unavailable".
QString suggestionStatusText(const QWidget *context, bool available, bool checking);

// The cards of TMDB titles (suggestions, actor works, discovery): the poster decoded at 240 pixels
// per device pixel ratio, or a movie icon on a dark fill when there is none or it fails; the
// library status chip; the title and its year. Never favourite.
class TmdbMediaCardPainter : public KestroGridCellPainter {
public:
    static constexpr int artworkCacheLimit = 256;
    static constexpr double posterBaseWidth = 240;
    static constexpr QRgb emptyFill = 0xFF202838;

    TmdbMediaCardPainter(QWidget *context, std::function<void(int index)> repaint,
                         NetworkImageLoader *loader = nullptr);
    ~TmdbMediaCardPainter() override;

    void setEntries(const QList<TmdbCardEntry> &entries);
    const QList<TmdbCardEntry> &entries() const { return _entries; }
    void setCaptionHeight(double height) { _captionHeight = height; }
    const ArtworkChain *artwork(int index) const;

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

private:
    static QString keyOf(const TmdbContent &content);

    QPointer<QWidget> _context;
    std::function<void(int)> _repaint;
    QList<TmdbCardEntry> _entries;
    QHash<QString, int> _indexOf;
    double _captionHeight = 52;
    CardArtworkCache _artwork;
};

} // namespace kestro
