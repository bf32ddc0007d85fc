/*
 * Maps left-button presses and drags straight to slider values supplied by the subclass through
 * valueAt(). The slider's own down flag marks a running drag from press to release.
 */
#include "controls/kestro_pointer_slider.h"

#include <QMouseEvent>

namespace kestro {

void KestroPointerSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Set before the first move, because QAbstractSlider emits sliderMoved only while the slider
    // is down.
    setSliderDown(true);
    moveTo(event->position());
    event->accept();
}

void KestroPointerSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (isSliderDown())
        moveTo(event->position());
}

void KestroPointerSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setSliderDown(false);
}

void KestroPointerSlider::moveTo(QPointF position)
{
    // The position is clamped to the slider's range here; the action then commits it as the value,
    // even with tracking switched off.
    setSliderPosition(valueAt(position));
    triggerAction(QAbstractSlider::SliderMove);
}

} // namespace kestro
