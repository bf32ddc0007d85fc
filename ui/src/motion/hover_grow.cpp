/*
 * Paints a button slightly enlarged over a tinted, blurred shadow while it is hovered, as a
 * graphics effect on the button's parent. Events seen by eventFilter lead to setHovered, which
 * starts a motion and a frame timer; each tick asks for a repaint, and draw reads the progress
 * from the clock at that moment. Because the clock and not the number of ticks sets the progress,
 * a late frame makes the movement coarser but not longer. At zero progress the row is drawn
 * unchanged.
 */
#include "motion/hover_grow.h"

#include "ports/clock.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestro {

namespace {

// How far a blur of the given radius reaches past the shape (as a Gaussian of sigma radius/2 does).
int blurReach()
{
    return int(std::ceil(KestroHoverGrow::shadowBlur));
}

// One pass of a running-sum box blur over the alpha of a premultiplied image, along rows or columns.
void boxBlurAlpha(QImage &image, int radius, bool rows)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    // The line is copied first because its pixels are overwritten while later sums still need the
    // old values.
    std::vector<int> source(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto pixel = [&](int i) -> QRgb & {
            return rows ? reinterpret_cast<QRgb *>(image.scanLine(line))[i]
                        : reinterpret_cast<QRgb *>(image.scanLine(i))[line];
        };
        for (int i = 0; i < length; ++i)
            source[std::size_t(i)] = qAlpha(pixel(i));
        // The sum starts as the window around pixel 0, and positions outside the line count as
        // transparent. Each step then adds one value and drops one, so the cost per pixel does not
        // grow with the radius. With radius 3 the window is 7 wide, and a lone alpha of 255
        // becomes 36 on each of seven pixels.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += i >= 0 && i < length ? source[std::size_t(i)] : 0;
        const int span = 2 * radius + 1;
        for (int i = 0; i < length; ++i) {
            const int alpha = sum / span;
            // Black with any alpha is a valid premultiplied pixel; draw puts the real colour in
            // later.
            pixel(i) = qRgba(0, 0, 0, alpha);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? source[std::size_t(in)] : 0) - (out >= 0 ? source[std::size_t(out)] : 0);
        }
    }
}

} // namespace

KestroHoverGrow::KestroHoverGrow(QWidget *target, QColor shadowColor)
    : QGraphicsEffect(target ? target->parentWidget() : nullptr), _target(target), _shadowColor(shadowColor),
      _motion(0, 0, 0, std::chrono::milliseconds(0), QEasingCurve::OutCubic)
{
    _frames.setInterval(16);
    connect(&_frames, &QTimer::timeout, this, [this] {
        // The repaint is requested before the check, so the tick that finds the motion finished
        // still shows its end value.
        update();
        if (!isAnimating())
            _frames.stop();
    });
    if (!_target)
        return;
    _target->setCursor(Qt::PointingHandCursor);
    _target->setAttribute(Qt::WA_Hover);
    _target->installEventFilter(this);
    // A widget holds one graphics effect and deletes the earlier one when another is set, so a row
    // can carry this effect for one button only.
    if (QWidget *row = _target->parentWidget())
        row->setGraphicsEffect(this);
}

KestroHoverGrow::~KestroHoverGrow()
{
    if (_target)
        _target->removeEventFilter(this);
}

void KestroHoverGrow::setFrameInterval(std::chrono::milliseconds interval)
{
    _frames.setInterval(int(interval.count()));
}

Instant KestroHoverGrow::now() const
{
    return _clock ? _clock->nowMicros() : SystemClock::instance().nowMicros();
}

void KestroHoverGrow::setHovered(bool hovered)
{
    // Enter and HoverEnter can both arrive for one pointer move; without this return the second
    // would restart the motion.
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    // From wherever the motion is now.
    const Instant t = now();
    // A reversal takes the full duration whatever distance is left: leaving at progress 0.5 eases
    // from 0.5 to 0 over 180 ms.
    _motion = KestroValueMotion(_motion.value(t), hovered ? 1.0 : 0.0, t, duration, QEasingCurve::OutCubic);
    update();
    if (!_frames.isActive())
        _frames.start();
}

double KestroHoverGrow::progress() const
{
    return std::clamp(_motion.value(now()), 0.0, 1.0);
}

bool KestroHoverGrow::isAnimating() const
{
    return !_motion.isFinished(now());
}

QColor KestroHoverGrow::currentShadow() const
{
    QColor color = _shadowColor;
    // The colour's own alpha counts too: an opaque colour reaches 0.2 when fully hovered and 0.1
    // at half progress.
    color.setAlphaF(float(std::clamp(_shadowColor.alphaF() * shadowOpacity * progress(), 0.0, 1.0)));
    return color;
}

bool KestroHoverGrow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            setHovered(true);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            // Hiding counts as leaving, so a button hidden under the pointer does not stay marked
            // as hovered.
            setHovered(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            update();
            break;
        default:
            break;
        }
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

QRectF KestroHoverGrow::boundingRectFor(const QRectF &rect) const
{
    if (!_target)
        return rect;
    // Room for the grown button and its shadow around the button's box.
    const QRectF box = QRectF(_target->geometry());
    // Half of the growth goes to each side. A button of 100 by 50 grows by 2 at the left and right
    // and by 1 above and below; with a reach of 18 and the offset of 8, the shadow needs 20 at
    // each side, 11 above and 27 below.
    const double grow = (hoveredScale - 1) / 2;
    const double reach = blurReach();
    const QRectF shadow = box.adjusted(-box.width() * grow - reach, -box.height() * grow - reach + shadowOffsetY,
                                       box.width() * grow + reach, box.height() * grow + reach + shadowOffsetY);
    return rect.united(shadow);
}

const QImage &KestroHoverGrow::shadowImage(const QSize &box)
{
    // One image is kept, for the last box size. The colour is left out of it because it changes
    // with the progress while the shape may not.
    if (_shadowBox == box && !_shadow.isNull())
        return _shadow;
    _shadowBox = box;
    const int reach = blurReach();
    QImage image(box + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the blur writes to the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(reach, reach, box.width(), box.height()), shadowRadius, shadowRadius);
        painter.fillPath(path, Qt::black);
    }
    // Three box passes each way come close to a Gaussian blur of the shadow's radius.
    const int pass = std::max(1, int(std::lround(shadowBlur / 6)));
    // With the present constants the pass radius is 3, so three passes spread the edge by 9
    // pixels, inside the margin of 18.
    for (int i = 0; i < 3; ++i) {
        boxBlurAlpha(image, pass, true);
        boxBlurAlpha(image, pass, false);
    }
    _shadow = image;
    return _shadow;
}

void KestroHoverGrow::draw(QPainter *painter)
{
    // A target that is gone or hidden counts as at rest, so the code below the early return can
    // use _target without another check.
    const double p = _target && _target->isVisible() ? progress() : 0.0;
    if (p <= 0) {
        drawSource(painter);
        return;
    }
    const QRectF box = QRectF(_target->geometry());
    // Scales about the centre: at full progress a button of 100 by 50 is drawn as 104 by 52.
    const double s = 1 + (hoveredScale - 1) * p;
    const QRectF grown(box.center().x() - box.width() * s / 2, box.center().y() - box.height() * s / 2,
                       box.width() * s, box.height() * s);
    // The shadow under everything, then the row, then the grown button over its resting self.
    const QImage &shadow = shadowImage(grown.size().toSize());
    const int reach = blurReach();
    painter->save();
    QImage tinted(shadow.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, shadow);
        // SourceIn replaces the colour and multiplies the alphas: where the shadow is clear
        // nothing is painted, and where it is solid the tint keeps its own alpha.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), currentShadow());
    }
    painter->drawImage(QPointF(grown.left() - reach, grown.top() - reach + shadowOffsetY), tinted);
    painter->restore();
    drawSource(painter);
    // The effect sits on the parent, so rendering the target by itself does not lead back into
    // draw.
    const QPixmap face = _target->grab();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle comes from the pixmap because it counts device pixels, which on a
    // high-density screen outnumber the widget's own units.
    painter->drawPixmap(grown, face, QRectF(face.rect()));
    painter->restore();
}

} // namespace kestro
