/*
 * Turns a plain widget into a control by filtering its events, and reports activation, hover and
 * focus highlight as signals. Keys and clicks both end in activate(), while focus events and
 * modality changes both end in updateFocusHighlight(). The setters emit only on a real change, so
 * the paths may overlap without repeated signals. The enabled flag gates them all and must be
 * updated before applyEnabled() runs.
 */
#include "focus/focusable_action_detector.h"

#include "focus/input_modality.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kestro {

FocusableActionDetector::FocusableActionDetector(QWidget *widget, std::function<void()> onActivate)
    : QObject(widget), _onActivate(std::move(onActivate)), _enabledPolicy(Qt::StrongFocus)
{
    // Set directly, since setEnabled() returns early when the value is unchanged and would skip
    // the first applyEnabled() for an empty callback.
    _enabled = static_cast<bool>(_onActivate);
    // Without this attribute Qt sends the widget no HoverEnter or HoverLeave.
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
    connect(&InputModalityTracker::instance(), &InputModalityTracker::modalityChanged, this,
            &FocusableActionDetector::updateFocusHighlight);
    applyEnabled();
}

QWidget *FocusableActionDetector::widget() const
{
    return static_cast<QWidget *>(parent());
}

void FocusableActionDetector::setOnActivate(std::function<void()> onActivate)
{
    _onActivate = std::move(onActivate);
    // Replaces any earlier setEnabled() choice: an empty callback disables, a set one enables.
    setEnabled(static_cast<bool>(_onActivate));
}

void FocusableActionDetector::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    applyEnabled();
}

void FocusableActionDetector::applyEnabled()
{
    QWidget *w = widget();
    w->setFocusPolicy(_enabled ? _enabledPolicy : Qt::NoFocus);
    if (_enabled) {
        w->setCursor(Qt::PointingHandCursor);
    } else {
        w->setCursor(Qt::ArrowCursor);
        // Clearing the focus sends a FocusOut back through eventFilter, which already finds
        // _enabled false and drops the highlight. The update at the end then changes nothing, but
        // is still needed when no focus event occurs.
        if (w->hasFocus())
            w->clearFocus();
        setHovered(false);
    }
    updateFocusHighlight();
}

void FocusableActionDetector::activate()
{
    if (!_enabled)
        return;
    // The callback may delete the widget (and this object with it): nothing of this is used afterwards.
    QPointer<FocusableActionDetector> alive(this);
    emit activated();
    if (alive && _onActivate) {
        // Runs a copy, because the callback may call setOnActivate() and replace the stored
        // function while it is executing.
        const std::function<void()> callback = _onActivate;
        callback();
    }
}

bool FocusableActionDetector::isActivationKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift and the keypad flag pass; the keypad's Enter carries the latter.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space;
}

void FocusableActionDetector::updateFocusHighlight()
{
    const bool shown = _enabled && widget()->hasFocus() && InputModalityTracker::instance().showsFocusHighlight();
    if (shown == _focusHighlight)
        return;
    _focusHighlight = shown;
    emit focusHighlightChanged(shown);
}

void FocusableActionDetector::setHovered(bool hovered)
{
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    emit hoverChanged(hovered);
}

bool FocusableActionDetector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != widget())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        updateFocusHighlight();
        break;
    case QEvent::HoverEnter:
        // Entering while disabled records no hover, and enabling later under a resting pointer
        // does not add it until the next enter.
        setHovered(_enabled);
        break;
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only keys aimed at this widget: a focused child that leaves Enter unhandled does not activate it.
        if (!_enabled || !widget()->hasFocus() || !isActivationKey(key->key(), key->modifiers()))
            break;
        key->accept();
        // Repeats from a held key are consumed without activating, so they do not climb to a
        // parent either.
        if (!key->isAutoRepeat())
            activate();
        return true;
    }
    // The release is consumed to match its press, so that no parent sees half a key stroke.
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (_enabled && widget()->hasFocus() && isActivationKey(key->key(), key->modifiers())) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is only remembered and still reaches the widget. Any other button overwrites
        // the flag and so cancels a click under way.
        _pressedInside = _enabled && _activatesOnClick && mouse->button() == Qt::LeftButton;
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Releasing outside the widget is no click, so the user can drag off to cancel.
        const bool click = _pressedInside && mouse->button() == Qt::LeftButton &&
                           widget()->rect().contains(mouse->position().toPoint());
        // Reset before activate(), which may delete this object; the return after it likewise
        // avoids the base class call below.
        _pressedInside = false;
        if (click) {
            activate();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
