/*
 * Paints the grid cards for library items and for TMDB titles, without a widget per card. Each
 * painter keeps its entries, a map from card key to cell index, and a bounded cache of artwork
 * chains. Painting a cell requests its chain, which starts loading when needed; when the chain
 * changes, its callback looks the key up in the map and repaints the cell where that key now sits.
 * Images are therefore loaded only for cells that get painted.
 */
#include "features/library/presentation/media_card.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_media_grid_card.h"
#include "widgets/star_rating.h"
#include "features/library/application/media_artwork_rules.h"
#include "features/library/presentation/artwork_chain.h"
#include "features/library/presentation/library_icons.h"
#include "features/library/presentation/media_artwork.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "posters/poster_card.h"
#include "posters/reference_poster.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace kestro {

CardArtworkCache::CardArtworkCache(QWidget *context, NetworkImageLoader *loader, int limit)
    : _context(context), _loader(loader), _limit(limit)
{
}

CardArtworkCache::~CardArtworkCache() = default;

// Finds or creates the chain for a key and points it at the addresses. The reference holds only
// until the chain is evicted or the cache cleared, so callers use it at once and do not keep it.
ArtworkChain &CardArtworkCache::chainFor(const QString &key, const QStringList &addresses, int decodeWidth,
                                         std::function<void()> changed)
{
    auto it = _chains.find(key);
    if (it == _chains.end()) {
        // The oldest created chain goes first, however recently it was used: with a limit of 3 and
        // chains a, b, c, asking for d drops a.
        while (int(_chains.size()) >= _limit && !_order.empty()) {
            _chains.erase(_order.front());
            _order.pop_front();
        }
        auto chain = std::make_unique<ArtworkChain>(_loader);
        // The callback is attached only on creation, and later ones for the same key are ignored.
        // It must therefore find its cell by key when it runs, not hold an index that a new list
        // makes stale.
        QObject::connect(chain.get(), &ArtworkChain::changed, chain.get(), std::move(changed));
        it = _chains.emplace(key, std::move(chain)).first;
        _order.push_back(key);
    }
    // Repeated on every request so that a changed address list or pixel ratio restarts the chain.
    // This can emit changed before the function returns, so the callback may run in the middle of
    // a paint.
    it->second->setAddresses(addresses, decodeWidth);
    return *it->second;
}

// Only looks: unlike chainFor it neither creates a chain nor starts a load.
const ArtworkChain *CardArtworkCache::find(const QString &key) const
{
    const auto it = _chains.find(key);
    return it == _chains.end() ? nullptr : it->second.get();
}

void CardArtworkCache::clear()
{
    // Both go together, since eviction relies on the order naming the keys in the map.
    _chains.clear();
    _order.clear();
}

namespace {

double ratioOf(const QWidget *context)
{
    return context ? context->devicePixelRatioF() : 1.0;
}

bool compactOf(const QWidget *context)
{
    return context ? AppLayout::of(context).compact() : false;
}

void paintCaption(QPainter &painter, const QWidget *context, const QRectF &cell, const QRectF &poster,
                  const QString &title, const std::optional<QString> &subtitle, Qt::LayoutDirection direction)
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(context);
    // The caption takes what the poster leaves: in a cell from 0 to 320 with the poster ending at
    // 270, a strip 50 high.
    const QRectF caption(cell.left(), poster.bottom(), cell.width(), cell.bottom() - poster.bottom());
    KestroPosterCaption::paint(painter, caption, title, subtitle, compactOf(context), tokens.textMuted,
                               AppThemeContext::textTheme(context), direction);
}

} // namespace

MediaCardPainter::MediaCardPainter(QWidget *context, std::function<void(int)> repaint, NetworkImageLoader *loader)
    : _context(context), _repaint(std::move(repaint)), _artwork(context, loader, artworkCacheLimit)
{
}

MediaCardPainter::~MediaCardPainter() = default;

void MediaCardPainter::setItems(const QList<MediaItem> &items)
{
    setItems(MediaItemSelection(items));
}

void MediaCardPainter::setItems(const MediaItemSelection &items)
{
    // The list may hold a whole catalogue: only the cells painted since are remembered by id.
    _items = items;
    // Old indexes would repaint the wrong cells of the new list. paintCell fills the map again,
    // while the chains stay cached and serve items that are still present.
    _indexOf.clear();
}

QRectF MediaCardPainter::favoriteRect(const QRectF &cell, Qt::LayoutDirection direction) const
{
    // An empty rectangle contains no point, so a hit test against it fails when favourites are
    // off.
    if (!_showsFavorite)
        return {};
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell, _captionHeight);
    QRectF rect = AppMediaGridCardPaint::favoriteRect(poster);
    // Mirrors the button within the poster: with the poster from 10 to 110 and the button ending
    // at 104, the gap of 6 moves to the left side and the button starts at 16.
    if (direction == Qt::RightToLeft)
        rect.moveLeft(poster.left() + (poster.right() - rect.right()));
    return rect;
}

void MediaCardPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    if (cell.index < 0 || cell.index >= _items.size())
        return;
    const MediaItem &item = _items.at(cell.index);
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell.rect, _captionHeight);
    const QString id = item.id;
    // Recorded before the chain is requested, because the request itself can call back and needs
    // to find this cell.
    _indexOf.insert(id, cell.index);
    ArtworkChain &chain = _artwork.chainFor(id, MediaArtworkRules::addresses(item, false),
                                            MediaArtworkRules::cacheWidth(false, ratioOf(_context)), [this, id] {
                                                const auto it = _indexOf.constFind(id);
                                                if (it != _indexOf.cend() && _repaint)
                                                    _repaint(it.value());
                                            });
    // The poster clip lasts only until the matching restore, so badge, button, highlight and
    // caption are drawn without it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    AppMediaGridCardPaint::clipToPoster(painter, poster);
    // The generated poster is always drawn first and stays visible while the artwork loads or when
    // every address has failed.
    ReferencePosterFallback::paint(painter, poster, item.title, true, AppThemeContext::textTheme(_context),
                                   cell.direction);
    if (chain.phase() == ArtworkChain::Phase::Shown)
        paintImageCovering(painter, poster, chain.image());
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF badge = StarRating::sizeFor(item.rating);
    // A rating whose stars take no space gets no badge.
    if (!badge.isEmpty())
        StarRating::paint(painter, AppMediaGridCardPaint::badgeRect(poster, badge, cell.direction).topLeft(), item.rating);
    if (_showsFavorite)
        AppMediaGridCardPaint::paintFavorite(painter, favoriteRect(cell.rect, cell.direction),
                                             _favoriteIds.contains(item.id), false,
                                             AppThemeContext::appTokens(_context));
    if (cell.hovered || cell.focusHighlight)
        AppMediaGridCardPaint::paintHighlight(painter, poster);
    painter.restore();
    paintCaption(painter, _context, cell.rect, poster, item.title, mediaCardSubtitle(item), cell.direction);
}

TmdbCardEntry discoveryCardEntry(const DiscoveryEntry &entry)
{
    // The entry's availability is already decided here, so it never starts in the checking state.
    return TmdbCardEntry{entry.content, entry.available(), false};
}

QString suggestionStatusText(const QWidget *context, bool available, bool checking)
{
    // Checking wins over availability, so no verdict is shown before the lookup is done.
    if (checking)
        return appText(context, AppText::checking);
    return appText(context, available ? AppText::inLibrary : AppText::unavailable);
}

TmdbMediaCardPainter::TmdbMediaCardPainter(QWidget *context, std::function<void(int)> repaint,
                                           NetworkImageLoader *loader)
    : _context(context), _repaint(std::move(repaint)), _artwork(context, loader, artworkCacheLimit)
{
}

TmdbMediaCardPainter::~TmdbMediaCardPainter() = default;

// The type is part of the key because movie and series ids may coincide: "movie:603" and
// "series:603" are separate cards with separate artwork.
QString TmdbMediaCardPainter::keyOf(const TmdbContent &content)
{
    return mediaItemTypeName(content.type) + QLatin1Char(':') + QString::number(content.id);
}

void TmdbMediaCardPainter::setEntries(const QList<TmdbCardEntry> &entries)
{
    _entries = entries;
    _indexOf.clear();
    // Filled for the whole list at once, unlike the map of the library painter. When a title
    // occurs twice, the later index wins and is the one repainted.
    for (int i = 0; i < _entries.size(); ++i)
        _indexOf.insert(keyOf(_entries.at(i).content), i);
}

// Null for an index outside the list, and also for a card that has not been painted yet or whose
// chain was evicted.
const ArtworkChain *TmdbMediaCardPainter::artwork(int index) const
{
    if (index < 0 || index >= _entries.size())
        return nullptr;
    return _artwork.find(keyOf(_entries.at(index).content));
}

void TmdbMediaCardPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    if (cell.index < 0 || cell.index >= _entries.size())
        return;
    const TmdbCardEntry &entry = _entries.at(cell.index);
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell.rect, _captionHeight);
    const QString key = keyOf(entry.content);
    // Decodes at physical pixels: a pixel ratio of 2 asks for twice the base width.
    const int width = int(std::lround(posterBaseWidth * ratioOf(_context)));
    ArtworkChain &chain =
        _artwork.chainFor(key, MediaArtworkRules::clean(entry.content.posterUrl), width, [this, key] {
            const auto it = _indexOf.constFind(key);
            if (it != _indexOf.cend() && _repaint)
                _repaint(it.value());
        });
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    AppMediaGridCardPaint::clipToPoster(painter, poster);
    // The fill backs both the image and the placeholder icon, which is translucent white and needs
    // a ground to show on.
    painter.fillRect(poster, QColor::fromRgba(emptyFill));
    if (chain.phase() == ArtworkChain::Phase::Shown)
        paintImageCovering(painter, poster, chain.image());
    else
        paintKestroIcon(painter, poster, LibraryIcons::movie, 32, QColor(255, 255, 255, 150));
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The chip is measured from its translated text, so its width follows the interface language.
    const QString chip = suggestionStatusText(_context, entry.available, entry.checking);
    const QSizeF chipSize = KestroPosterBadge::sizeFor(chip);
    KestroPosterBadge::paint(painter, AppMediaGridCardPaint::badgeRect(poster, chipSize, cell.direction).topLeft(), chip);
    if (cell.hovered || cell.focusHighlight)
        AppMediaGridCardPaint::paintHighlight(painter, poster);
    painter.restore();
    paintCaption(painter, _context, cell.rect, poster, entry.content.title, entry.content.year, cell.direction);
}

} // namespace kestro
