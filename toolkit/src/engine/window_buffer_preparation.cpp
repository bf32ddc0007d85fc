#include "engine/window_buffer_preparation.h"

#include "engine/event_turn.h"

#include <QBackingStore>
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
    runInOwnTurn(this, [this] { step(); });
}

void WindowBufferPreparation::whenDone(std::function<void()> callback)
{
    if (!callback)
        return;
    if (_done) {
        callback();
        return;
    }
    _callbacks.push_back(std::move(callback));
}

void WindowBufferPreparation::step()
{
    if (_done)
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
        _nextRow += band.height();
        if (_nextRow >= _size.height()) {
            finish();
            return;
        }
    }
    runInOwnTurn(this, [this] { step(); });
}

void WindowBufferPreparation::finish()
{
    _done = true;
    for (auto &callback : std::exchange(_callbacks, {}))
        callback();
}

} // namespace kestro
