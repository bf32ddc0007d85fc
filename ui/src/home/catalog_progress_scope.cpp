#include "home/catalog_progress_scope.h"

#include "core/async/user_hold_limit.h"

#include "kit/kit_text.h"
#include "ports/timer_scheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPromise>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// What screen readers hear for a section that is being prepared.
QString loadingWord(const QWidget *context)
{
    return kitText(context, QStringLiteral("Loading"), QStringLiteral("Chargement"), QStringLiteral("Cargando"),
                   QStringLiteral("جار التحميل"));
}

} // namespace

// When the gate closes and opens, and where the focus goes (QT_LOGGING_RULES="kestro.gate.info=true").
Q_LOGGING_CATEGORY(gateLog, "kestro.gate", QtWarningMsg)

namespace {

// The standard ease-out: a cubic from (0, 0) through (0.58, 1) to (1, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

bool isKeyEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

// Takes every pointer event over the gate while it blocks.
class PointerAbsorber final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ToolTip:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

// ---- gate

PreparationInteractionGate::PreparationInteractionGate(QWidget *child, QWidget *parent)
    : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("Preparation page"));
    setFocusPolicy(Qt::NoFocus);
    if (_child)
        _child->setParent(this);
    // Reached only by setFocus: never a Tab stop, and keys are swallowed while it holds the focus.
    _parked = new QWidget(this);
    _parked->setObjectName(QStringLiteral("Preparing content"));
    _parked->setFocusPolicy(Qt::ClickFocus);
    _parked->setFixedSize(0, 0);
    _absorber = new PointerAbsorber(this);
    _absorber->setObjectName(QStringLiteral("preparation-pointer-absorber"));
    _absorber->setAttribute(Qt::WA_NoMousePropagation);
    _absorber->hide();
    qApp->installEventFilter(this);
}

PreparationInteractionGate::~PreparationInteractionGate()
{
    qApp->removeEventFilter(this);
}

void PreparationInteractionGate::setBlocking(bool blocking)
{
    if (_blocking == blocking)
        return;
    _blocking = blocking;
    _absorber->setVisible(blocking);
    if (blocking) {
        _absorber->setGeometry(rect());
        _absorber->raise();
    }
    scheduleFocusSync();
}

void PreparationInteractionGate::scheduleFocusSync()
{
    TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
    QPointer<PreparationInteractionGate> self(this);
    _focusSync = timers.start(std::chrono::milliseconds(0), [self] {
        if (self)
            self->syncFocus();
    });
}

bool PreparationInteractionGate::canHoldFocus(const QWidget *widget) const
{
    return widget && widget != _parked && widget != this && isAncestorOf(widget) && widget->isVisible()
           && widget->isEnabled();
}

void PreparationInteractionGate::syncFocus()
{
    // The window's own focus view, not the application's: until the window is active (at start on a
    // display without a window manager, or while another program has the keyboard) the application has
    // none, but the window keeps the view that gets the keys once it is.
    QWidget *focused = window()->focusWidget();
    if (_blocking) {
        // Remember where the keyboard was (a field being typed into, a focused tile) to hand it back.
        if (canHoldFocus(focused))
            _focusBefore = focused;
        _parked->setFocus(Qt::OtherFocusReason);
        qCInfo(gateLog, "interaction gate: blocking");
        return;
    }
    const bool parked = focused == _parked;
    if (parked)
        _parked->clearFocus();
    QWidget *before = _focusBefore.data();
    _focusBefore.clear();
    QWidget *next = nullptr;
    if (focused && focused != this && focused != window() && !isAncestorOf(focused)) {
        // The keyboard is elsewhere in the window (the loading cover over the content): it stays there,
        // and the view to hand back is kept for when it returns (handFocusBack).
        _focusBefore = before;
        qCInfo(gateLog, "interaction gate: open, focus elsewhere");
        return;
    }
    if (!parked && canHoldFocus(focused)) {
        // A view below asked for the focus while the gate was closed (the PIN page shown at the end of
        // a download focuses its field): it keeps it.
        next = focused;
    } else if (canHoldFocus(before)) {
        next = before;
    } else {
        // Nobody asked: the first view below that takes keyboard focus gets it, a field rather than
        // the scroll area around it.
        const auto takesFocus = [this](const QWidget *w) { return canHoldFocus(w) && (w->focusPolicy() & Qt::TabFocus); };
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (!takesFocus(w))
                continue;
            const QList<QWidget *> inside = w->findChildren<QWidget *>();
            if (std::none_of(inside.cbegin(), inside.cend(), takesFocus)) {
                next = w;
                break;
            }
        }
    }
    if (next)
        next->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    qCInfo(gateLog, "interaction gate: open, focus on %s",
           qPrintable(next ? next->objectName() : objectName()));
}

void PreparationInteractionGate::handFocusBack(QWidget *view)
{
    if (view == _parked) {
        // Parked when it was taken: parked again, or, the gate having opened meanwhile, handed on as
        // the gate does when it opens.
        if (_blocking)
            _parked->setFocus(Qt::OtherFocusReason);
        else
            syncFocus();
        return;
    }
    if (!canHoldFocus(view))
        return;
    if (_blocking) {
        _focusBefore = view;
        _parked->setFocus(Qt::OtherFocusReason);
    } else {
        view->setFocus(Qt::OtherFocusReason);
    }
}

bool PreparationInteractionGate::eventFilter(QObject *watched, QEvent *event)
{
    if (!_blocking || !isKeyEvent(event->type()) || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    // Only this window's keys: another window of the process (the floating player) keeps its own.
    const auto *target = static_cast<QWidget *>(watched);
    if (target->window() != window())
        return QWidget::eventFilter(watched, event);
    // An accepted override keeps shortcuts from firing; the key event itself then stops here.
    event->accept();
    return true;
}

void PreparationInteractionGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
    _absorber->setGeometry(rect());
}

// ---- scope

CatalogProgressScope::CatalogProgressScope(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("catalog-progress-scope"));
    if (_child)
        _child->setParent(this);
    updateHosting();
}

CatalogProgressScope::~CatalogProgressScope()
{
    // Nobody waits on a host that is gone.
    completeIdle();
}

void CatalogProgressScope::setClock(const Clock *clock)
{
    _clock = clock;
}

void CatalogProgressScope::setTimerScheduler(TimerScheduler *timers)
{
    _timers = timers;
    if (_gate)
        _gate->setTimerScheduler(timers);
}

Instant CatalogProgressScope::now() const
{
    return (_clock ? *_clock : SystemClock::instance()).nowMicros();
}

TimerScheduler &CatalogProgressScope::timers() const
{
    return _timers ? *_timers : QtTimerScheduler::instance();
}

CatalogProgressScope *CatalogProgressScope::hostOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<CatalogProgressScope *>(const_cast<QWidget *>(w)); scope && scope->isHost())
            return scope;
    return nullptr;
}

QFuture<void> CatalogProgressScope::whenIdle(const QWidget *context)
{
    if (CatalogProgressScope *host = hostOf(context))
        return host->idle();
    return QtFuture::makeReadyFuture();
}

bool CatalogProgressScope::lockedOf(const QWidget *context)
{
    const CatalogProgressScope *host = hostOf(context);
    return host && !host->_progress.isEmpty();
}

std::optional<double> CatalogProgressScope::progressOf(const QWidget *context, int sectionIndex)
{
    const CatalogProgressScope *host = hostOf(context);
    if (!host)
        return std::nullopt;
    const auto it = host->_progress.constFind(sectionIndex);
    if (it == host->_progress.cend())
        return std::nullopt;
    return *it;
}

QFuture<void> CatalogProgressScope::idle() const
{
    if (_idle)
        return _idle->future();
    return QtFuture::makeReadyFuture();
}

bool CatalogProgressScope::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        updateHosting();
    return QWidget::event(event);
}

void CatalogProgressScope::updateHosting()
{
    const bool nested = parentWidget() && hostOf(parentWidget());
    if (nested == !isHost())
        return;
    if (nested) {
        // Another scope above hosts the progress: this one only holds its child.
        if (_child)
            _child->setParent(this);
        delete _gate;
        _gate = nullptr;
        if (_child) {
            _child->setGeometry(rect());
            _child->show();
        }
        _active.clear();
        _progress.clear();
        _frame.reset();
        _postFrame.clear();
        _hold.reset();
        _holdOver = false;
        completeIdle();
        return;
    }
    _gate = new PreparationInteractionGate(_child, this);
    _gate->setTimerScheduler(_timers);
    _gate->setGeometry(rect());
    if (_child)
        _child->show();
    _gate->show();
    sync({});
}

void CatalogProgressScope::setLockedSections(const QSet<int> &sections)
{
    if (sections == _locked)
        return;
    const QSet<int> previous = _locked;
    _locked = sections;
    if (isHost())
        sync(previous);
}

void CatalogProgressScope::sync(const QSet<int> &previous)
{
    for (int i = 0; i < sectionCount; ++i) {
        const bool now = _locked.contains(i);
        const bool before = previous.contains(i);
        if (now && !before)
            start(i);
        else if (before && !now)
            finish(i);
    }
    // Nothing downloads any more: only the short finish is left, which the hold does not cut.
    if (_locked.isEmpty())
        _hold.reset();
    publish();
}

void CatalogProgressScope::start(int index)
{
    if (!_idle || _idle->future().isFinished()) {
        _idle = std::make_shared<QPromise<void>>();
        _idle->start();
    }
    if (!_active.contains(index))
        _active.append(index);
    Controller &c = _controllers[static_cast<std::size_t>(index)];
    ++c.generation;
    c.finishing = false;
    c.motion = KestroValueMotion(0.0, riseTarget, now(), riseDuration, easeOut());
    c.running = true;
    scheduleFrame();
    holdFrom(now());
}

void CatalogProgressScope::holdFrom(Instant start)
{
    _holdOver = false;
    _holdUntil = start + std::chrono::duration_cast<std::chrono::microseconds>(kUserHoldLimit).count();
    QPointer<CatalogProgressScope> self(this);
    _hold = timers().start(kUserHoldLimit, [self] {
        if (self)
            self->checkHold();
    });
}

void CatalogProgressScope::checkHold()
{
    // The clock decides: a timer that ran early waits for the rest of the time again.
    const Instant left = _holdUntil - now();
    if (left > 0) {
        QPointer<CatalogProgressScope> self(this);
        const auto rest = std::max(std::chrono::milliseconds(1), std::chrono::milliseconds((left + 999) / 1000));
        _hold = timers().start(rest, [self] {
            if (self)
                self->checkHold();
        });
        return;
    }
    _hold.reset();
    _holdOver = true;
    if (_gate && _gate->isBlocking())
        _gate->setBlocking(false);
}

void CatalogProgressScope::finish(int index)
{
    Controller &c = _controllers[static_cast<std::size_t>(index)];
    if (!_active.contains(index))
        return;
    const double from = c.motion.value(now());
    ++c.generation;
    c.finishing = true;
    c.motion = KestroValueMotion(from, 1.0, now(), finishDuration, easeOut());
    c.running = true;
    scheduleFrame();
}

void CatalogProgressScope::afterFinish(int index, int generation)
{
    Controller &c = _controllers[static_cast<std::size_t>(index)];
    // Cancelled by a new start of the section, or locked again meanwhile: it stays active.
    if (c.generation != generation || _locked.contains(index))
        return;
    // The gate opens on a frame boundary: the section goes one frame after its finish.
    QPointer<CatalogProgressScope> self(this);
    _postFrame.push_back(timers().start(std::chrono::milliseconds(0), [self, index, generation] {
        if (!self)
            return;
        Controller &c = self->_controllers[static_cast<std::size_t>(index)];
        if (c.generation != generation || self->_locked.contains(index))
            return;
        c.finishing = false;
        self->_active.removeAll(index);
        self->publish();
        if (self->_active.isEmpty())
            self->completeIdle();
    }));
}

void CatalogProgressScope::scheduleFrame()
{
    if (_frame && _frame->isActive())
        return;
    QPointer<CatalogProgressScope> self(this);
    _frame = timers().start(frameInterval, [self] {
        if (self)
            self->tick();
    });
}

void CatalogProgressScope::tick()
{
    const Instant t = now();
    bool anyRunning = false;
    for (int i = 0; i < sectionCount; ++i) {
        Controller &c = _controllers[static_cast<std::size_t>(i)];
        if (!c.running)
            continue;
        if (c.motion.isFinished(t)) {
            c.running = false;
            if (c.finishing)
                afterFinish(i, c.generation);
        } else {
            anyRunning = true;
        }
    }
    publish();
    if (anyRunning)
        scheduleFrame();
}

void CatalogProgressScope::publish()
{
    QMap<int, double> next;
    const Instant t = now();
    for (int i : std::as_const(_active))
        next.insert(i, _controllers[static_cast<std::size_t>(i)].motion.value(t));
    if (next == _progress)
        return;
    _progress = std::move(next);
    if (_progress.isEmpty()) {
        _hold.reset();
        _holdOver = false;
    }
    const bool blocking = !_progress.isEmpty() && !_holdOver;
    if (_gate && _gate->isBlocking() != blocking)
        _gate->setBlocking(blocking);
    emit progressChanged();
}

void CatalogProgressScope::completeIdle()
{
    if (_idle && !_idle->future().isFinished())
        _idle->finish();
}

void CatalogProgressScope::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_gate)
        _gate->setGeometry(rect());
    else if (_child)
        _child->setGeometry(rect());
}

// ---- tile progress

CatalogTileProgress::CatalogTileProgress(int sectionIndex, QWidget *content, Apply apply, QWidget *parent)
    : QWidget(parent), _section(sectionIndex), _content(content), _apply(std::move(apply))
{
    if (_content)
        _content->setParent(this);
    connectHost();
    refresh();
}

bool CatalogTileProgress::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        connectHost();
        refresh();
    }
    return QWidget::event(event);
}

void CatalogTileProgress::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_content)
        _content->setGeometry(rect());
}

void CatalogTileProgress::connectHost()
{
    CatalogProgressScope *host = CatalogProgressScope::hostOf(this);
    if (host == _host)
        return;
    disconnect(_connection);
    _host = host;
    if (_host)
        _connection = connect(_host, &CatalogProgressScope::progressChanged, this, &CatalogTileProgress::refresh);
}

void CatalogTileProgress::refresh()
{
    const std::optional<double> value = _host ? CatalogProgressScope::progressOf(_host, _section) : std::nullopt;
    if (value == _value && (value.has_value() == !objectName().isEmpty()))
        return;
    const bool presenceChanged = value.has_value() != _value.has_value();
    _value = value;
    if (presenceChanged || objectName().isEmpty() != !value.has_value()) {
        setObjectName(value ? QStringLiteral("catalog-progress-%1").arg(_section) : QString());
        setAccessibleName(value ? loadingWord(this) : QString());
    }
    if (_apply)
        _apply(_value);
}

// ---- indicator

CatalogProgressIndicator::CatalogProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-progress-indicator"));
    setFixedSize(44, 36);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CatalogProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setAccessibleName(loadingWord(this));
    if (!_timer)
        _timer = startTimer(16);
}

void CatalogProgressIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_timer)
        killTimer(_timer);
    _timer = 0;
}

void CatalogProgressIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == _timer)
        update();
}

void CatalogProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = 2.5;
    const QRectF ring(QPointF((width() - 26) / 2.0 + stroke / 2, (height() - 26) / 2.0 + stroke / 2),
                      QSizeF(26 - stroke, 26 - stroke));
    QColor track(Qt::white);
    track.setAlphaF(0.24);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);
    // One turn every 1.4 s, with an arc that grows and shrinks as it turns.
    const double ms = static_cast<double>((_clock ? *_clock : SystemClock::instance()).nowMillis() % 1400);
    const double phase = ms / 1400.0;
    const int start = static_cast<int>(-phase * 360.0 * 16.0);
    const int span = static_cast<int>((40.0 + 220.0 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI))) * 16.0);
    painter.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, start + 90 * 16, -span);
}

} // namespace kestro
