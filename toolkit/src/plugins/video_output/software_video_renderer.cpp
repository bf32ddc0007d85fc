#include "plugins/video_output/software_video_renderer.h"

#include "plugins/media_engine/mpv_player.h"

#include <QDebug>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <mpv/client.h>
#include <mpv/render.h>

namespace kestro {

namespace {

// Rows and the first pixel on 64-byte boundaries let the renderer take its fast path.
constexpr qsizetype rowAlignment = 64;

// A picture whose rows and first pixel are aligned for the renderer, whatever its width.
QImage alignedPicture(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    auto *data = static_cast<uchar *>(std::aligned_alloc(rowAlignment, stride * size.height()));
    if (!data)
        return QImage(size, QImage::Format_RGB32);
    return QImage(data, size.width(), size.height(), stride, QImage::Format_RGB32, [](void *p) { std::free(p); },
                  data);
}

bool isAligned(const QImage &image)
{
    return image.bytesPerLine() % rowAlignment == 0
        && reinterpret_cast<quintptr>(image.constBits()) % rowAlignment == 0;
}

} // namespace

struct SoftwareVideoRenderer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool updatePending = false;
    bool forceRender = false;
    bool stopping = false;
    QSize videoSize;       // display size of the picture
    QSize wantedSize;      // the largest size a view draws the picture at, empty when unknown
    bool fullSize = false; // a view is on screen
    QImage front;          // the shared picture
    // Told of each new picture while the renderer lives; cleared (under the mutex) when it goes.
    SoftwareVideoRenderer *target = nullptr;
    std::atomic<bool> frameNotifyPending{false};
    std::atomic<quint64> renderedFrames{0};

    // Wakes the render thread for a new picture; `force` renders one even when the engine has no new
    // frame (a new size).
    void request(bool force)
    {
        {
            std::lock_guard lock(mutex);
            updatePending = true;
            forceRender = forceRender || force;
        }
        wake.notify_one();
    }
};

SoftwareVideoRenderer::SoftwareVideoRenderer(MpvPlayer *player, QObject *parent)
    : VideoFrameSource(parent), _player(player), _shared(std::make_shared<Shared>())
{
    if (!player || player->isDisposed())
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (int rc = mpv_render_context_create(&_context, player->handle(), params); rc < 0)
        throw MpvError(QStringLiteral("The video output could not start: %1").arg(mpvErrorText(rc)), rc);
    _shared->target = this;
    mpv_render_context_set_update_callback(_context, &SoftwareVideoRenderer::onUpdate, _shared.get());
    _thread = std::thread([shared = _shared, context = _context] { renderLoop(shared.get(), context); });

    connect(player, &MpvPlayer::disposing, this, &SoftwareVideoRenderer::release);
    connect(player, &MpvPlayer::propertyChanged, this, &SoftwareVideoRenderer::handleProperty);

    // Software decoding: hardware decoders that this output cannot take pictures from only produce
    // false "could not open codec" failures here.
    switchVideoOn(player, "no");
}

SoftwareVideoRenderer::~SoftwareVideoRenderer()
{
    release();
}

void SoftwareVideoRenderer::release()
{
    if (!_context)
        return;
    mpv_render_context_set_update_callback(_context, nullptr, nullptr);
    {
        std::lock_guard lock(_shared->mutex);
        _shared->stopping = true;
        _shared->target = nullptr;
    }
    _shared->wake.notify_all();
    // The render thread may be inside a frame, and freeing the context waits for the core to end its
    // video: while the player is disposing, both happen on its disposal worker, before the core goes.
    auto end = [thread = std::make_shared<std::thread>(std::move(_thread)), context = _context,
                shared = _shared] {
        if (thread->joinable())
            thread->join();
        mpv_render_context_free(context);
    };
    _context = nullptr;
    if (_player && _player->isDisposing())
        _player->endBeforeCore(std::move(end));
    else
        end();
}

void SoftwareVideoRenderer::onUpdate(void *data)
{
    static_cast<Shared *>(data)->request(false);
}

void SoftwareVideoRenderer::requestRender(bool force)
{
    _shared->request(force);
}

void SoftwareVideoRenderer::renderLoop(Shared *shared, mpv_render_context *context)
{
    QImage back;
    for (;;) {
        QSize size;
        bool force = false;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [shared] { return shared->updatePending || shared->stopping; });
            if (shared->stopping)
                return;
            shared->updatePending = false;
            force = shared->forceRender;
            shared->forceRender = false;
            size = shared->fullSize ? videoRenderSize(shared->videoSize, shared->wantedSize) : QSize(idleVideoSide, idleVideoSide);
        }
        const uint64_t flags = mpv_render_context_update(context);
        if (!(flags & MPV_RENDER_UPDATE_FRAME) && !force)
            continue;
        // A picture still shared with a view (being painted) is not written into: a new one is made.
        if (back.size() != size || !back.isDetached() || !isAligned(back))
            back = alignedPicture(size);
        int dimensions[2] = {size.width(), size.height()};
        size_t stride = static_cast<size_t>(back.bytesPerLine());
        // "bgr0" is Format_RGB32's byte order on little-endian machines.
        char format[] = "bgr0";
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, dimensions},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, back.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(context, params) < 0)
            continue;
        shared->renderedFrames.fetch_add(1);
        std::lock_guard lock(shared->mutex);
        std::swap(shared->front, back);
        if (shared->target && !shared->frameNotifyPending.exchange(true)) {
            SoftwareVideoRenderer *target = shared->target;
            QMetaObject::invokeMethod(
                target,
                [target] {
                    target->_shared->frameNotifyPending.store(false);
                    emit target->frameChanged();
                },
                Qt::QueuedConnection);
        }
    }
}

QImage SoftwareVideoRenderer::currentFrame() const
{
    std::lock_guard lock(_shared->mutex);
    return _shared->front;
}

quint64 SoftwareVideoRenderer::renderedFrames() const
{
    return _shared->renderedFrames.load();
}

QString SoftwareVideoRenderer::subtitleText() const
{
    return _subtitleText;
}

void SoftwareVideoRenderer::addViewer()
{
    if (++_viewers == 1) {
        {
            std::lock_guard lock(_shared->mutex);
            _shared->fullSize = true;
        }
        if (_context)
            requestRender(true);
    }
}

void SoftwareVideoRenderer::removeViewer()
{
    if (_viewers > 0 && --_viewers == 0) {
        std::lock_guard lock(_shared->mutex);
        _shared->fullSize = false;
    }
}

void SoftwareVideoRenderer::setViewSize(const QObject *view, QSize devicePixels)
{
    if (!_viewSizes.set(view, devicePixels))
        return;
    {
        std::lock_guard lock(_shared->mutex);
        _shared->wantedSize = _viewSizes.largest();
    }
    if (_context)
        requestRender(true);
}

void SoftwareVideoRenderer::handleProperty(const QByteArray &name, const QVariant &value)
{
    if (name == "video-params") {
        bool changed = false;
        {
            std::lock_guard lock(_shared->mutex);
            const QSize size = videoDisplaySize(value);
            changed = size != _shared->videoSize;
            _shared->videoSize = size;
        }
        if (changed && _context)
            requestRender(true);
    } else if (name == "sub-text") {
        const QString text = value.toString();
        if (text != _subtitleText) {
            _subtitleText = text;
            emit subtitleTextChanged();
        }
    }
}

} // namespace kestro
