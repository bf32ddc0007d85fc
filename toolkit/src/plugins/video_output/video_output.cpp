/*
 * Chooses how a player's pictures are rendered and creates the renderer and the views for it. An
 * explicit backend is taken as it is, while the automatic one depends on a single probe of the
 * OpenGL renderer's name. If the OpenGL renderer cannot be created for a usable player,
 * createRenderer() goes on with the software one.
 */
#include "plugins/video_output/video_output.h"

#include "plugins/media_engine/mpv_player.h"
#include "plugins/video_output/opengl_video_renderer.h"
#include "plugins/video_output/software_video_renderer.h"

#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace kestro {

VideoBackend VideoOutput::parseBackend(const QString &text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("software"))
        return VideoBackend::software;
    if (name == QLatin1String("opengl"))
        return VideoBackend::openGL;
    return VideoBackend::automatic;
}

VideoBackend VideoOutput::backendFromEnvironment()
{
    // An unset variable reads as an empty string, which parses as automatic.
    return parseBackend(qEnvironmentVariable(backendVariable));
}

bool VideoOutput::isSoftwareRasterizer(const QString &rendererName)
{
    const QString name = rendererName.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software", "lavapipe"})
        if (name.contains(QLatin1String(software)))
            return true;
    // An unknown name counts as software, so the automatic choice uses OpenGL only on a renderer
    // that names itself.
    return name.isEmpty();
}

bool VideoOutput::hasHardwareOpenGL()
{
    // The first call settles the answer for the whole process, so the global share context has to
    // exist by then.
    static const bool hardware = [] {
        QOpenGLContext *share = QOpenGLContext::globalShareContext();
        if (!share || QGuiApplication::platformName() == QLatin1String("offscreen"))
            return false;
        QOpenGLContext context;
        // Probing with the share context's group and format shows whether a context compatible
        // with it can be made current.
        context.setShareContext(share);
        context.setFormat(share->format());
        QOffscreenSurface surface;
        surface.setFormat(share->format());
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        // glGetString() may return null; the empty name that results is judged as software.
        const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        const QString renderer = QString::fromUtf8(name ? name : "");
        context.doneCurrent();
        return !isSoftwareRasterizer(renderer);
    }();
    return hardware;
}

VideoBackend VideoOutput::effectiveBackend() const
{
    if (_backend != VideoBackend::automatic)
        return _backend;
    return hasHardwareOpenGL() ? VideoBackend::openGL : VideoBackend::software;
}

std::unique_ptr<VideoFrameSource> VideoOutput::createRenderer(MpvPlayer *player) const
{
    // Only an MpvError leads to the fallback; other exceptions reach the caller.
    if (effectiveBackend() == VideoBackend::openGL) {
        try {
            return std::make_unique<OpenGlVideoRenderer>(player);
        } catch (const MpvError &error) {
            // A disposed player fails the same way in software; anything else falls back.
            if (!player || player->isDisposed())
                throw;
            qWarning().noquote() << "video output: OpenGL rendering unavailable, software rendering instead:"
                                 << error.message();
        }
    }
    return std::make_unique<SoftwareVideoRenderer>(player);
}

VideoView *VideoOutput::createView(VideoFrameSource *source, QWidget *parent) const
{
    auto *view = new VideoView(parent);
    view->setSource(source);
    return view;
}

} // namespace kestro
