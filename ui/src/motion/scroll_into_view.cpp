/*
 * Brings a widget into view by animating the scroll bars of the scroll areas around it.
 * scrollIntoView walks up from the view's parent to its window, works out the shift each area
 * needs along each axis and passes the new bar value to that area's animator. An animator holds
 * one motion per axis and drives both from one timer. The result tells whether a motion was
 * started, not whether it has arrived.
 */
#include "motion/scroll_into_view.h"

#include "ports/clock.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr const char *animatorProperty = "_kestro_scroll_animator";

const Clock &clockOf(const Clock *clock)
{
    return clock ? *clock : SystemClock::instance();
}

// How far the content has to move along one axis (in the bar's direction of growth) for the span
// [start, end) to show in a viewport of `extent`; 0 when it stays.
double shiftFor(double start, double end, double extent, ScrollIntoViewPolicy policy)
{
    // The far edge is tested first, under every policy: a span from 450 to 520 in an extent of 500
    // gives 20. A start of -30 with the end inside gives -30 under Minimal and 0 otherwise.
    if (end > extent)
        return end - extent;
    if (policy == ScrollIntoViewPolicy::Minimal && start < 0)
        return start;
    return 0;
}

} // namespace

// The area is the parent, so Qt deletes the animator along with it.
KestroScrollAnimator::KestroScrollAnimator(QAbstractScrollArea *area) : QObject(area), _area(area)
{
    connect(&_frames, &QTimer::timeout, this, &KestroScrollAnimator::advance);
}

KestroScrollAnimator *KestroScrollAnimator::of(QAbstractScrollArea *area)
{
    // The animator is found again through a dynamic property, so repeated calls on one area
    // replace its motion instead of setting two timers against each other. An unset property
    // yields null and leads to a new animator.
    if (auto *existing = qobject_cast<KestroScrollAnimator *>(area->property(animatorProperty).value<QObject *>()))
        return existing;
    auto *animator = new KestroScrollAnimator(area);
    area->setProperty(animatorProperty, QVariant::fromValue(static_cast<QObject *>(animator)));
    return animator;
}

QScrollBar *KestroScrollAnimator::bar(Qt::Orientation orientation) const
{
    if (!_area)
        return nullptr;
    return orientation == Qt::Vertical ? _area->verticalScrollBar() : _area->horizontalScrollBar();
}

void KestroScrollAnimator::animateTo(Qt::Orientation orientation, int value, const ScrollIntoViewOptions &options)
{
    QScrollBar *scrollBar = bar(orientation);
    if (!scrollBar)
        return;
    // Keeps the end within what the bar can hold; otherwise the bar would stop at its limit while
    // the motion ran on.
    value = std::clamp(value, scrollBar->minimum(), scrollBar->maximum());
    _clock = options.clock;
    auto &slot = orientation == Qt::Vertical ? _vertical : _horizontal;
    // Starts from the bar's present value, so a call during a scroll carries on from there. The
    // other axis keeps its motion but shares the clock and the frame interval set here.
    slot = KestroValueMotion(scrollBar->value(), value, clockOf(_clock).nowMicros(), options.duration, options.curve);
    _frames.setInterval(static_cast<int>(options.frameInterval.count()));
    _frames.start();
    // Takes the first step at once; with a duration of zero the bar reaches its end within this
    // call.
    advance();
}

void KestroScrollAnimator::advance()
{
    const Instant now = clockOf(_clock).nowMicros();
    for (auto orientation : {Qt::Vertical, Qt::Horizontal}) {
        auto &slot = orientation == Qt::Vertical ? _vertical : _horizontal;
        if (!slot)
            continue;
        if (QScrollBar *scrollBar = bar(orientation))
            scrollBar->setValue(static_cast<int>(std::lround(slot->value(now))));
        // Checked after the bar is set, so the exact end value is applied before the motion is
        // dropped.
        if (slot->isFinished(now))
            slot.reset();
    }
    if (!isAnimating())
        _frames.stop();
}

bool scrollIntoView(QWidget *view, const ScrollIntoViewOptions &options)
{
    if (!view)
        return false;
    bool moved = false;
    for (QWidget *w = view->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        // An area whose viewport does not contain the view, for instance when the view sits beside
        // it in the frame, cannot scroll it.
        if (!area || !area->viewport()->isAncestorOf(view))
            continue;
        QWidget *viewport = area->viewport();
        // Measured from the viewport's corner at the present scroll position, so a shift can be
        // added straight to the bar's value.
        const QRectF rect(view->mapTo(viewport, QPoint(0, 0)), view->size());
        KestroScrollAnimator *animator = KestroScrollAnimator::of(area);

        const double dy = shiftFor(rect.top(), rect.bottom(), viewport->height(), options.policy);
        if (dy != 0 && area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum()) {
            animator->animateTo(Qt::Vertical, area->verticalScrollBar()->value() + static_cast<int>(std::lround(dy)),
                                options);
            moved = true;
        }
        // Along a line the trailing edge is the right one, or the left one in a right-to-left area; the
        // bar's value grows towards the trailing side in both.
        const bool rtl = area->isRightToLeft();
        const double width = viewport->width();
        // In a right-to-left viewport 300 wide, a view from -40 to 60 becomes the span 240 to 340,
        // which gives a shift of 40 towards the left.
        const double start = rtl ? width - rect.right() : rect.left();
        const double end = rtl ? width - rect.left() : rect.right();
        const double dx = shiftFor(start, end, width, options.policy);
        QScrollBar *hbar = area->horizontalScrollBar();
        if (dx != 0 && hbar->maximum() > hbar->minimum()) {
            animator->animateTo(Qt::Horizontal, hbar->value() + static_cast<int>(std::lround(dx)), options);
            moved = true;
        }
        // A window is not scrolled by its parent's areas, so the walk ends here.
        if (w->isWindow())
            break;
    }
    return moved;
}

} // namespace kestro
