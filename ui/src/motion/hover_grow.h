#pragma once

#include "motion/kestro_transition.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QWidget;

namespace kestro {

class Clock;

// Grows one button a little while the pointer is over it and lays a soft shadow in a given colour
// under it, both easing in and out (ease-out cubic). The effect draws the button's parent, the row it
// sits in, so that the shadow may spill over the button's own box without changing the layout; the
// pointer shows the pointing hand over the button.
class KestroHoverGrow : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{180};
    static constexpr double hoveredScale = 1.04;
    static constexpr double shadowOpacity = 0.2;
    static constexpr double shadowOffsetY = 8;
    static constexpr double shadowBlur = 18;
    static constexpr double shadowRadius = 18;

    // Installs itself on target's parent, which owns it from then on.
    KestroHoverGrow(QWidget *target, QColor shadowColor);
    ~KestroHoverGrow() override;

    QWidget *target() const { return _target; }
    bool isHovered() const { return _hovered; }
    void setHovered(bool hovered);

    // 0 at rest, 1 fully hovered, eased.
    double progress() const;
    double scale() const { return 1 + (hoveredScale - 1) * progress(); }
    // The shadow's colour as painted now (transparent at rest).
    QColor currentShadow() const;
    bool isAnimating() const;

    void setClock(const Clock *clock) { _clock = clock; }
    void setFrameInterval(std::chrono::milliseconds interval);

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Instant now() const;
    const QImage &shadowImage(const QSize &box);

    QPointer<QWidget> _target;
    QColor _shadowColor;
    bool _hovered = false;
    KestroValueMotion _motion;
    const Clock *_clock = nullptr;
    QTimer _frames;
    QImage _shadow;
    QSize _shadowBox;
};

} // namespace kestro
