/*
 * Shows one item's artwork as a widget, with a generated poster beneath the loaded image. sync
 * hands the item's addresses and decode width to the chain, the chain reports back through
 * chainChanged, and that starts the fade and asks for a repaint. sync may run as often as needed,
 * because the chain ignores unchanged input.
 */
#include "features/library/presentation/media_artwork.h"

#include "core/theme/app_theme_context.h"
#include "features/library/application/media_artwork_rules.h"
#include "features/library/presentation/artwork_chain.h"
#include "grid/grid_geometry.h"
#include "posters/reference_poster.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kestro {

void paintImageCovering(QPainter &painter, const QRectF &box, const QImage &image, double opacity)
{
    // A null image has no size, and the scale below divides by it.
    if (image.isNull() || box.isEmpty() || opacity <= 0)
        return;
    const QSizeF source = image.deviceIndependentSize();
    // The larger ratio fills both directions: a 400 by 400 image in a 200 by 300 box takes 0.75
    // over 0.5, is drawn 300 by 300, and loses 50 at the left and right.
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.save();
    // Intersecting keeps a clip the caller has set, such as the poster shape of a card.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image);
    painter.restore();
}

MediaArtwork::MediaArtwork(const MediaItem &item, bool hero, QWidget *parent, NetworkImageLoader *loader)
    : QWidget(parent), _item(item), _hero(hero), _chain(new ArtworkChain(loader, this))
{
    setObjectName(hero ? QStringLiteral("media-artwork-hero") : QStringLiteral("media-artwork"));
    // Qt does not clear the background with this attribute, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setDuration(fadeMilliseconds);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Connected before the first sync, which can emit changed at once when the image is in memory.
    connect(_chain, &ArtworkChain::changed, this, &MediaArtwork::chainChanged);
    sync();
}

void MediaArtwork::setItem(const MediaItem &item)
{
    _item = item;
    sync();
    update();
}

double MediaArtwork::imageOpacity() const
{
    if (_chain->phase() != ArtworkChain::Phase::Shown)
        return 0;
    if (_chain->shownFromCache())
        return 1;
    // A fade that is not running counts as finished, so the image stays fully visible afterwards.
    return _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toDouble() : 1.0;
}

bool MediaArtwork::fallbackShowsTitle() const
{
    return MediaArtworkRules::fallbackShowsTitle(_hero, KestroGridGeometry::windowSizeOf(this).width());
}

void MediaArtwork::sync()
{
    _chain->setAddresses(MediaArtworkRules::addresses(_item, _hero),
                         MediaArtworkRules::cacheWidth(_hero, devicePixelRatioF()));
}

void MediaArtwork::chainChanged()
{
    if (_chain->phase() == ArtworkChain::Phase::Shown && !_chain->shownFromCache()) {
        // Starting a running animation does nothing, so it is stopped first to let a new image
        // fade in from 0.
        _fade.stop();
        _fade.start();
    }
    update();
}

void MediaArtwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    ReferencePosterFallback::paint(painter, box, _item.title, fallbackShowsTitle(), AppThemeContext::textTheme(this),
                                   layoutDirection());
    paintImageCovering(painter, box, _chain->image(), imageOpacity());
}

void MediaArtwork::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent can bring another pixel ratio and with it another decode width.
    if (event->type() == QEvent::ParentChange)
        sync();
}

void MediaArtwork::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The device pixel ratio is the screen's once the view is shown.
    sync();
}

} // namespace kestro
