#pragma once

#include "core/theme/app_theme.h"

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace kestro {

class Clock;
class Navigator;
class ScheduledTimer;
class TimerScheduler;

// One line of text that, when it is wider than its box, scrolls sideways in an endless loop instead
// of being cut: it waits startDelay, then moves at 18 logical pixels per second with a gap of 32
// between two copies, so the loop is seamless. It stands still (at the start) whenever animations
// are not wanted: the application is not in the foreground, the page it is on is covered, reduced
// motion is asked for, or it is hidden or scrolled out of view. A text that fits is drawn once with
// the alignment. Right-to-left text runs from the right and moves towards the right.
//
// The clock, the start timer and the frame interval are injectable. The text is measured only when
// its text, style, direction or scale changes.
class AppMarqueeText : public QWidget {
    Q_OBJECT
public:
    static constexpr double gap = 32;
    static constexpr double speed = 18; // logical pixels per second
    static constexpr double overflowTolerance = 1;
    static constexpr std::chrono::milliseconds shortestLoop{6000};
    static constexpr std::chrono::milliseconds longestLoop{120000};

    explicit AppMarqueeText(const QString &text = {}, QWidget *parent = nullptr);
    ~AppMarqueeText() override;

    void setText(const QString &text);
    QString text() const { return _text; }
    // Merged over nothing: the style to draw with (the theme's medium body style when none is given).
    void setTextStyle(std::optional<AppTextStyle> style);
    AppTextStyle resolvedStyle() const;
    void setTextAlign(Qt::Alignment align);
    void setStartDelay(std::chrono::milliseconds delay);
    void setMinimumCycle(std::chrono::milliseconds cycle);

    void setClock(const Clock *clock);
    void setTimerScheduler(TimerScheduler *timers);
    void setFrameInterval(std::chrono::milliseconds interval);

    // Whether a text of width textWidth overflows a box availableWidth wide.
    static bool overflows(double textWidth, double availableWidth);
    // One loop's duration for a text textWidth wide: (textWidth + 32) / 18 s, rounded to the
    // millisecond and kept within minimumCycle..120 s.
    static std::chrono::milliseconds loopDuration(double textWidth,
                                                  std::chrono::milliseconds minimumCycle = shortestLoop);

    QSizeF textSize() const { return _textSize; }
    bool isOverflowing() const { return _overflowing; }
    bool isActive() const { return _active; }
    // The start timer is running.
    bool isWaiting() const;
    bool isScrolling() const { return _running; }
    std::chrono::milliseconds currentLoopDuration() const { return _duration; }
    // Position in the loop, 0..1.
    double motionValue() const;
    // Horizontal shift of the two copies: −d × value left to right, +d × value right to left.
    double rowOffset() const;
    // The way the two copies of an overflowing text run: the direction of the text itself (its first
    // strong character), else the layout's. So a Latin name in a right-to-left window shows its
    // beginning at rest, not its end.
    Qt::LayoutDirection rowDirection() const;

    // Frames this marquee advanced, and the time its frames and paints took (for benchmarks).
    quint64 framesAnimated() const { return _frames; }
    qint64 animationNanos() const { return _animationNanos; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct MeasureKey {
        QString text;
        QFont font;
        double lineHeight = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const MeasureKey &) const = default;
    };
    struct ConfigKey {
        MeasureKey measure;
        int width = -1;
        std::chrono::milliseconds startDelay{0};
        std::chrono::milliseconds minimumCycle{0};
        bool operator==(const ConfigKey &) const = default;
    };

    void evaluate();
    void measure(const MeasureKey &key);
    bool computeActive() const;
    bool isShownOnScreen() const;
    void startLoop();
    void stopMotion();
    void onFrame();
    void watchWindow();
    void watchNavigator();
    // The page this text is on (when it is on one) is the navigator's top route.
    bool isOnTopPage() const;
    const Clock &clock() const;
    TimerScheduler &timers() const;

    QString _text;
    std::optional<AppTextStyle> _style;
    Qt::Alignment _align = Qt::AlignLeading | Qt::AlignVCenter;
    std::chrono::milliseconds _startDelay{3000};
    std::chrono::milliseconds _minimumCycle = shortestLoop;

    const Clock *_clock = nullptr;
    TimerScheduler *_timers = nullptr;
    QTimer _frameTimer;

    std::optional<MeasureKey> _measureKey;
    QSizeF _textSize;
    std::optional<ConfigKey> _configKey;
    bool _active = false;
    bool _overflowing = false;
    bool _outOfView = false;
    std::unique_ptr<ScheduledTimer> _startTimer;
    bool _running = false;
    double _stoppedValue = 0;
    qint64 _runStartMicros = 0;
    std::chrono::milliseconds _duration = shortestLoop;
    QPointer<QWidget> _watchedWindow;
    QPointer<Navigator> _navigator;
    quint64 _frames = 0;
    qint64 _animationNanos = 0;
};

} // namespace kestro
