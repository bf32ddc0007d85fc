#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

#include "motion/kestro_transition.h"

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

namespace kestro {

class Clock;

enum class ScrollIntoViewPolicy {
    // Moves only when the view lies past the viewport's trailing edge (below, or after the end of the
    // line), and then aligns it to that edge; a view before the leading edge stays where it is.
    KeepVisibleAtEnd,
    // Moves the least that shows the view: past the trailing edge it is aligned there, before the
    // leading edge it is aligned to the leading edge.
    Minimal,
};

struct ScrollIntoViewOptions {
    std::chrono::milliseconds duration{180};
    QEasingCurve curve{QEasingCurve::OutCubic};
    ScrollIntoViewPolicy policy = ScrollIntoViewPolicy::KeepVisibleAtEnd;
    // The clock the motion is read from (the system clock when none) and the frame interval.
    const Clock *clock = nullptr;
    std::chrono::milliseconds frameInterval{16};
};

// Scrolls every scroll area that holds `view` so that the view shows, animated. Returns true when one
// of them moves.
bool scrollIntoView(QWidget *view, const ScrollIntoViewOptions &options = {});

// The animated scroll of one scroll area (owned by it, one per area): a new move replaces the running
// one on the same axis. The frames come from a timer; each reads the clock, so a test that moves its
// clock sees the position of that moment at the next frame.
class KestroScrollAnimator : public QObject {
    Q_OBJECT
public:
    static KestroScrollAnimator *of(QAbstractScrollArea *area);

    void animateTo(Qt::Orientation orientation, int value, const ScrollIntoViewOptions &options);
    bool isAnimating() const { return _vertical.has_value() || _horizontal.has_value(); }
    // Runs one frame now (the timer does this on its own).
    void advance();

private:
    explicit KestroScrollAnimator(QAbstractScrollArea *area);
    QScrollBar *bar(Qt::Orientation orientation) const;

    QPointer<QAbstractScrollArea> _area;
    std::optional<KestroValueMotion> _vertical;
    std::optional<KestroValueMotion> _horizontal;
    const Clock *_clock = nullptr;
    QTimer _frames;
};

} // namespace kestro
