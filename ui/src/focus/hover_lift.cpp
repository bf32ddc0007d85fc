/*
 * Wraps one child widget and shows by outline, fill and glow that it is hovered or focused and can
 * be activated. A detector reports focus, hover and activation; the flags it sets go through
 * applyLook, which turns them into target colours and runs a frame timer while the colours fade.
 * The outline is painted either by the lift in a margin around the child or by an overlay above a
 * child clipped to rounded corners. Arrow keys move the focus between the lift and the focusable
 * views inside it.
 */
#include "focus/hover_lift.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "focus/focus_traversal.h"
#include "focus/focusable_action_detector.h"
#include "focus/home_tile_surface.h"
#include "motion/scroll_into_view.h"
#include "ports/clock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kestro {

namespace {

// Room kept around the box for the accent glow, which a widget cannot paint outside itself.
constexpr int glowInset = 2;
// Margin between the box's edge and the child in which the lift's own outline shows. It is dropped
// when the overlay draws the outline over the child.
constexpr int childSpace = 2;

QPainterPath roundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Asks the lift for role and selection on each call, so a change made by setOnTap is reported
// without a new accessible object.
class HoverLiftAccessible final : public QAccessibleWidget {
public:
    explicit HoverLiftAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::Role role() const override
    {
        return lift()->isInteractive() ? QAccessible::Button : QAccessible::Client;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selected = lift()->announcedSelected();
        return s;
    }

private:
    HoverLift *lift() const { return static_cast<HoverLift *>(widget()); }
};

QAccessibleInterface *hoverLiftAccessibleFactory(const QString &key, QObject *object)
{
    // Qt passes the class name with its namespace as the key, so this string must change along
    // with the class name. Null leaves other objects to the remaining factories, and the check
    // makes the cast in lift() valid.
    if (key == QLatin1String("kestro::HoverLift") && object && object->isWidgetType())
        return new HoverLiftAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

QPointF centreInWindow(const QWidget *w)
{
    // Window coordinates make widgets at different nesting depths comparable in navigateNested.
    return QRectF(w->mapTo(w->window(), QPoint(0, 0)), QSizeF(w->size())).center();
}

} // namespace

// The outline drawn over the child (with `outlineOverChild`): a sibling above it that lets the pointer
// through.
class HoverLift::Overlay final : public QWidget {
public:
    explicit Overlay(HoverLift *lift) : QWidget(lift), _lift(lift)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without a clipped child there is nothing to draw here: either the lift paints the
        // outline itself or a home tile shows its own.
        if (!_lift->clipsChild())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintKestroBox(painter, QRectF(rect()), _lift->radius(), Qt::transparent,
                       {_lift->currentOutline(), HoverLift::borderWidth});
    }

private:
    HoverLift *_lift;
};

HoverLift::HoverLift(QWidget *child, std::function<void()> onTap, double radius, QWidget *parent)
    : QWidget(parent), _child(child), _onTap(std::move(onTap)), _radius(radius)
{
    // A static local runs its initialiser once, so the factory is installed with the first lift
    // and not again for each one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hoverLiftAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;

    setAttribute(Qt::WA_Hover);
    _layout = new QVBoxLayout(this);
    _layout->setSpacing(0);
    _overlay = new Overlay(this);
    // adoptChild refuses when a child is already set, so the member is emptied and the pointer
    // handed over. The layout and the overlay must exist by now because adoptChild uses both.
    QWidget *initial = _child;
    _child = nullptr;
    if (initial)
        adoptChild(initial);

    // An empty function tells the detector that there is nothing to activate; otherwise it calls
    // activate, which looks up the current action.
    _detector = new FocusableActionDetector(this, _onTap ? std::function<void()>([this] { activate(); })
                                                         : std::function<void()>());
    connect(_detector, &FocusableActionDetector::focusHighlightChanged, this, &HoverLift::handleFocusHighlight);
    connect(_detector, &FocusableActionDetector::hoverChanged, this, &HoverLift::setHovered);
    connect(&_frames, &QTimer::timeout, this, [this] {
        update();
        _overlay->update();
        // Checked after asking for the repaint, so the end colours of the fade are painted as
        // well.
        if (!isTransitioning())
            _frames.stop();
    });
    applyMargins();
    applyLook();
}

HoverLift::~HoverLift()
{
    // QWidget's destructor takes the focus away, which the detector reports: by then this object is no
    // longer a HoverLift, and its look and timers are gone.
    disconnect(_detector, nullptr, this, nullptr);
}

void HoverLift::adoptChild(QWidget *child)
{
    // A lift takes one child for good: a null pointer or a second child is ignored.
    if (!child || _child)
        return;
    _child = child;
    _layout->addWidget(_child);
    // The clip mask is built for one size, so the filter watches for the child's resizes.
    _child->installEventFilter(this);
    // Layouts around the lift then stretch or hold it just as they would the bare child.
    setSizePolicy(_child->sizePolicy());
    // A child added after the overlay lies above it and would hide the outline.
    _overlay->raise();
    updateClip();
}

void HoverLift::setOnTap(std::function<void()> onTap)
{
    const bool was = isInteractive();
    _onTap = std::move(onTap);
    // Swapping one action for another needs no new wiring, since the detector's callback goes
    // through activate and reads _onTap each time. Only gaining or losing an action changes the
    // detector.
    if (was != isInteractive())
        _detector->setOnActivate(_onTap ? std::function<void()>([this] { activate(); }) : std::function<void()>());
    // Forgets focus and hover, so an action given later does not light the lift up from an old
    // state.
    if (!isInteractive()) {
        _focused = false;
        _hovered = false;
    }
    applyLook();
}

void HoverLift::activate()
{
    if (!_onTap)
        return;
    // The action may delete this lift: it runs from a copy and nothing of this object is used afterwards.
    const std::function<void()> action = _onTap;
    action();
}

void HoverLift::setRadius(double radius)
{
    _radius = radius;
    updateClip();
    update();
}

void HoverLift::setOutlineOverChild(bool on)
{
    if (_outlineOverChild == on)
        return;
    _outlineOverChild = on;
    // The overlay mode needs no space around the child, so the margins change with it.
    applyMargins();
    applyLook();
}

void HoverLift::setAccentRing(bool on)
{
    if (_accentRing == on)
        return;
    _accentRing = on;
    applyMargins();
    applyLook();
}

bool HoverLift::isActive() const
{
    return isInteractive() && (_focused || _hovered);
}

bool HoverLift::hasTileChild() const
{
    return qobject_cast<HomeTileSurface *>(_child) != nullptr;
}

bool HoverLift::clipsChild() const
{
    // A home tile draws its own rounded shape, so it is neither masked nor covered by the
    // overlay's outline.
    return _outlineOverChild && _child && !hasTileChild();
}

QColor HoverLift::targetOutline() const
{
    // A home tile's surface draws its own highlighted border and glow: no second outline around it.
    if (hasTileChild())
        return Qt::transparent;
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    // The order matters: with the accent ring, focus and hover look the same; without it, focus
    // wins over hover, and the last case is reached by hover alone.
    if (_accentRing && isActive())
        return QColor::fromRgba(accentRingColor);
    if (_focused && isInteractive())
        return tokens.focusBorder;
    if (isActive())
        return tokens.hoverBorder;
    return Qt::transparent;
}

QColor HoverLift::targetFill() const
{
    if (isActive() && !hasTileChild())
        return AppThemeContext::appTokens(this).hoverFill;
    return Qt::transparent;
}

QColor HoverLift::targetGlow() const
{
    return _accentRing && isActive() ? QColor::fromRgba(glowColor) : QColor(Qt::transparent);
}

QColor HoverLift::currentOutline() const
{
    return _outline.value(now());
}

QColor HoverLift::currentFill() const
{
    return _fill.value(now());
}

QColor HoverLift::currentGlow() const
{
    return _glow.value(now());
}

bool HoverLift::isTransitioning() const
{
    const Instant t = now();
    return _outline.isRunning(t) || _fill.isRunning(t) || _glow.isRunning(t);
}

void HoverLift::setClock(const Clock *clock)
{
    _clock = clock;
}

void HoverLift::setFrameInterval(std::chrono::milliseconds interval)
{
    _frameInterval = interval;
    _frames.setInterval(static_cast<int>(interval.count()));
}

Instant HoverLift::now() const
{
    return _clock ? _clock->nowMicros() : SystemClock::instance().nowMicros();
}

QRectF HoverLift::boxRect() const
{
    // With the ring, a lift of 104 by 54 has a box of 100 by 50 at (2, 2), and the free edge holds
    // the glow.
    const double inset = _accentRing ? glowInset : 0;
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

void HoverLift::applyMargins()
{
    // With the ring and the outline around the child this is 4, with the ring and the overlay 2,
    // with the overlay alone 0.
    const int inset = (_accentRing ? glowInset : 0) + (_outlineOverChild ? 0 : childSpace);
    _layout->setContentsMargins(inset, inset, inset, inset);
    // The overlay is not part of the layout, so it has to follow the box by hand, also on each
    // resize.
    _overlay->setGeometry(boxRect().toAlignedRect());
    updateClip();
}

void HoverLift::updateClip()
{
    if (!_child)
        return;
    // An empty child has no shape to cut yet; its first resize comes back here through the event
    // filter.
    if (clipsChild() && !_child->size().isEmpty()) {
        // A region is not anti-aliased; the outline drawn over the edge covers its steps.
        const QPainterPath path = roundedPath(QRectF(QPointF(0, 0), QSizeF(_child->size())), _radius);
        _child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        // Removes a mask left from before, which would go on cutting the corners.
        _child->clearMask();
    }
}

void HoverLift::applyLook()
{
    // One time for all three colours lets them start and end together. Each change of state or
    // mode comes through here, so the targets match the flags.
    const Instant t = now();
    _outline.setTarget(targetOutline(), t, transitionDuration);
    _fill.setTarget(targetFill(), t, transitionDuration);
    _glow.setTarget(targetGlow(), t, transitionDuration);
    updateClip();
    update();
    _overlay->update();
    // A running timer is left alone, so quick changes of hover do not keep pushing back its next
    // frame.
    if (isTransitioning() && !_frames.isActive()) {
        _frames.setInterval(static_cast<int>(_frameInterval.count()));
        _frames.start();
    }
}

void HoverLift::handleFocusHighlight(bool value)
{
    _focused = value;
    applyLook();
    if (!value)
        return;
    // After the current frame, so that a view that just got its place in a list has it.
    QPointer<HoverLift> self(this);
    QTimer::singleShot(0, this, [self] {
        // Focus may have moved on before the timer fires, and then this lift must not scroll
        // itself into view.
        if (!self || !self->_focused)
            return;
        ScrollIntoViewOptions options;
        options.duration = scrollDuration;
        options.curve = QEasingCurve::OutCubic;
        options.policy = ScrollIntoViewPolicy::KeepVisibleAtEnd;
        options.clock = self->_clock;
        options.frameInterval = self->_frameInterval;
        scrollIntoView(self, options);
    });
}

void HoverLift::setHovered(bool value)
{
    _hovered = value;
    applyLook();
}

bool HoverLift::navigateNested(QKeyEvent *event)
{
    TraversalDirection direction;
    if (!FocusTraversalGroup::directionOf(event, direction))
        return false;
    QWidget *primary = QApplication::focusWidget();
    if (!primary || primary->window() != window())
        return false;
    QList<QWidget *> candidates;
    // From the lift the focus can go to a view inside it; from such a view it can only go back to
    // the lift. In any other case the list stays empty and the key is not used.
    if (primary == this)
        candidates = FocusTraversalGroup::readingOrder(this);
    else if (isAncestorOf(primary) && focusPolicy() != Qt::NoFocus)
        candidates = {this};
    const QPointF d = direction == TraversalDirection::Left    ? QPointF(-1, 0)
                      : direction == TraversalDirection::Right ? QPointF(1, 0)
                      : direction == TraversalDirection::Up    ? QPointF(0, -1)
                                                               : QPointF(0, 1);
    const QPointF origin = centreInWindow(primary);
    QWidget *winner = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (QWidget *candidate : candidates) {
        const QPointF v = centreInWindow(candidate) - origin;
        // The product is the distance along the pressed direction. From a centre at (100, 50) to
        // one at (180, 20) it is 80 for Right and 30 for Up, but negative for Left and Down.
        // Anything up to 1 counts as level and is skipped.
        if (v.x() * d.x() + v.y() * d.y() <= 1)
            continue;
        // The squared distance is enough for comparing, 7300 in that example. On a tie the earlier
        // candidate in reading order stays.
        const double distance = v.x() * v.x() + v.y() * v.y();
        if (distance < best) {
            best = distance;
            winner = candidate;
        }
    }
    if (!winner)
        return false;
    // The reason tells the receiver whether the focus came backwards or forwards, as it would with
    // the Tab key.
    winner->setFocus(direction == TraversalDirection::Left || direction == TraversalDirection::Up
                         ? Qt::BacktabFocusReason
                         : Qt::TabFocusReason);
    return true;
}

void HoverLift::keyPressEvent(QKeyEvent *event)
{
    if (navigateNested(event)) {
        event->accept();
        return;
    }
    // The base class ignores the key, which lets it travel on to the parent widgets.
    QWidget::keyPressEvent(event);
}

void HoverLift::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyMargins();
}

bool HoverLift::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _child) {
        switch (event->type()) {
        case QEvent::Resize:
            updateClip();
            break;
        default:
            break;
        }
    }
    // The resize is only observed; the child still gets the event.
    return QWidget::eventFilter(watched, event);
}

void HoverLift::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const QColor glow = currentGlow();
    if (glow.alpha() > 0) {
        // The radius grows with the spread, so the glow's corners stay parallel to the box's. It
        // is painted first and lies under the fill and the outline.
        const QRectF spread = box.adjusted(-glowSpread, -glowSpread, glowSpread, glowSpread);
        painter.fillPath(roundedPath(spread, _radius + glowSpread), glow);
    }
    const QColor fill = currentFill();
    if (fill.alpha() > 0)
        painter.fillPath(roundedPath(box, _radius), fill);
    // In overlay mode the outline is left to the overlay, because the child would cover anything
    // painted here.
    if (!_outlineOverChild)
        paintKestroBox(painter, box, _radius, Qt::transparent, {currentOutline(), borderWidth});
}

} // namespace kestro
