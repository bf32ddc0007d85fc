/*
 * Draws the movie and series cards of the favourites and tells a click on a card's favourite
 * button from one elsewhere on the card. The grid gets the button's rectangle from a supplied
 * function, and the painter can answer it with the same calculation it draws with, so the drawn
 * button and the clickable area match. Painting a cell also starts its poster load: the image is
 * kept by item id, and its arrival asks for a repaint of that cell.
 */
#include "features/favorites/presentation/favorite_cards.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_media_grid_card.h"
#include "images/network_image_loader.h"
#include "posters/poster_card.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace kestro {

FavoriteCardsGrid::FavoriteCardsGrid(QWidget *parent) : AppResponsiveMediaGrid(parent)
{
    setMouseTracking(true);
}

QRectF FavoriteCardsGrid::favoriteRectOf(int index)
{
    return _favoriteRect ? _favoriteRect(visualRect(index)) : QRectF();
}

void FavoriteCardsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _favoriteRect) {
        const int index = indexAt(event->position().toPoint());
        // indexAt gives a negative index between cells. A release on the button returns before the
        // base class sees it, so one click is never handled both as a toggle and as a click on the
        // card.
        if (index >= 0 && favoriteRectOf(index).contains(event->position())) {
            emit favoriteActivated(index);
            event->accept();
            return;
        }
    }
    AppResponsiveMediaGrid::mouseReleaseEvent(event);
}

FavoriteMediaCardPainter::FavoriteMediaCardPainter(QWidget *context, std::function<void(int)> repaint,
                                                   NetworkImageLoader *loader)
    : _context(context), _repaint(std::move(repaint)), _loader(loader ? loader : &NetworkImageLoader::instance())
{
}

void FavoriteMediaCardPainter::setItems(const QList<MediaItem> &items)
{
    // Posters are kept by item id, not by index, so a filtered or reordered list reuses the images
    // already loaded.
    _items = items;
}

QRectF FavoriteMediaCardPainter::favoriteRect(const QRectF &cell) const
{
    return AppMediaGridCardPaint::favoriteRect(AppMediaGridCardPaint::posterRect(cell, _captionHeight));
}

bool FavoriteMediaCardPainter::hasPoster(const QString &itemId) const
{
    return _posters.contains(itemId);
}

void FavoriteMediaCardPainter::request(const MediaItem &item, int index, int width)
{
    if (!item.posterUrl || _requested.contains(item.id) || !NetworkImageLoader::isLoadableUrl(*item.posterUrl))
        return;
    // Noted before the load starts, because each paint of the cell comes through here and would
    // otherwise start another load for the same poster.
    _requested.insert(item.id);
    ImageRequest request;
    request.url = *item.posterUrl;
    request.decodeWidth = width;
    for (auto it = _headers.cbegin(); it != _headers.cend(); ++it)
        request.headers.append({it.key(), it.value()});
    const QString id = item.id;
    // A cached image is stored at once, and paintCell looks the poster up only after this call, so
    // the current paint already shows it and needs no repaint.
    if (std::optional<QImage> cached = _loader->cached(request)) {
        _posters.insert(id, *cached);
        return;
    }
    _loader->load(request, _context, [this, id, index](const ImageResult &result) {
        if (!result.ok())
            return;
        _posters.insert(id, result.image);
        if (_repaint)
            _repaint(index);
    });
}

void FavoriteMediaCardPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    // The grid's item count and this list are set by separate calls, so an index past the end of
    // the list is left unpainted.
    if (cell.index < 0 || cell.index >= _items.size())
        return;
    const MediaItem &item = _items.at(cell.index);
    const AppThemeTokens tokens = AppThemeContext::appTokens(_context);
    const AppTextTheme text = AppThemeContext::textTheme(_context);
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell.rect, _captionHeight);
    const double ratio = _context ? _context->devicePixelRatioF() : 1.0;
    // The decode width is in device pixels: a poster 150 wide on a screen with ratio 1.5 asks for
    // 225.
    request(item, cell.index, int(poster.width() * ratio));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    AppMediaGridCardPaint::clipToPoster(painter, poster);
    const auto image = _posters.constFind(item.id);
    if (image != _posters.cend() && !image->isNull()) {
        // Cover the poster area, cropped around the centre.
        const QSizeF source = image->size();
        // The larger ratio fills both directions: a 300x300 image in a 150x225 poster has ratios
        // 0.5 and 0.75, is drawn 225x225, and loses 37.5 on the left and on the right to the clip.
        const double scale = std::max(poster.width() / source.width(), poster.height() / source.height());
        const QSizeF drawn = source * scale;
        painter.drawImage(QRectF(poster.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), *image);
    } else {
        QLinearGradient gradient(poster.topLeft(), poster.bottomRight());
        gradient.setColorAt(0, QColor::fromRgba(0xFF1C2438));
        gradient.setColorAt(1, QColor::fromRgba(0xFF2B3953));
        painter.fillRect(poster, gradient);
        AppTextStyle style = text.titleMedium.withWeight(700);
        painter.setFont(style.font());
        painter.setPen(QColor(255, 255, 255, 220));
        painter.drawText(poster.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, item.title);
    }
    // Ends the poster clip before the favourite button and the caption are drawn; the caption lies
    // below the poster and would be cut away.
    painter.restore();
    AppMediaGridCardPaint::paintFavorite(painter, favoriteRect(cell.rect), true, false, tokens);

    const bool compact = AppLayout::of(_context).compact();
    std::optional<QString> subtitle = item.year;
    // A missing or blank year gives way to the category; with neither there is no subtitle.
    if (!subtitle || subtitle->trimmed().isEmpty())
        subtitle = item.category.isEmpty() ? std::nullopt : std::optional<QString>(item.category);
    const QRectF caption(cell.rect.left(), poster.bottom(), cell.rect.width(), cell.rect.bottom() - poster.bottom());
    KestroPosterCaption::paint(painter, caption, item.title, subtitle, compact, tokens.textMuted, text, cell.direction);
    if (cell.hovered || cell.focusHighlight)
        AppMediaGridCardPaint::paintHighlight(painter, poster);
}

} // namespace kestro
