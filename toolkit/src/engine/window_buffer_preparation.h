#pragma once

#include "engine/completion_latch.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <thread>

class QPaintDevice;
class QWidget;

namespace kestro {

// Makes a hidden top-level window's buffer ahead of its first frame and writes through it in a few
// bands of rows, one per turn of the event loop. The memory of a window's buffer is taken from the system page by
// page the first time it is written, which for a whole window is the largest part of its first frame;
// done here in small turns, that frame finds it ready. A buffer larger than the window serves it, so a
// window about to be maximised is prepared at the size of its screen's free area. On X, each band is
// also handed to the display server as it is written, which takes the shared memory in likewise, and
// the buffer is ready once the server has done so. Where the system can make a range's pages without
// writing them (Linux), a thread of its own makes them before the first band, and the bands, on the
// interface thread, find them there.
class WindowBufferPreparation : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultBands = 4;

    // Starts in the next turn; a child of the window, it goes with it.
    WindowBufferPreparation(QWidget *window, QSize size, int bands = defaultBands);
    // Waits for the thread that makes the pages, if it is still at work.
    ~WindowBufferPreparation() override;

    bool isDone() const { return _ready.done(); }
    // Runs the callback once the buffer is ready, at once when it already is. A window shown before
    // then ends the preparation (its own first frame writes the buffer), and the callbacks run.
    void whenDone(std::function<void()> callback);

private:
    void step();
    // Starts making the pages of the buffer's memory on a thread of its own, and steps on once done;
    // false where that cannot be done.
    bool makePages(const QPaintDevice *device);
    void finish();

    QWidget *_window;
    QSize _size;
    int _bandRows;
    int _nextRow = -1;
    bool _handToServer = false;
    CompletionLatch _ready;
    std::thread _pageMaker;
};

} // namespace kestro
