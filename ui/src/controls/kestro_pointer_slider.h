#pragma once

#include <QPointF>
#include <QSlider>

namespace kestro {

// A slider painted by its subclass that the pointer sets directly: a left press moves the thumb to the
// value under the pointer and a drag follows it, each step as a slider move.
class KestroPointerSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // The value at `position`, in this widget's coordinates.
    virtual int valueAt(QPointF position) const = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void moveTo(QPointF position);
};

} // namespace kestro
