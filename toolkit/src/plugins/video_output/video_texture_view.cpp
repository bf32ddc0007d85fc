/*
 * Paints the source's current texture in OpenGL, then the subtitles with QPainter on top.
 * Placement, subtitles and size reporting are left to the owning view, so both drawing paths
 * follow the same rules.
 */
#include "plugins/video_output/video_texture_view.h"

#include "plugins/video_output/video_frame_source.h"
#include "plugins/video_output/video_view.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

namespace kestro {

VideoTextureView::VideoTextureView(VideoView *owner) : QOpenGLWidget(owner), _owner(owner)
{
    // Mouse events pass through to the view underneath, which this widget covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

VideoTextureView::~VideoTextureView()
{
    // The blitter's OpenGL objects can only be freed with their context current.
    if (_blitter.isCreated()) {
        makeCurrent();
        _blitter.destroy();
        doneCurrent();
    }
}

void VideoTextureView::paintGL()
{
    QOpenGLFunctions *gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    VideoFrameSource *source = _owner->source();
    QSize size;
    const unsigned int texture = source ? source->currentTexture(&size) : 0;
    if (texture && !size.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        const QRect target = _owner->deviceTarget(size, ratio);
        const QRect viewport(0, 0, qRound(width() * ratio), qRound(height() * ratio));
        // Created on the first picture, because paintGL() runs with the context current and the
        // constructor does not.
        if (!_blitter.isCreated())
            _blitter.create();
        _blitter.bind();
        _blitter.blit(texture, QOpenGLTextureBlitter::targetTransform(QRectF(target), viewport),
                      QOpenGLTextureBlitter::OriginTopLeft);
        _blitter.release();
        _owner->pictureDrawn(target.size());
    }
    QPainter painter(this);
    _owner->paintSubtitleLayer(painter);
}

} // namespace kestro
