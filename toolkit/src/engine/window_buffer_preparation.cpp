#include "engine/window_buffer_preparation.h"

#include "engine/display_server_catch_up.h"
#include "engine/event_turn.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace kestro {

WindowBufferPreparation::WindowBufferPreparation(QWidget *window, QSize size, int bands)
    : QObject(window), _window(window), _size(size)
{
    bands = std::max(1, bands);
    _bandRows = std::max(1, (size.height() + bands - 1) / bands);
    _handToServer = QGuiApplication::platformName() == QLatin1String("xcb");
    runInOwnTurn(this, [this] { step(); });
}

WindowBufferPreparation::~WindowBufferPreparation()
{
    if (_pageMaker.joinable())
        _pageMaker.join();
}

bool WindowBufferPreparation::makePages(const QPaintDevice *device)
{
#if defined(__linux__)
    const auto *image = dynamic_cast<const QImage *>(device);
    if (!image || image->isNull())
        return false;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = std::uintptr_t(image->constBits()) & ~(page - 1);
    const auto end = (std::uintptr_t(image->constBits()) + std::uintptr_t(image->sizeInBytes()) + page - 1) & ~(page - 1);
    // Making pages writes nothing: the bands written meanwhile, or a first frame, lose nothing.
    _pageMaker = std::thread([this, first, end] {
        // A piece at a time: the interface thread, mapping memory meanwhile, waits for one piece at most.
        constexpr std::uintptr_t kPiece = 256 * 1024;
        for (std::uintptr_t at = first; at < end; at += kPiece) {
            if (madvise(reinterpret_cast<void *>(at), std::min(kPiece, end - at), MADV_POPULATE_WRITE) != 0)
                break;
        }
        QMetaObject::invokeMethod(this, [this] { step(); }, Qt::QueuedConnection);
    });
    return true;
#else
    (void)device;
    return false;
#endif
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
        if (makePages(store->paintDevice()))
            return;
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
