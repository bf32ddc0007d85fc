#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>

namespace kestro {

class ViewController;

// Whether playback belongs to this window or to the floating player window.
enum class FloatingMode { none, desktop };

// The coordination object of one window for playback that outlives its page: whether playback moved
// to the floating window, how to open that window, which playback surfaces exist and whether one shows
// the video, and page-leaving work that runs only once navigation has settled.
class FloatingPlaybackState final : public QObject {
    Q_OBJECT
public:
    // Runs a callback after the window's next frame (and asks for that frame).
    using FrameScheduler = std::function<void(std::function<void()>)>;

    // Without a scheduler, callbacks run on the next turn of the event loop.
    // frameSchedulerFor() gives the scheduler of a window's view controller.
    explicit FloatingPlaybackState(FrameScheduler scheduler = {}, QObject *parent = nullptr);

    FloatingMode value() const { return _value; }
    void setValue(FloatingMode mode);

    // The floating player host of the main window registers how to open the floating window.
    void setOpener(std::function<QCoro::Task<void>()> opener) { _opener = std::move(opener); }
    const std::function<QCoro::Task<void>()> &opener() const { return _opener; }
    bool hasOpener() const { return static_cast<bool>(_opener); }

    // Every playback surface registers a probe that says whether it shows the video now.
    void registerSurface(const void *surface, std::function<bool()> probe);
    void unregisterSurface(const void *surface);
    bool hasVisibleSurface() const;

    // Runs the action after the next frame, unless a newer request came first (last request wins).
    void afterNavigation(std::function<QCoro::Task<void>()> action);

    // Stops through `stop` unless playback continues elsewhere: in the floating window, or (with an
    // opener registered) on a visible surface of this window.
    QCoro::Task<void> leavePage(bool hasSource, std::function<QCoro::Task<void>()> stop);

    // After the window's next presented frame, asking for that frame.
    static FrameScheduler frameSchedulerFor(ViewController *viewController);

signals:
    void valueChanged(kestro::FloatingMode mode);

private:
    FrameScheduler _scheduler;
    FloatingMode _value = FloatingMode::none;
    std::function<QCoro::Task<void>()> _opener;
    QHash<const void *, std::function<bool()>> _surfaces;
    int _navigationSerial = 0;
};

} // namespace kestro
