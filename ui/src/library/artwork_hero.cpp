/*
 * Draws a title's backdrop and lays out the cover block around it. FramedSeriesArtwork asks the
 * loader for one address at two decode widths, keeps the results as a blurred and a sharp image,
 * and combines them on each paint; a failed sharp image brings up the fallback. ArtworkHero has no
 * Qt layout: it stacks the artwork layer, the shade and the text widgets and places them itself in
 * relayout. The heights it reports come from the same insets, gaps and width fractions that
 * relayout uses, so a change to one has to be made in the other.
 */
#include "library/artwork_hero.h"

#include "features/library/domain/artwork_url.h"
#include "grid/grid_geometry.h"
#include "images/network_image_loader.h"

#include <QEvent>
#include <QJsonValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// A cheap, wide blur: the image shrunk to a few dozen pixels and smoothly scaled back up, which at
// this strength looks like a Gaussian blur of a few dozen pixels.
QImage blurred(const QImage &image)
{
    if (image.isNull())
        return {};
    // At the blur decode width of 480 this gives 20 pixels. The floor of 8 keeps a narrow image
    // usable: 100 / 24 would leave 4. The scaling back up happens when paintEvent draws the
    // result.
    const int small = std::max(8, image.width() / 24);
    return image.scaledToWidth(small, Qt::SmoothTransformation);
}

// The size a child gets when placed at its size hint: within its own minimum and maximum, as a layout
// would give it (a fixed-size box may hint a smaller size than it takes).
QSize placedSize(const QWidget *child)
{
    // The maximum is applied last, so it wins over a larger minimum. A widget without a hint
    // reports -1, which the minimum lifts to at least 0.
    return child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

// The height a child takes at a width, used both for measuring the hero and for placing its parts.
// A null or hidden child counts as 0. isHidden, unlike a test for visibility, stays false for a
// child that merely waits for its parent to be shown, so the hero can be measured before it is on
// screen.
int childHeight(QWidget *child, int width)
{
    if (!child || child->isHidden() || width <= 0)
        return 0;
    // Asked before the size hint because wrapped text gets taller as the width shrinks, which a
    // plain hint does not reflect.
    if (child->hasHeightForWidth())
        return child->heightForWidth(width);
    return placedSize(child).height();
}

// Paints the hero's gradient between the artwork and the text.
class HeroShade : public QWidget {
public:
    explicit HeroShade(ArtworkHero *hero) : QWidget(hero), _hero(hero)
    {
        // The shade covers the whole artwork, so it must let mouse events through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (_hero->isNarrow()) {
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, Qt::transparent);
            // The upper 55% stays clear; in an image 240 high the fade starts at 132. It ends in
            // the colour ArtworkHero::paintEvent fills a narrow hero with, so the image runs into
            // the area below without an edge.
            gradient.setColorAt(0.55, Qt::transparent);
            gradient.setColorAt(1, QColor::fromRgba(0xFF0A0D14));
            painter.fillRect(rect(), gradient);
            return;
        }
        // The dark end lies under the text, which is on the right in a right-to-left layout. At a
        // width of 1000 the shade is opaque at the text edge, about 88% opaque 300 pixels in, and
        // clear from 620 on.
        const bool mirrored = layoutDirection() == Qt::RightToLeft;
        QLinearGradient gradient(mirrored ? width() : 0, 0, mirrored ? 0 : width(), 0);
        gradient.setColorAt(0, QColor::fromRgba(0xFF10141F));
        gradient.setColorAt(0.30, QColor::fromRgba(0xE010141F));
        gradient.setColorAt(0.62, Qt::transparent);
        gradient.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), gradient);
    }

private:
    ArtworkHero *_hero;
};

} // namespace

// ---- framed artwork

FramedSeriesArtwork::FramedSeriesArtwork(std::optional<QString> url, QWidget *fallback, QWidget *parent,
                                         NetworkImageLoader *loader)
    : QWidget(parent), _loader(loader ? loader : &NetworkImageLoader::instance()), _fallback(fallback)
{
    setObjectName(QStringLiteral("framed-series-artwork"));
    if (url) {
        // The first loadable address wins. If none is, _address stays empty, nothing is requested
        // and the fallback takes the whole area.
        for (const QString &address : artworkUrls(QJsonValue(*url))) {
            if (NetworkImageLoader::isLoadableUrl(address)) {
                _address = address;
                break;
            }
        }
    }
    // This has to come before the requests: a cached image is delivered inside request, which then
    // already calls placeFallback.
    if (_fallback)
        _fallback->setParent(this);
    if (!_address.isEmpty()) {
        request(blurDecodeWidth, true);
        request(sharpDecodeWidth, false);
    }
    placeFallback();
}

// Loads one copy of the artwork and stores it when it arrives. The blurred and sharp copies arrive
// independently and in either order, and each one repaints the widget.
void FramedSeriesArtwork::request(int width, bool isBlurred)
{
    ImageRequest request;
    request.url = _address;
    request.decodeWidth = width;
    // A load can finish after the widget is gone, so the callback holds a guarded pointer and
    // checks it first.
    const QPointer<FramedSeriesArtwork> self(this);
    const auto done = [self, isBlurred](const ImageResult &result) {
        if (!self)
            return;
        if (isBlurred) {
            // A failed blur just leaves the base fill showing. The fallback depends on the sharp
            // copy alone.
            self->_blurred = result.ok() ? blurred(result.image) : QImage();
        } else {
            self->_sharp = result.ok() ? result.image : QImage();
            self->_sharpFailed = !result.ok();
            self->placeFallback();
        }
        self->update();
    };
    // A cached image is applied at once, so it is there for the first paint and no load is
    // started.
    if (const std::optional<QImage> cached = _loader->cached(request)) {
        done(ImageResult{*cached, {}});
        return;
    }
    _loader->load(request, this, done);
}

QRectF FramedSeriesArtwork::sharpBox() const
{
    // The trailing 70% of the width: at 1000 wide the box runs from 300 to 1000, or from 0 to 700
    // when mirrored.
    const double width = this->width() * 0.7;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    return QRectF(mirrored ? 0 : this->width() - width, 0, width, height());
}

// Settles the fallback's place and visibility from the current state: the full area without an
// address, hidden while the sharp copy is loading or shown, and in the sharp copy's box once that
// has failed. It runs again on each resize and when a sharp result arrives.
void FramedSeriesArtwork::placeFallback()
{
    if (!_fallback)
        return;
    if (_address.isEmpty()) {
        _fallback->setGeometry(rect());
        _fallback->show();
        return;
    }
    if (!_sharpFailed) {
        _fallback->hide();
        return;
    }
    // In the sharp copy's place: a 16:9 box as high as the artwork, centred in that place.
    const QRectF box = sharpBox();
    const double height = box.height();
    // At a height of 450 the width is 800, but it is capped at the sharp box; in a widget 1000
    // wide that leaves 700, with the height unchanged.
    const double width = std::min(box.width(), height * 1200.0 / 675.0);
    _fallback->setGeometry(QRectF(box.center().x() - width / 2, box.top(), width, height).toRect());
    _fallback->show();
}

void FramedSeriesArtwork::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFallback();
}

void FramedSeriesArtwork::paintEvent(QPaintEvent *)
{
    if (_address.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    painter.setClipRect(box);
    if (_blurred.isNull()) {
        painter.fillRect(box, QColor::fromRgba(baseFill));
    } else {
        const QSizeF size = _blurred.size();
        // The larger ratio makes the image cover the box without distortion. A 20x11 blur in a
        // 1000x400 box is scaled by 50 to 1000x550, and 75 pixels fall outside at the top and at
        // the bottom.
        const double scale = std::max(box.width() / size.width(), box.height() / size.height());
        const QSizeF drawn = size * scale;
        painter.drawImage(QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()),
                          _blurred);
    }
    // Drawn before the sharp copy so that it darkens the blur alone. Over the plain base fill it
    // changes nothing, as both have the same colour apart from the alpha.
    painter.fillRect(box, QColor::fromRgba(veilFill));
    if (_sharp.isNull())
        return;
    // Scaled to the height, its side edges faded out.
    const QRectF place = sharpBox();
    const QSizeF size = _sharp.deviceIndependentSize();
    // The height alone sets the scale. In a 700x400 place a 1200x675 image becomes about 711 wide,
    // and the layer cuts off the excess evenly on both sides.
    const double scale = place.height() / size.height();
    const QSizeF drawn = size * scale;
    const QRectF target(place.center().x() - drawn.width() / 2, place.top(), drawn.width(), drawn.height());
    // The fade needs a layer of its own: DestinationIn multiplies what is already painted by the
    // mask's alpha, so on the widget itself it would also erase the blur and the veil.
    QImage layer(place.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn.
        QPainter p(&layer);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target.translated(-place.topLeft()), _sharp);
        QLinearGradient mask(0, 0, layer.width(), 0);
        mask.setColorAt(0, Qt::transparent);
        mask.setColorAt(0.24, Qt::black);
        mask.setColorAt(0.82, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(layer.rect(), mask);
    }
    painter.drawImage(place.topLeft(), layer);
}

// ---- hero

ArtworkHero::ArtworkHero(Parts parts, QWidget *parent) : QWidget(parent), _parts(parts)
{
    setObjectName(QStringLiteral("cover-palette-surface"));
    // The artwork gets a parent layer so that relayout can round its corners with a mask on the
    // layer, whatever the artwork itself paints.
    _artworkLayer = new QWidget(this);
    _artworkLayer->setObjectName(QStringLiteral("cover-artwork"));
    _artworkLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_parts.artwork)
        _parts.artwork->setParent(_artworkLayer);
    _shade = new HeroShade(this);
    for (QWidget *child : {_parts.header, _parts.body, _parts.playbackSection, _parts.actions})
        if (child)
            child->setParent(this);
    // The height is fixed to what heightForWidth returns, so the surrounding layout has to be told
    // that height depends on width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSizeF ArtworkHero::windowSize() const
{
    return KestroGridGeometry::windowSizeOf(this);
}

bool ArtworkHero::isNarrow(double maxWidth) const
{
    // At 500 wide, a hero with wideScreen set gets the banner and one without it the narrow form.
    // The limits themselves, 430 and 600, count as wide.
    return maxWidth < (_parts.wideScreen ? 430 : 600);
}

double ArtworkHero::imageHeaderHeight(double maxWidth) const
{
    // A low landscape window would be filled by an image sized from its width, so half the window
    // height is used: 200 in an 800x400 window. Otherwise a width of 400 gives 328, and 500
    // reaches the cap of 380.
    const QSizeF window = windowSize();
    if (window.width() > window.height() && window.height() < 600)
        return std::clamp(0.5 * window.height(), 140.0, 240.0);
    return std::clamp(0.82 * maxWidth, 210.0, 380.0);
}

void ArtworkHero::setBoundedHeight(std::optional<double> height)
{
    _bounded = height;
    updateGeometry();
    // The new bound may leave the size as it is, in which case no resize event would place the
    // children again.
    relayout();
}

double ArtworkHero::wideContentHeight(double maxWidth) const
{
    // Playback and actions share one row, so the taller one counts. A header of 60, a body of 120
    // and a row of 44 give 60 + 14 + 120 + 20 + 44 = 258.
    const int contentWidth = int(0.76 * maxWidth);
    const int bodyWidth = int(0.4 * maxWidth);
    double height = childHeight(_parts.header, contentWidth) + 14 + childHeight(_parts.body, bodyWidth);
    const int row = std::max(childHeight(_parts.playbackSection, contentWidth), childHeight(_parts.actions, contentWidth));
    if (row > 0)
        height += 20 + row;
    return height;
}

double ArtworkHero::heightFor(double maxWidth) const
{
    const double b = inset(maxWidth);
    if (isNarrow(maxWidth)) {
        const int inner = int(maxWidth - 2 * b);
        // The header lies over the image and adds no height. At 400 wide in a portrait window, a
        // playback section of 50 and a body of 100 give 328 + 12 + 50 + 14 + 100 + 12 = 516. A
        // bounded height is not used here.
        double height = imageHeaderHeight(maxWidth) + b;
        if (_parts.playbackSection && !_parts.playbackSection->isHidden())
            height += childHeight(_parts.playbackSection, inner) + 14;
        return height + childHeight(_parts.body, inner) + b;
    }
    if (_bounded)
        return *_bounded;
    // In a window 800 high the minimum is 416, so content of 258 gives 416 plus twice the inset of
    // 18, which is 452.
    const double minimum = std::clamp(0.52 * windowSize().height(), 340.0, 620.0);
    return std::max(minimum, wideContentHeight(maxWidth)) + 2 * b;
}

int ArtworkHero::heightForWidth(int width) const
{
    // Rounded up so that a fraction of a pixel is not cut off the content.
    return int(std::ceil(heightFor(width)));
}

QSize ArtworkHero::sizeHint() const
{
    // A hero not yet laid out may have a tiny width; 600 is wide under both limits of isNarrow.
    const int width = std::max(this->width(), 600);
    return {width, heightForWidth(width)};
}

void ArtworkHero::relayout()
{
    const double w = width();
    const double b = inset(w);
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    // Callers give x from the leading edge. Mirrored at w = 400, a child 100 wide at x = 12 lands
    // at 288.
    const auto place = [&](QWidget *child, double x, double y, double width, double height) {
        if (!child)
            return;
        const double left = mirrored ? w - x - width : x;
        child->setGeometry(QRectF(left, y, width, height).toRect());
    };
    if (isNarrow(w)) {
        const double image = imageHeaderHeight(w);
        _artworkLayer->setGeometry(0, 0, int(w), int(image));
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, w, image), 12, 12);
        _artworkLayer->setMask(QRegion(path.toFillPolygon().toPolygon()));
        _shade->setGeometry(_artworkLayer->geometry());
        const int headerHeight = childHeight(_parts.header, int(w - 24));
        // The header's bottom edge stays 4 above the image's: with an image of 328 and a header of
        // 60 it starts at 264.
        place(_parts.header, 12, image - 4 - headerHeight, w - 24, headerHeight);
        if (_parts.actions) {
            const QSize size = placedSize(_parts.actions);
            place(_parts.actions, w - 8 - size.width(), 8, size.width(), size.height());
        }
        double y = image + b;
        const double inner = w - 2 * b;
        if (_parts.playbackSection && !_parts.playbackSection->isHidden()) {
            const int height = childHeight(_parts.playbackSection, int(inner));
            place(_parts.playbackSection, b, y, inner, height);
            y += height + 14;
        }
        place(_parts.body, b, y, inner, childHeight(_parts.body, int(inner)));
    } else {
        _artworkLayer->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        _artworkLayer->setMask(QRegion(path.toFillPolygon().toPolygon()));
        _shade->setGeometry(rect());
        const double contentWidth = 0.76 * w;
        const double bodyWidth = 0.4 * w;
        const double boxHeight = height() - 2 * b;
        double y = b;
        const int headerHeight = childHeight(_parts.header, int(contentWidth));
        place(_parts.header, b, y, contentWidth, headerHeight);
        y += headerHeight + 14;
        const int rowHeight =
            std::max(childHeight(_parts.playbackSection, int(contentWidth)), childHeight(_parts.actions, int(contentWidth)));
        const double rowTop = b + boxHeight - rowHeight;
        // The body gets what is left between header and bottom row, and never less than 0. With a
        // height of 300, a header of 60 and a row of 44, y is 92 and rowTop 238, which leaves 126.
        const double bodyHeight =
            std::min<double>(childHeight(_parts.body, int(bodyWidth)), std::max(0.0, rowTop - 20 - y));
        place(_parts.body, b, y, bodyWidth, bodyHeight);
        double x = b;
        const QSize actionsSize = _parts.actions ? placedSize(_parts.actions) : QSize();
        const int actionsWidth = actionsSize.width();
        if (_parts.playbackSection) {
            // Without actions the size is QSize(), whose width is -1, hence the test for above 0.
            // At w = 1000, actions 120 wide leave 760 - 130 = 630.
            const double width = contentWidth - (actionsWidth > 0 ? actionsWidth + 10 : 0);
            place(_parts.playbackSection, x, rowTop, width, rowHeight);
            x += width + 10;
        }
        if (_parts.actions)
            place(_parts.actions, x, rowTop + (rowHeight - actionsSize.height()) / 2.0, actionsWidth, actionsSize.height());
    }
    if (_parts.artwork)
        _parts.artwork->setGeometry(_artworkLayer->rect());
    // Stacking order decides what is readable: the shade goes above the artwork, then the text and
    // controls above the shade.
    _shade->raise();
    for (QWidget *child : {_parts.header, _parts.body, _parts.playbackSection, _parts.actions})
        if (child)
            child->raise();
    update();
}

void ArtworkHero::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(isNarrow() ? 0xFF0A0D14 : 0xFF10141F));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ArtworkHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool ArtworkHero::event(QEvent *event)
{
    // Qt posts this when a child's size hint or visibility changes. The outer layout must ask for
    // the height again, and the children must move even if the hero keeps its size.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

} // namespace kestro
