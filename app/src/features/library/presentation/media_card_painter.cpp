/*
 * Paints the cards of a movie and series grid straight onto the grid's painter, with no widget per
 * card. paintCell asks artworkFor for the item's artwork entry; the first time an id is met, that
 * creates the entry and starts request, which walks the entry's addresses one at a time until an
 * image loads or none is left. Until then the generated poster is drawn, and a finished load asks
 * the grid to paint the cell again. Entries are keyed by item id, so they outlive a change of the
 * item list.
 */
#include "features/library/presentation/media_card_painter.h"

#include "core/theme/app_theme_context.h"
#include "core/widgets/app_media_grid_card.h"
#include "core/widgets/star_rating.h"
#include "features/library/domain/artwork_url.h"
#include "images/network_image_loader.h"
#include "posters/poster_card.h"
#include "posters/reference_poster.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace kestro {

MediaCardPainter::MediaCardPainter(QWidget *context, std::function<void(int)> repaint, NetworkImageLoader *loader)
    : _context(context), _repaint(std::move(repaint)), _loader(loader ? loader : &NetworkImageLoader::instance())
{
}

MediaCardPainter::~MediaCardPainter() = default;

void MediaCardPainter::setItems(const QList<MediaItem> &items)
{
    // A list still sharing its data with the current one is the same list. An equal list with data
    // of its own is taken over.
    if (items.isSharedWith(_items))
        return;
    _items = items;
    _indexOf.clear();
}

void MediaCardPainter::setFavoriteIds(const QSet<QString> &ids)
{
    _favoriteIds = ids;
}

QString MediaCardPainter::subtitleOf(const MediaItem &item)
{
    // A missing year and one made of spaces both end up empty and drop the bullet; "Drama" with "
    // 1999 " gives "Drama • 1999".
    const QString year = item.year.value_or(QString()).trimmed();
    return year.isEmpty() ? item.category : item.category + QStringLiteral(" \u2022 ") + year;
}

QRectF MediaCardPainter::favoriteRect(const QRectF &cell)
{
    return AppMediaGridCardPaint::favoriteRect(AppMediaGridCardPaint::posterRect(cell, captionHeight));
}

int MediaCardPainter::decodeWidth(double devicePixelRatio)
{
    // At ratio 1.5 this asks for 330 pixels; 0.5 gives 110, raised to 160, and 3 gives 660,
    // lowered to 640.
    return std::clamp(int(std::lround(220 * devicePixelRatio)), 160, 640);
}

// Returns the item's entry, creating and requesting it on first sight. The reference holds only
// until the hash is next changed, so a caller must not keep it past the current paint.
MediaCardPainter::Artwork &MediaCardPainter::artworkFor(const MediaItem &item, int index)
{
    auto found = _artwork.find(item.id);
    if (found != _artwork.end())
        return *found;
    Artwork artwork;
    // The poster first, then the backdrop; repeats once.
    for (const std::optional<QString> &raw : {item.posterUrl, item.backdropUrl}) {
        if (!raw)
            continue;
        for (const QString &address : artworkUrls(QJsonValue(*raw)))
            if (!artwork.addresses.contains(address))
                artwork.addresses.append(address);
    }
    _artworkOrder.push_back(item.id);
    // Entries leave in the order they were created, not by last use: the 257th id pushes out the
    // first, even if that card was just painted.
    while (int(_artworkOrder.size()) > imageCacheLimit) {
        _artwork.remove(_artworkOrder.front());
        _artworkOrder.pop_front();
    }
    _artwork.insert(item.id, std::move(artwork));
    request(item.id, index);
    return _artwork[item.id];
}

void MediaCardPainter::request(const QString &id, int index)
{
    auto found = _artwork.find(id);
    // Running out of addresses ends the chain: the image stays null and paintCell goes on drawing
    // the generated poster.
    if (found == _artwork.end() || found->current >= found->addresses.size())
        return;
    ImageRequest request;
    request.url = found->addresses.at(found->current);
    request.decodeWidth = decodeWidth(_context ? _context->devicePixelRatioF() : 1.0);
    if (std::optional<QImage> cached = _loader->cached(request)) {
        found->image = *cached;
        return;
    }
    found->loading = true;
    QPointer<MediaCardPainter> self(this);
    const QString address = request.url;
    _loader->load(request, this, [self, id, index, address](const ImageResult &result) {
        if (!self)
            return;
        auto entry = self->_artwork.find(id);
        // The entry may have been evicted, or evicted and made again, while the load ran; a result
        // for an address other than the current one is dropped.
        if (entry == self->_artwork.end() || entry->current >= entry->addresses.size() ||
            entry->addresses.at(entry->current) != address)
            return;
        entry->loading = false;
        if (result.ok()) {
            entry->image = result.image;
        } else {
            // The next address, then the generated poster.
            ++entry->current;
            self->request(id, index);
        }
        if (self->_repaint)
            self->_repaint(index);
    });
}

void MediaCardPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    if (cell.index < 0 || cell.index >= _items.size())
        return;
    const MediaItem &item = _items.at(cell.index);
    const AppThemeTokens tokens = AppThemeContext::appTokens(_context);
    const AppTextTheme text = AppThemeContext::textTheme(_context);
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell.rect, captionHeight);
    Artwork &artwork = artworkFor(item, cell.index);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    AppMediaGridCardPaint::clipToPoster(painter, poster);
    if (!artwork.image.isNull()) {
        // Cover the poster area, centred.
        const QSizeF size = QSizeF(artwork.image.size()).scaled(poster.size(), Qt::KeepAspectRatioByExpanding);
        // A 300×300 image on a 200×280 poster area becomes 280×280 and starts 40 pixels to its
        // left; the clip cuts off both overhangs.
        const QRectF target(poster.center().x() - size.width() / 2, poster.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.drawImage(target, artwork.image);
    } else {
        ReferencePosterFallback::paint(painter, poster, item.title, true, text, cell.direction);
    }
    painter.restore();
    if (cell.hovered || cell.focusHighlight)
        AppMediaGridCardPaint::paintHighlight(painter, poster);
    // The rating in the top-start corner.
    const QSizeF badge = StarRating::sizeFor(item.rating);
    if (!badge.isEmpty())
        StarRating::paint(painter, AppMediaGridCardPaint::badgeRect(poster, badge, cell.direction).topLeft(), item.rating);
    AppMediaGridCardPaint::paintFavorite(painter, AppMediaGridCardPaint::favoriteRect(poster),
                                         _favoriteIds.contains(item.id), cell.hovered, tokens);
    const QRectF caption(cell.rect.left(), poster.bottom(), cell.rect.width(), cell.rect.bottom() - poster.bottom());
    KestroPosterCaption::paint(painter, caption, item.title, subtitleOf(item), _compact, tokens.textMuted, text,
                               cell.direction);
    painter.restore();
}

} // namespace kestro
