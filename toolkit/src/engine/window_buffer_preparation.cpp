#include "engine/window_buffer_preparation.h"

#include "engine/display_server_catch_up.h"
#include "engine/event_turn.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kestro {

WindowBufferPreparation::WindowBufferPreparation(QWidget *window, QSize size, int bands)
    : QObject(window), _window(window), _size(size)
{
    bands = std::max(1, bands);
    _bandRows = std::max(1, (size.height() + bands - 1) / bands);
    _handToServer = QGuiApplication::platformName() == QLatin1String("xcb");
    runInOwnTurn(this, [this] { step(); });
}

void WindowBufferPreparation::whenDone(std::function<void()> callback)
{
    _ready.whenDone(std::move(callback));
}

void WindowBufferPreparation::step()
{
    if (_ready.done())
        return;
    if (_window->isVisible() || _size.isEmpty()) {
        finish();
        return;
    }
    const bool first = _nextRow < 0;
    // The window's native part and its buffer first, in a turn of their own.
    if (first)
        (void)_window->winId();
    QBackingStore *store = _window->backingStore();
    if (!store) {
        finish();
        return;
    }
    if (first) {
        store->resize(_size);
        _nextRow = 0;
    } else {
        const QRect band(0, _nextRow, _size.width(), std::min(_bandRows, _size.height() - _nextRow));
        store->beginPaint(band);
        if (QPaintDevice *device = store->paintDevice()) {
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(band, Qt::transparent);
        }
        store->endPaint();
        // On X the display server reads the buffer from memory shared with it, and takes that memory
        // page by page the first time it reads it too, while the program waits on it for its next
        // frame. Copied into the server's own copy of the window (moved by nothing), each band is read
        // now, in the server's time.
        if (_handToServer)
            store->scroll(band, 0, 0);
        _nextRow += band.height();
        if (_nextRow >= _size.height()) {
            // Ready once the server has taken the last band in: the window's showing waits on the
            // server, and would wait on that.
            if (_handToServer)
                whenDisplayServerCaughtUp(this, [this] { finish(); });
            else
                finish();
            return;
        }
    }
    runInOwnTurn(this, [this] { step(); });
}

void WindowBufferPreparation::finish()
{
    _ready.finish();
}

} // namespace kestro
