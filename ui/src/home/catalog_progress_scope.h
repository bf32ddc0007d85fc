#pragma once

#include "motion/kestro_transition.h"
#include "ports/clock.h"

#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template <typename T>
class QPromise;

namespace kestro {

class ScheduledTimer;
class TimerScheduler;

// Makes everything below it inert while `blocking`: every key event of its window is swallowed (no
// shortcut, traversal or key handler below sees one), pointer input is absorbed, and the keyboard
// focus is parked on a node ("Preparing content") that traversal cannot leave. When blocking ends, the
// focus goes back to the view that had it, or to a view below that asked for it meanwhile (a page
// shown while the gate was closed), else to the first view below that takes keyboard focus; only
// without any it stays on the gate itself ("Preparation page"). Focus moves happen after the current
// frame (a zero-delay timer of the given scheduler).
class PreparationInteractionGate : public QWidget {
    Q_OBJECT
public:
    explicit PreparationInteractionGate(QWidget *child, QWidget *parent = nullptr);
    ~PreparationInteractionGate() override;

    QWidget *child() const { return _child; }
    bool isBlocking() const { return _blocking; }
    void setBlocking(bool blocking);
    // The node that holds the focus while blocking.
    QWidget *parkedFocus() const { return _parked; }
    // The pointer absorber above the child (visible while blocking).
    QWidget *absorber() const { return _absorber; }
    void setTimerScheduler(TimerScheduler *timers) { _timers = timers; }
    // A view outside the gate that had taken the keyboard (the loading cover over the content) has
    // gone: the view below it was taken from gets it back, or, while blocking, is remembered for when
    // the gate opens and the focus is parked.
    void handFocusBack(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncFocus();
    void scheduleFocusSync();
    // A view below that may be given the keyboard (the parked node and the gate itself are not).
    bool canHoldFocus(const QWidget *widget) const;

    QWidget *_child;
    QWidget *_parked;
    // The focused view when the gate closed, given the focus back when it opens.
    QPointer<QWidget> _focusBefore;
    QWidget *_absorber;
    bool _blocking = false;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _focusSync;
};

// Turns the set of catalogue sections that are downloading (0 live TV, 1 movies, 2 series) into one
// progress value per section and keeps the window inert while any section has one, for at most
// kUserHoldLimit after the latest section started: a slow download then goes on with its progress
// shown while the window takes input again. A locked section's
// value rises from 0 towards 0.5 over 1800 ms (ease-out) for as long as it stays locked, then runs to
// 1.0 in 260 ms and is dropped one frame later; the idle future completes when the last section has
// been dropped.
//
// Only the outermost scope of a window hosts the progress (and its gate); a scope placed below
// another one just holds its child. The values are read through the static helpers from any widget
// below the host.
class CatalogProgressScope : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds riseDuration{1800};
    static constexpr std::chrono::milliseconds finishDuration{260};
    static constexpr double riseTarget = 0.5;
    static constexpr std::chrono::milliseconds frameInterval{16};
    static constexpr int sectionCount = 3;

    explicit CatalogProgressScope(QWidget *child, QWidget *parent = nullptr);
    ~CatalogProgressScope() override;

    QWidget *child() const { return _child; }
    QSet<int> lockedSections() const { return _locked; }
    void setLockedSections(const QSet<int> &sections);

    // Tests and the application root give their clock and timers (the system's by default).
    void setClock(const Clock *clock);
    void setTimerScheduler(TimerScheduler *timers);

    // Whether this scope hosts the progress (no hosting scope above it).
    bool isHost() const { return _gate != nullptr; }
    PreparationInteractionGate *gate() const { return _gate; }
    // The sections with a value, and their values.
    QMap<int, double> progress() const { return _progress; }
    QFuture<void> idle() const;

    // The hosting scope above widget (itself included), or null.
    static CatalogProgressScope *hostOf(const QWidget *widget);
    // The host's idle future; an already completed one without a host.
    static QFuture<void> whenIdle(const QWidget *context);
    // True while the host shows any progress (also during a section's finish); false without a host.
    static bool lockedOf(const QWidget *context);
    // The section's value, none when it has none or without a host.
    static std::optional<double> progressOf(const QWidget *context, int sectionIndex);

signals:
    // The progress map changed (on every animation frame while a section animates).
    void progressChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Controller {
        KestroValueMotion motion;
        bool running = false;
        bool finishing = false;
        // Bumped on every start and stop: a finish that sees another value was cancelled.
        int generation = 0;
    };

    void updateHosting();
    void sync(const QSet<int> &previous);
    void start(int index);
    void finish(int index);
    void afterFinish(int index, int generation);
    void tick();
    void scheduleFrame();
    void publish();
    void completeIdle();
    void holdFrom(Instant start);
    void checkHold();
    Instant now() const;
    TimerScheduler &timers() const;

    QWidget *_child;
    PreparationInteractionGate *_gate = nullptr;
    QSet<int> _locked;
    std::array<Controller, sectionCount> _controllers{};
    QList<int> _active;
    QMap<int, double> _progress;
    std::shared_ptr<QPromise<void>> _idle;
    const Clock *_clock = nullptr;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _frame;
    std::vector<std::unique_ptr<ScheduledTimer>> _postFrame;
    // How long the gate may still block: until _holdUntil, after which _holdOver opens it.
    std::unique_ptr<ScheduledTimer> _hold;
    Instant _holdUntil = 0;
    bool _holdOver = false;
};

// A catalogue tile's view of its section's progress: a frame around the tile's content that calls
// `apply` with the section's value (or none) whenever it changes. While a value is present the frame
// is named "catalog-progress-<index>" and announced as "Loading".
class CatalogTileProgress : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(std::optional<double>)>;

    CatalogTileProgress(int sectionIndex, QWidget *content, Apply apply, QWidget *parent = nullptr);

    int sectionIndex() const { return _section; }
    std::optional<double> value() const { return _value; }
    QWidget *content() const { return _content; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectHost();
    void refresh();

    int _section;
    QWidget *_content;
    Apply _apply;
    std::optional<double> _value;
    QPointer<CatalogProgressScope> _host;
    QMetaObject::Connection _connection;
};

// The spinner a catalogue tile shows in its corner while its section downloads: 44 × 36, holding a
// 26 × 26 spinning ring (stroke 2.5, white on white at 24 %), announced as "Loading".
class CatalogProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CatalogProgressIndicator(QWidget *parent = nullptr);

    void setClock(const Clock *clock) { _clock = clock; }
    QSize sizeHint() const override { return {44, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    const Clock *_clock = nullptr;
    int _timer = 0;
};

} // namespace kestro
