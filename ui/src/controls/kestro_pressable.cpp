/*
 * Joins a focus and hover detector, a press action and the mouse state into one base for
 * button-like widgets. The detector calls press() on activation and reports hover and focus
 * changes, which go through onStateChange() to the subclass hook and a repaint. Painting code
 * reads the combined result from state(). The control counts as enabled only if the widget is
 * enabled and an action is set.
 */
#include "controls/kestro_pressable.h"

#include "focus/focusable_action_detector.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

namespace kestro {

KestroPressable::KestroPressable(QWidget *parent) : QWidget(parent)
{
    _detector = new FocusableActionDetector(this, [this] { press(); });
    connect(_detector, &FocusableActionDetector::focusHighlightChanged, this, &KestroPressable::onStateChange);
    connect(_detector, &FocusableActionDetector::hoverChanged, this, &KestroPressable::onStateChange);
    // No action is set yet, so the detector starts disabled. The stateChanged() call made here
    // reaches the base version, not a subclass override.
    applyEnabled();
}

KestroPressable::~KestroPressable()
{
    // QWidget's destructor takes the focus away, which the detector reports: by then this object is
    // no longer a KestroPressable.
    disconnect(_detector, nullptr, this, nullptr);
}

void KestroPressable::setOnPressed(std::function<void()> onPressed)
{
    _onPressed = std::move(onPressed);
    applyEnabled();
}

void KestroPressable::applyEnabled()
{
    _detector->setEnabled(isEnabled() && static_cast<bool>(_onPressed));
    onStateChange();
}

void KestroPressable::onStateChange()
{
    stateChanged();
    update();
}

void KestroPressable::press()
{
    if (!isEnabled() || !_onPressed)
        return;
    // The action may delete this widget: nothing of it is touched afterwards.
    _mouseDown = false;
    QPointer<KestroPressable> alive(this);
    // The action may replace itself through setOnPressed(), so a copy is run. The guard covers a
    // slot of pressed() that deletes the widget before the action's turn.
    const std::function<void()> action = _onPressed;
    emit pressed();
    if (alive)
        action();
}

KestroControlState KestroPressable::state() const
{
    KestroControlState s;
    // Same rule as in applyEnabled(); a disabled control reports no hover, focus or press,
    // whatever the detector says.
    s.disabled = !isEnabled() || !_onPressed;
    if (!s.disabled) {
        s.hovered = _detector->isHovered();
        s.focused = _detector->showsFocusHighlight();
        s.pressed = _mouseDown;
    }
    return s;
}

void KestroPressable::mousePressEvent(QMouseEvent *event)
{
    _mouseDown = event->button() == Qt::LeftButton && !state().disabled;
    onStateChange();
    QWidget::mousePressEvent(event);
}

void KestroPressable::mouseReleaseEvent(QMouseEvent *event)
{
    _mouseDown = false;
    onStateChange();
    QWidget::mouseReleaseEvent(event);
}

void KestroPressable::changeEvent(QEvent *event)
{
    // Also arrives when an ancestor is enabled or disabled, so the detector follows that too.
    if (event->type() == QEvent::EnabledChange)
        applyEnabled();
    QWidget::changeEvent(event);
}

void KestroPressable::setLabelForTools(const QString &label)
{
    setToolTip(label);
    setAccessibleName(label);
}

} // namespace kestro
