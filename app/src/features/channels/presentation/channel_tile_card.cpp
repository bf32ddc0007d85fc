/*
 * Paints channel cards for a grid and keeps three caches keyed by channel id: logo states,
 * laid-out captions and finished card pictures. The grid calls paintCell, which brings the logo
 * state up to date, compares what the card would show with its stored picture, redraws that
 * picture through paintCard when they differ, and copies it to the grid. A logo that changes later
 * reports back through the repaint callback, and the next paint sees the new phase or image. Each
 * cache pairs its map with a queue of ids in insertion order, so the two must be filled, trimmed
 * and cleared together.
 */
#include "features/channels/presentation/channel_tile_card.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_media_grid_card.h"
#include "images/network_image_loader.h"
#include "posters/poster_card.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace kestro {

// For artwork 200 wide and 120 high, s is 120, so the box is 93.6 by 55.2 with its corner at
// (53.2, 32.4) from the artwork's own.
QRectF ChannelGridArtwork::logoBox(const QRectF &artwork)
{
    const double s = std::min(artwork.width(), artwork.height());
    const double w = logoWidthFactor * s;
    const double h = logoHeightFactor * s;
    return QRectF(artwork.center().x() - w / 2, artwork.center().y() - h / 2, w, h);
}

void ChannelGridArtwork::paint(QPainter &painter, const QRectF &artwork, const Channel &channel,
                               const ChannelLogoState &logo, const ChannelLogoColors &colors)
{
    QLinearGradient gradient(artwork.topLeft(), artwork.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF1C2438));
    gradient.setColorAt(1, QColor::fromRgba(0xFF2B3953));
    // This fills the square corners too; paintCard sets the rounded clip before calling here.
    painter.fillRect(artwork, gradient);
    ChannelLogoPaint::paint(painter, logoBox(artwork), logoRadius, true, channel, logo, colors);
}

// A null scheduler or loader falls back to the shared instance. Neither is owned, and both must
// outlive the logo states that are built on them.
ChannelTileCardPainter::ChannelTileCardPainter(QWidget *context, std::function<void(int)> repaint,
                                               TimerScheduler *timers, NetworkImageLoader *loader)
    : _context(context), _repaint(std::move(repaint)), _timers(timers ? timers : &QtTimerScheduler::instance()),
      _loader(loader ? loader : &NetworkImageLoader::instance())
{
}

ChannelTileCardPainter::~ChannelTileCardPainter() = default;

void ChannelTileCardPainter::setChannels(const QList<Channel> &channels)
{
    // A list that still shares its data with the stored one has the same content, so the id index
    // need not be rebuilt. If an id occurs twice, the index keeps its last position.
    if (_channels.isSharedWith(channels))
        return;
    _channels = channels;
    _indexOf.clear();
    _indexOf.reserve(channels.size());
    for (int i = 0; i < channels.size(); ++i)
        _indexOf.insert(channels[i].id, i);
}

void ChannelTileCardPainter::setSubtitles(std::function<QString(const Channel &)> subtitle)
{
    _subtitle = std::move(subtitle);
}

// Nothing is dropped here: paintCell compares the flag card by card, so a picture is redrawn only
// where the favourite state flipped.
void ChannelTileCardPainter::setFavoriteIds(const QSet<QString> &ids)
{
    _favoriteIds = ids;
}

void ChannelTileCardPainter::setHeaders(const PlaybackHeaders &headers)
{
    if (headers == _headers)
        return;
    _headers = headers;
    // New headers make new requests: logos load again as their cards are painted.
    _logos.clear();
    _logoOrder.clear();
    clearPictures();
}

// Logo states stay, so redrawing the cards starts no new requests. Each queue goes with its map,
// since a leftover id would distort the order of later evictions.
void ChannelTileCardPainter::clearPictures()
{
    _pictures.clear();
    _pictureOrder.clear();
    _texts.clear();
    _textOrder.clear();
}

QRectF ChannelTileCardPainter::favoriteRect(const QRectF &cell) const
{
    return AppMediaGridCardPaint::favoriteRect(AppMediaGridCardPaint::posterRect(cell, _captionHeight));
}

const ChannelLogoState *ChannelTileCardPainter::logoState(const QString &channelId) const
{
    const auto it = _logos.find(channelId);
    return it == _logos.end() ? nullptr : it->second.get();
}

ChannelLogoState &ChannelTileCardPainter::logoFor(const Channel &channel, int index)
{
    auto it = _logos.find(channel.id);
    if (it == _logos.end()) {
        // Room is made before the insert, so the new state cannot be the one removed. With 256
        // states held, the next new channel drops the one created first, however recently it was
        // painted.
        while (int(_logos.size()) >= logoCacheLimit && !_logoOrder.empty()) {
            _logos.erase(_logoOrder.front());
            _logoOrder.pop_front();
        }
        auto state = std::make_unique<ChannelLogoState>(*_timers, *_loader);
        const QString id = channel.id;
        // The id is captured rather than the index because setChannels can move the channel; its
        // position is looked up when the signal arrives, and a channel no longer listed asks for
        // no repaint. With the state as context object, the connection ends when the state is
        // evicted.
        QObject::connect(state.get(), &ChannelLogoState::changed, state.get(), [this, id] {
            const auto found = _indexOf.constFind(id);
            if (found != _indexOf.cend() && _repaint)
                _repaint(found.value());
        });
        it = _logos.emplace(channel.id, std::move(state)).first;
        _logoOrder.push_back(channel.id);
    }
    Q_UNUSED(index);
    return *it->second;
}

const ChannelTileCardPainter::Texts &ChannelTileCardPainter::textsFor(const Channel &channel, const QString &subtitle,
                                                                       double width, Qt::LayoutDirection direction)
{
    auto it = _texts.find(channel.id);
    if (it != _texts.end() && it->width == width && it->direction == direction && it->subtitleSource == subtitle &&
        it->title.text().isEmpty() == channel.name.isEmpty())
        return it.value();
    // A known channel whose width, direction or subtitle changed is laid out again in its existing
    // entry and keeps its place in the queue; only a new id can evict another.
    if (it == _texts.end()) {
        while (int(_texts.size()) >= textCacheLimit && !_textOrder.empty()) {
            _texts.remove(_textOrder.front());
            _textOrder.pop_front();
        }
        it = _texts.insert(channel.id, {});
        _textOrder.push_back(channel.id);
    }
    const bool compact = AppLayout::of(_context).compact();
    const AppTextTheme text = AppThemeContext::textTheme(_context);
    // A card narrower than its two side insets gets a line width of zero instead of a negative
    // one.
    const double lineWidth = std::max(0.0, width - 2 * KestroPosterCaption::sideInset);
    const QFont titleFont = KestroPosterCaption::titleStyle(text, compact).font();
    const QFont subFont = KestroPosterCaption::subtitleStyle(text, compact, {}).font();
    Texts &texts = it.value();
    texts.width = width;
    texts.direction = direction;
    texts.subtitleSource = subtitle;
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    texts.title = QStaticText(QFontMetricsF(titleFont).elidedText(channel.name, Qt::ElideRight, lineWidth));
    // Without this, Qt would guess the format, and a channel name containing tags could be
    // rendered as rich text.
    texts.title.setTextFormat(Qt::PlainText);
    texts.title.setTextOption(option);
    texts.title.prepare(QTransform(), titleFont);
    texts.subtitle = QStaticText(QFontMetricsF(subFont).elidedText(subtitle, Qt::ElideRight, lineWidth));
    texts.subtitle.setTextFormat(Qt::PlainText);
    texts.subtitle.setTextOption(option);
    texts.subtitle.prepare(QTransform(), subFont);
    return texts;
}

void ChannelTileCardPainter::paintCell(QPainter &painter, const KestroGridCell &cell)
{
    if (cell.index < 0 || cell.index >= _channels.size())
        return;
    const Channel &channel = _channels[cell.index];
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell.rect, _captionHeight);
    // The reference stays good through the painting below, because each state is a separate heap
    // object and no other logo is requested before the end.
    ChannelLogoState &logo = logoFor(channel, cell.index);
    const double devicePixelRatio = _context ? _context->devicePixelRatioF() : 1.0;
    const double logoSize = ChannelGridArtwork::logoBox(poster).height();
    logo.sync(channel, _headers, ChannelLogoAddress::cacheWidth(logoSize, true, devicePixelRatio));
    const QString subtitle = _subtitle ? _subtitle(channel) : QString();
    const bool favorite = _favoriteIds.contains(channel.id);

    // The card's picture, drawn again only when something it shows changed.
    const QSize size = cell.rect.size().toSize();
    auto it = _pictures.find(channel.id);
    // The key tells one loaded image from another; outside the Shown phase it is 0, and the phase
    // alone marks the difference. Theme colours and fonts are not compared, so a change in them
    // reaches stored pictures through clearPictures.
    const qint64 imageKey = logo.phase() == ChannelLogoState::Phase::Shown ? logo.image().cacheKey() : 0;
    const bool current = it != _pictures.end() && it->size == size && it->direction == cell.direction &&
                         it->phase == logo.phase() && it->imageKey == imageKey && it->favorite == favorite &&
                         it->subtitle == subtitle && it->name == channel.name;
    if (!current && !size.isEmpty()) {
        if (it == _pictures.end()) {
            while (int(_pictures.size()) >= pictureCacheLimit && !_pictureOrder.empty()) {
                _pictures.remove(_pictureOrder.front());
                _pictureOrder.pop_front();
            }
            it = _pictures.insert(channel.id, {});
            _pictureOrder.push_back(channel.id);
        }
        Picture &picture = it.value();
        picture.size = size;
        picture.direction = cell.direction;
        picture.phase = logo.phase();
        picture.imageKey = imageKey;
        picture.favorite = favorite;
        picture.subtitle = subtitle;
        picture.name = channel.name;
        // The image is sized in device pixels but painted in logical ones: a 180 by 260 card at
        // ratio 1.5 takes 270 by 390 pixels. A new QImage holds uninitialised memory, so it must
        // be cleared before drawing.
        picture.image = QImage(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        picture.image.setDevicePixelRatio(devicePixelRatio);
        picture.image.fill(Qt::transparent);
        QPainter card(&picture.image);
        card.setRenderHint(QPainter::Antialiasing);
        // The card is drawn from the origin, which keeps its picture independent of the scroll
        // position.
        paintCard(card, QRectF(QPointF(0, 0), cell.rect.size()), channel, logo, subtitle, favorite, cell.direction);
    }
    if (it != _pictures.end() && !it->image.isNull())
        painter.drawImage(cell.rect.topLeft(), it->image);
    // The highlight goes straight onto the grid, over the copied picture, so moving the pointer or
    // the focus does not make a picture stale.
    if (cell.hovered || cell.focusHighlight)
        AppMediaGridCardPaint::paintHighlight(painter, poster);
}

void ChannelTileCardPainter::paintCard(QPainter &painter, const QRectF &cell, const Channel &channel,
                                       ChannelLogoState &logo, const QString &subtitle, bool favorite,
                                       Qt::LayoutDirection direction)
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(_context);
    const QRectF poster = AppMediaGridCardPaint::posterRect(cell, _captionHeight);
    // The clip must be undone before the caption, which lies below the poster and would otherwise
    // be cut away.
    painter.save();
    AppMediaGridCardPaint::clipToPoster(painter, poster);
    ChannelGridArtwork::paint(painter, poster, channel, logo, ChannelLogoColors::of(_context));
    painter.restore();
    AppMediaGridCardPaint::paintFavorite(painter, AppMediaGridCardPaint::favoriteRect(poster), favorite, false, tokens);

    // The caption: the name and the now-playing line.
    const bool compact = AppLayout::of(_context).compact();
    const AppTextTheme text = AppThemeContext::textTheme(_context);
    const Texts &texts = textsFor(channel, subtitle, cell.width(), direction);
    const AppTextStyle titleStyle = KestroPosterCaption::titleStyle(text, compact);
    const AppTextStyle subStyle = KestroPosterCaption::subtitleStyle(text, compact, tokens.textMuted);
    const double side = KestroPosterCaption::sideInset;
    // Lines start at the left inset, or end at the right inset when the layout runs right to left.
    const auto xFor = [&](const QStaticText &line) {
        return direction == Qt::RightToLeft ? cell.right() - side - line.size().width() : cell.left() + side;
    };
    double y = poster.bottom() + KestroPosterCaption::titleTopInset(compact);
    const double titleLine = titleStyle.lineHeightPixels();
    painter.setFont(titleStyle.font());
    painter.setPen(titleStyle.color);
    // The text is centred in its line: 16 high in a line of 20, it starts 2 lower. The step to the
    // subtitle uses the line height, not the text's own.
    painter.drawStaticText(QPointF(xFor(texts.title), y + (titleLine - texts.title.size().height()) / 2), texts.title);
    y += titleLine + KestroPosterCaption::titleBottomInset;
    const double subLine = subStyle.lineHeightPixels();
    painter.setFont(subStyle.font());
    painter.setPen(subStyle.color);
    painter.drawStaticText(QPointF(xFor(texts.subtitle), y + (subLine - texts.subtitle.size().height()) / 2),
                           texts.subtitle);
}

} // namespace kestro
