/*
 * Shows one line of text and, when it is wider than the widget, scrolls it in an endless loop
 * after a start delay. Setters, events and outside signals lead to evaluate(), which measures the
 * text, decides whether motion is allowed and needed, and restarts the delay when the answer or
 * the configuration changed. The delay leads to startLoop(), whose frame timer calls onFrame() to
 * repaint. The position is computed from the clock, not counted in frames, so late frames do not
 * slow the motion.
 */
#include "text/app_marquee_text.h"

#include "animation/ticker_mode.h"
#include "core/theme/app_theme_context.h"
#include "navigation/navigator.h"
#include "ports/clock.h"
#include "ports/timer_scheduler.h"
#include "text/kestro_label.h"
#include "text/kestro_motion.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kestro {

AppMarqueeText::AppMarqueeText(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    _frameTimer.setInterval(16);
    connect(&_frameTimer, &QTimer::timeout, this, &AppMarqueeText::onFrame);
    connect(&KestroMotion::instance(), &KestroMotion::changed, this, &AppMarqueeText::evaluate);
    connect(&TickerMode::instance(), &TickerMode::changed, this, &AppMarqueeText::evaluate);
}

AppMarqueeText::~AppMarqueeText() = default;

void AppMarqueeText::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    evaluate();
    update();
}

void AppMarqueeText::setTextStyle(std::optional<AppTextStyle> style)
{
    _style = std::move(style);
    evaluate();
    update();
}

AppTextStyle AppMarqueeText::resolvedStyle() const
{
    return _style ? *_style : AppThemeContext::textTheme(this).bodyMedium;
}

// Alignment matters only to text that fits, so a repaint is enough and the motion goes on.
void AppMarqueeText::setTextAlign(Qt::Alignment align)
{
    _align = align;
    update();
}

// The delay is part of ConfigKey, so a new value starts the wait again from the beginning of the
// text.
void AppMarqueeText::setStartDelay(std::chrono::milliseconds delay)
{
    _startDelay = delay;
    evaluate();
}

void AppMarqueeText::setMinimumCycle(std::chrono::milliseconds cycle)
{
    _minimumCycle = cycle;
    evaluate();
}

// Set this before the motion starts: _runStartMicros is a reading of the clock in use at that
// moment.
void AppMarqueeText::setClock(const Clock *clock)
{
    _clock = clock;
}

void AppMarqueeText::setTimerScheduler(TimerScheduler *timers)
{
    _timers = timers;
}

void AppMarqueeText::setFrameInterval(std::chrono::milliseconds interval)
{
    _frameTimer.setInterval(static_cast<int>(interval.count()));
}

const Clock &AppMarqueeText::clock() const
{
    return _clock ? *_clock : SystemClock::instance();
}

TimerScheduler &AppMarqueeText::timers() const
{
    return _timers ? *_timers : QtTimerScheduler::instance();
}

// An excess within the tolerance counts as fitting, and a width that is not finite has no limit to
// overflow.
bool AppMarqueeText::overflows(double textWidth, double availableWidth)
{
    return std::isfinite(availableWidth) && textWidth > availableWidth + overflowTolerance;
}

// The time to move by one text width and gap at the given speed, kept within limits. A distance of
// ten times speed gives 10000 ms; a minimum cycle of 12000 raises that to 12000. The upper limit
// is never below the lower one, which std::clamp requires.
std::chrono::milliseconds AppMarqueeText::loopDuration(double textWidth, std::chrono::milliseconds minimumCycle)
{
    const double ms = std::round((textWidth + gap) / speed * 1000.0);
    const double lower = static_cast<double>(minimumCycle.count());
    const double upper = std::max(lower, static_cast<double>(longestLoop.count()));
    return std::chrono::milliseconds(static_cast<qint64>(std::clamp(ms, lower, upper)));
}

bool AppMarqueeText::isWaiting() const
{
    return _startTimer && _startTimer->isActive();
}

// The part of the loop that is done, from 0 up to but not including 1. With a duration of 8000 ms,
// 10000 ms after the start gives 0.25. A clock reading before the start counts as 0.
double AppMarqueeText::motionValue() const
{
    if (!_running)
        return _stoppedValue;
    const double durationMicros = static_cast<double>(_duration.count()) * 1000.0;
    const double elapsed = static_cast<double>(clock().nowMicros() - _runStartMicros);
    const double value = std::fmod(std::max(0.0, elapsed) / durationMicros, 1.0);
    return value;
}

// A full loop moves the row by text width plus gap, exactly the distance between the two copies,
// so the jump from the end back to 0 is not visible.
double AppMarqueeText::rowOffset() const
{
    const double d = _textSize.width() + gap;
    const double shift = d * motionValue();
    return rowDirection() == Qt::RightToLeft ? shift : -shift;
}

Qt::LayoutDirection AppMarqueeText::rowDirection() const
{
    return KestroLabel::contentDirection(_text, layoutDirection());
}

// Evaluates first, so the hint fits the current text and font even before the widget is shown.
QSize AppMarqueeText::sizeHint() const
{
    const_cast<AppMarqueeText *>(this)->evaluate();
    return QSize(static_cast<int>(std::ceil(_textSize.width())), static_cast<int>(std::ceil(_textSize.height())));
}

// Zero width allows a layout to make the widget narrower than its text, which is when it scrolls.
QSize AppMarqueeText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void AppMarqueeText::measure(const MeasureKey &key)
{
    // Besides saving work, this ends a circle: updateGeometry() makes the layout ask for
    // sizeHint(), which measures again.
    if (_measureKey && *_measureKey == key)
        return;
    _measureKey = key;
    const QFontMetricsF metrics(key.font);
    _textSize = QSizeF(metrics.horizontalAdvance(key.text), std::max(metrics.height(), key.lineHeight));
    updateGeometry();
}

bool AppMarqueeText::isShownOnScreen() const
{
    return isVisible() && !visibleRegion().isEmpty();
}

bool AppMarqueeText::computeActive() const
{
    const KestroMotion &motion = KestroMotion::instance();
    if (!isVisible() || _outOfView || motion.animationsDisabled() || !motion.applicationResumed())
        return false;
    if (!TickerMode::isEnabled(this))
        return false;
    if (const QWidget *w = window(); w && w->isMinimized())
        return false;
    return isOnTopPage();
}

void AppMarqueeText::evaluate()
{
    const AppTextStyle style = resolvedStyle();
    MeasureKey key{_text, style.font(), style.lineHeightPixels(), layoutDirection()};
    measure(key);

    const bool active = computeActive();
    const bool overflowing = overflows(_textSize.width(), width());
    const ConfigKey config{key, width(), _startDelay, _minimumCycle};
    const bool configChanged = !_configKey || !(*_configKey == config);
    // Without this return, a repeated call with nothing new would restart the delay or break off a
    // running loop.
    if (!configChanged && active == _active && overflowing == _overflowing)
        return;
    _configKey = config;
    _active = active;
    _overflowing = overflowing;
    _startTimer.reset();
    stopMotion();
    // Has to follow stopMotion(), which stores the current position and would overwrite the 0.
    if (configChanged || !active)
        _stoppedValue = 0;
    if (active && overflowing) {
        _duration = loopDuration(_textSize.width(), _minimumCycle);
        // The callback may run when the widget is gone, so it holds a guarded pointer instead of
        // this.
        QPointer<AppMarqueeText> self(this);
        _startTimer = timers().start(_startDelay, [self] {
            if (!self)
                return;
            if (!self->isShownOnScreen()) {
                // Scrolled out of view while waiting: start again once it is painted.
                self->_outOfView = true;
                self->evaluate();
                return;
            }
            if (self->_active && self->_overflowing)
                self->startLoop();
        });
    }
    update();
}

void AppMarqueeText::startLoop()
{
    const double durationMicros = static_cast<double>(_duration.count()) * 1000.0;
    // Dates the start back by the part already done. From 0.25 of 8000 ms the start lies 2000 ms
    // in the past, so motionValue() goes on at 0.25.
    _runStartMicros = clock().nowMicros() - static_cast<qint64>(_stoppedValue * durationMicros);
    _running = true;
    _frameTimer.start();
    update();
}

void AppMarqueeText::stopMotion()
{
    // Read while _running is still true; afterwards motionValue() would return the old stored
    // value.
    if (_running)
        _stoppedValue = motionValue();
    _running = false;
    _frameTimer.stop();
}

void AppMarqueeText::onFrame()
{
    if (visibleRegion().isEmpty()) {
        // Out of view (scrolled away or covered by the clip): stop until painted again.
        _outOfView = true;
        evaluate();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    ++_frames;
    // repaint() paints at once, where update() would only queue it, so the time measured here
    // includes the painting.
    repaint();
    _animationNanos += spent.nsecsElapsed();
}

void AppMarqueeText::paintEvent(QPaintEvent *)
{
    // Being painted means the widget is in view again. evaluate() runs before the drawing below,
    // which relies on its text size and overflow flag.
    if (_outOfView) {
        _outOfView = false;
        evaluate();
    }
    const AppTextStyle style = resolvedStyle();
    QPainter painter(this);
    painter.setFont(style.font());
    painter.setPen(style.color);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    if (!_overflowing) {
        option.setAlignment(QStyle::visualAlignment(layoutDirection(), _align));
        painter.setClipRect(rect());
        painter.drawText(QRectF(rect()), _text, option);
        return;
    }
    const double tw = _textSize.width();
    const double th = _textSize.height();
    const double top = (height() - th) / 2;
    const double offset = rowOffset();
    const bool rowRtl = rowDirection() == Qt::RightToLeft;
    option.setTextDirection(rowDirection());
    option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    painter.setClipRect(rect());
    // The second copy follows one text width and gap behind. With a text of 200, a gap taken as
    // 40, a width of 100 and the loop half done, the copies stand at -120 and 120, and the second
    // is skipped. Right-to-left they stand at 20 and -220, and again the second is skipped.
    for (int copy = 0; copy < 2; ++copy) {
        const double along = copy * (tw + gap);
        const double x = rowRtl ? width() - tw - along + offset : along + offset;
        if (x + tw < 0 || x > width())
            continue;
        painter.drawText(QRectF(x, top, tw + 1, th), _text, option);
    }
}

void AppMarqueeText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the width is part of the configuration, so a change of height alone leaves the loop
    // running.
    evaluate();
}

// The window and navigator are looked up at each show too, because moving an ancestor to another
// parent sends this widget no ParentChange.
void AppMarqueeText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
    watchNavigator();
    evaluate();
}

void AppMarqueeText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    evaluate();
}

void AppMarqueeText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
    case QEvent::ParentChange:
        watchWindow();
        watchNavigator();
        evaluate();
        update();
        break;
    default:
        break;
    }
}

// Minimizing is reported to the window, not to its children, so an event filter listens there. The
// filter on the former window is removed first.
void AppMarqueeText::watchWindow()
{
    QWidget *w = window();
    if (w == _watchedWindow)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = w;
    if (w && w != this)
        w->installEventFilter(this);
}

bool AppMarqueeText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && event->type() == QEvent::WindowStateChange)
        evaluate();
    return QWidget::eventFilter(watched, event);
}

void AppMarqueeText::watchNavigator()
{
    Navigator *navigator = Navigator::of(this);
    if (navigator == _navigator)
        return;
    if (_navigator)
        disconnect(_navigator, nullptr, this, nullptr);
    _navigator = navigator;
    if (navigator)
        connect(navigator, &Navigator::topChanged, this, &AppMarqueeText::evaluate);
}

// Searches from the top route down for the page that holds this widget. With no navigator, or
// outside its pages, nothing can cover the text this way, so it counts as on top.
bool AppMarqueeText::isOnTopPage() const
{
    if (!_navigator)
        return true;
    for (int i = _navigator->depth() - 1; i >= 0; --i) {
        const Route *route = _navigator->routeAt(i);
        if (const QWidget *content = route->content(); content && (content == this || content->isAncestorOf(this)))
            return route->isCurrent();
    }
    return true;
}

} // namespace kestro
