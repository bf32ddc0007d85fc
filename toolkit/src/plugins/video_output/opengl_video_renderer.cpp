#include "plugins/video_output/opengl_video_renderer.h"

#include "plugins/media_engine/mpv_player.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QThread>

#include <mutex>
#include <utility>
#include <vector>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace kestro {

// Hands libmpv's "new frame" notices (from its own threads) to the renderer on the interface thread
// while the renderer lives.
struct OpenGlVideoRenderer::Relay {
    std::mutex mutex;
    OpenGlVideoRenderer *target = nullptr;
    bool pending = false;
};

// The renderer's context, its surface and the two pictures (the one views draw, the one rendered next).
struct OpenGlVideoRenderer::Gl {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> front;
    std::unique_ptr<QOpenGLFramebufferObject> back;

    // Makes the renderer's context current and restores whatever was current before when it goes.
    class Current {
    public:
        explicit Current(Gl &gl)
            : _previous(QOpenGLContext::currentContext()),
              _previousSurface(_previous ? _previous->surface() : nullptr)
        {
            ok = gl.context->makeCurrent(gl.surface.get());
            _gl = &gl;
        }
        ~Current()
        {
            if (_previous && _previousSurface)
                _previous->makeCurrent(_previousSurface);
            else
                _gl->context->doneCurrent();
        }
        Current(const Current &) = delete;
        Current &operator=(const Current &) = delete;
        bool ok = false;

    private:
        QOpenGLContext *_previous;
        QSurface *_previousSurface;
        Gl *_gl = nullptr;
    };
};

namespace {

void *procAddress(void *context, const char *name)
{
    return reinterpret_cast<void *>(static_cast<QOpenGLContext *>(context)->getProcAddress(name));
}

} // namespace

OpenGlVideoRenderer::OpenGlVideoRenderer(MpvPlayer *player, QObject *parent)
    : VideoFrameSource(parent), _player(player), _relay(std::make_shared<Relay>()), _gl(std::make_unique<Gl>())
{
    if (!player || player->isDisposed())
        throw MpvError(QStringLiteral("The media engine was disposed."), MPV_ERROR_UNINITIALIZED);
    QOpenGLContext *share = QOpenGLContext::globalShareContext();
    if (!share)
        throw MpvError(QStringLiteral("The video output has no shared OpenGL context."), MPV_ERROR_UNSUPPORTED);
    _gl->context = std::make_unique<QOpenGLContext>();
    _gl->context->setShareContext(share);
    _gl->context->setFormat(share->format());
    _gl->surface = std::make_unique<QOffscreenSurface>();
    _gl->surface->setFormat(share->format());
    _gl->surface->create();
    if (!_gl->context->create() || !_gl->surface->isValid())
        throw MpvError(QStringLiteral("The video output could not create an OpenGL context."), MPV_ERROR_UNSUPPORTED);
    {
        Gl::Current current(*_gl);
        if (!current.ok)
            throw MpvError(QStringLiteral("The video output's OpenGL context does not work."), MPV_ERROR_UNSUPPORTED);
        mpv_opengl_init_params init{&procAddress, _gl->context.get()};
        std::vector<mpv_render_param> params{
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        };
#if QT_CONFIG(xcb)
        // Hardware decoders hand their pictures to OpenGL through the window system's display.
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (Display *display = x11->display())
                params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, display});
#endif
        params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
        if (int rc = mpv_render_context_create(&_context, player->handle(), params.data()); rc < 0)
            throw MpvError(QStringLiteral("The video output could not start: %1").arg(mpvErrorText(rc)), rc);
    }
    _relay->target = this;
    mpv_render_context_set_update_callback(_context, &OpenGlVideoRenderer::onUpdate, _relay.get());

    connect(player, &MpvPlayer::disposing, this, &OpenGlVideoRenderer::release);
    connect(player, &MpvPlayer::propertyChanged, this, &OpenGlVideoRenderer::handleProperty);

    // Decoding on the graphics hardware where a safe decoder exists, else in software.
    switchVideoOn(player, "auto-safe");
}

OpenGlVideoRenderer::~OpenGlVideoRenderer()
{
    release();
}

void OpenGlVideoRenderer::release()
{
    if (!_context)
        return;
    mpv_render_context_set_update_callback(_context, nullptr, nullptr);
    {
        std::lock_guard lock(_relay->mutex);
        _relay->target = nullptr;
    }
    std::shared_ptr<Gl> gl(std::move(_gl));
    _gl = std::make_unique<Gl>();
    _readBack = QImage();
    _readBackValid = false;
    mpv_render_context *context = std::exchange(_context, nullptr);
    // Freeing the render context waits for the core to end its video and needs the context current:
    // while the player is disposing, that happens on its disposal worker (the context goes there with
    // it), before the core goes.
    if (_player && _player->isDisposing()) {
        gl->context->doneCurrent();
        gl->context->moveToThread(nullptr);
        _player->endBeforeCore([gl, context] {
            gl->context->moveToThread(QThread::currentThread());
            if (gl->context->makeCurrent(gl->surface.get())) {
                mpv_render_context_free(context);
                gl->front.reset();
                gl->back.reset();
                gl->context->doneCurrent();
            } else {
                mpv_render_context_free(context);
            }
            gl->context.reset();
            // The surface belongs to the interface thread.
            gl->surface.release()->deleteLater();
        });
        return;
    }
    Gl::Current current(*gl);
    mpv_render_context_free(context);
    gl->front.reset();
    gl->back.reset();
}

void OpenGlVideoRenderer::onUpdate(void *data)
{
    auto *relay = static_cast<Relay *>(data);
    std::lock_guard lock(relay->mutex);
    if (!relay->target || relay->pending)
        return;
    relay->pending = true;
    OpenGlVideoRenderer *target = relay->target;
    QMetaObject::invokeMethod(
        target,
        [target] {
            {
                std::lock_guard lock(target->_relay->mutex);
                target->_relay->pending = false;
            }
            target->render(false);
        },
        Qt::QueuedConnection);
}

void OpenGlVideoRenderer::render(bool force)
{
    if (!_context)
        return;
    Gl::Current current(*_gl);
    if (!current.ok)
        return;
    const uint64_t flags = mpv_render_context_update(_context);
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !force)
        return;
    const QSize size = _viewers > 0 ? videoRenderSize(_videoSize, _viewSizes.largest())
                                    : QSize(idleVideoSide, idleVideoSide);
    if (!_gl->back || _gl->back->size() != size)
        _gl->back = std::make_unique<QOpenGLFramebufferObject>(size);
    mpv_opengl_fbo fbo{static_cast<int>(_gl->back->handle()), size.width(), size.height(), 0};
    // Upright in OpenGL's terms (the first row at the bottom), as the views draw textures.
    int flipY = 0;
    // Rendering runs on the interface thread: it never waits for the frame's display time.
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(_context, params) < 0)
        return;
    // The views draw it from their own contexts: it is complete before they are told.
    _gl->context->functions()->glFinish();
    std::swap(_gl->front, _gl->back);
    ++_renderedFrames;
    _readBackValid = false;
    emit frameChanged();
}

unsigned int OpenGlVideoRenderer::currentTexture(QSize *size) const
{
    if (!_gl->front)
        return 0;
    if (size)
        *size = _gl->front->size();
    return _gl->front->texture();
}

QImage OpenGlVideoRenderer::currentFrame() const
{
    if (!_readBackValid && _gl->front) {
        Gl::Current current(*_gl);
        if (current.ok) {
            _readBack = _gl->front->toImage(false).convertToFormat(QImage::Format_RGB32);
            _readBackValid = true;
        }
    }
    return _readBack;
}

QString OpenGlVideoRenderer::subtitleText() const
{
    return _subtitleText;
}

void OpenGlVideoRenderer::scheduleRender()
{
    // Views tell their sizes while they paint, in their own contexts: the picture follows after.
    if (std::exchange(_renderScheduled, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _renderScheduled = false;
            render(true);
        },
        Qt::QueuedConnection);
}

void OpenGlVideoRenderer::addViewer()
{
    if (++_viewers == 1)
        scheduleRender();
}

void OpenGlVideoRenderer::removeViewer()
{
    if (_viewers > 0)
        --_viewers;
}

void OpenGlVideoRenderer::setViewSize(const QObject *view, QSize devicePixels)
{
    if (_viewSizes.set(view, devicePixels))
        scheduleRender();
}

void OpenGlVideoRenderer::handleProperty(const QByteArray &name, const QVariant &value)
{
    if (name == "video-params") {
        const QSize size = videoDisplaySize(value);
        if (size != _videoSize) {
            _videoSize = size;
            scheduleRender();
        }
    } else if (name == "sub-text") {
        const QString text = value.toString();
        if (text != _subtitleText) {
            _subtitleText = text;
            emit subtitleTextChanged();
        }
    }
}

} // namespace kestro
