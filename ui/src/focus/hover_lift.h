#pragma once

#include "motion/kestro_transition.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QVBoxLayout;

namespace kestro {

class Clock;
class FocusableActionDetector;

// The focus and hover highlight around every tappable card, row and tile.
//
// With a tap action the lift takes focus (Tab, click, arrow keys), Enter, Return, Select and Space run the
// action once per press, a click runs it too, and the pointer shows the pointing hand; without one it is
// neither focusable nor clickable and draws nothing. While hovered or showing the keyboard focus highlight
// (keyboard mode only) it draws a soft fill behind its child and a 2-pixel outline: the focus colour when
// focused, the hover colour when only hovered, or with the accent ring the accent colour and a glow. With
// `outlineOverChild` the outline is drawn over the child, which is clipped to the rounded box. Every
// change of fill, outline and glow fades over 180 ms.
//
// When the focus highlight appears inside a scroll area the lift is scrolled into view (180 ms, ease-out
// cubic), but only when it lies past the viewport's trailing edge.
//
// Arrow keys pressed while the lift is focused move the focus to the nearest focusable view nested in it
// in the key's direction; from such a view, a key pointing back at the lift returns the focus to it. When
// neither applies, the key goes on to the enclosing traversal group (FocusTraversalGroup).
//
// A home tile surface (HomeTileSurface) as child draws its own highlight: the lift adds no fill, no
// outline and no clip.
class HoverLift : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transitionDuration{180};
    static constexpr std::chrono::milliseconds scrollDuration{180};
    static constexpr QRgb accentRingColor = 0xFF6D4AFF;
    static constexpr QRgb glowColor = 0xFFB9A7FF;
    static constexpr double glowSpread = 1.5;
    static constexpr double borderWidth = 2;

    explicit HoverLift(QWidget *child, std::function<void()> onTap = {}, double radius = 12,
                       QWidget *parent = nullptr);
    ~HoverLift() override;

    QWidget *child() const { return _child; }
    void setOnTap(std::function<void()> onTap);
    bool isInteractive() const { return static_cast<bool>(_onTap); }
    void setRadius(double radius);
    double radius() const { return _radius; }
    void setOutlineOverChild(bool on);
    bool outlineOverChild() const { return _outlineOverChild; }
    void setAccentRing(bool on);
    bool accentRing() const { return _accentRing; }

    // The focus highlight is shown / the pointer is over the lift.
    bool isFocused() const { return _focused; }
    bool isHovered() const { return _hovered; }
    // Interactive and focused or hovered.
    bool isActive() const;
    bool hasTileChild() const;

    // The look the lift is moving to, and the one it shows now.
    QColor targetOutline() const;
    QColor targetFill() const;
    QColor targetGlow() const;
    QColor currentOutline() const;
    QColor currentFill() const;
    QColor currentGlow() const;
    bool isTransitioning() const;
    // Whether the child is clipped to the rounded box (outline over a child that is not a tile).
    bool clipsChild() const;

    void setClock(const Clock *clock);
    void setFrameInterval(std::chrono::milliseconds interval);
    // The time read by the lift's transitions (the injected clock, else the system's).
    Instant now() const;
    std::chrono::milliseconds frameInterval() const { return _frameInterval; }

    // Runs the tap action as a click would.
    void activate();
    // Announced to assistive tools as selected (a category row that is the current one).
    void setAnnouncedSelected(bool selected) { _announcedSelected = selected; }
    bool announcedSelected() const { return _announcedSelected; }

protected:
    // For subclasses whose child needs the subclass itself: the lift made without one takes it here.
    void adoptChild(QWidget *child);

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Overlay;

    void handleFocusHighlight(bool value);
    void setHovered(bool value);
    // The arrow-key rule: true when the focus moved.
    bool navigateNested(QKeyEvent *event);
    void applyLook();
    void applyMargins();
    void updateClip();
    QRectF boxRect() const;

    QWidget *_child;
    Overlay *_overlay;
    QVBoxLayout *_layout;
    FocusableActionDetector *_detector;
    std::function<void()> _onTap;
    double _radius;
    bool _outlineOverChild = false;
    bool _accentRing = false;
    bool _focused = false;
    bool _hovered = false;
    bool _announcedSelected = false;
    const Clock *_clock = nullptr;
    KestroColorTransition _outline;
    KestroColorTransition _fill;
    KestroColorTransition _glow;
    QTimer _frames;
    std::chrono::milliseconds _frameInterval{16};
};

} // namespace kestro
