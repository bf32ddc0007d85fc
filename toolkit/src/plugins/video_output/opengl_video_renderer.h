#pragma once

#include "plugins/video_output/video_frame_source.h"

#include <QPointer>
#include <QSize>

#include <memory>

struct mpv_render_context;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace kestro {

class MpvPlayer;

// Renders one player's video with libmpv's OpenGL renderer into a texture that every view of the
// process can draw (the views' contexts share with the process's share context), so that no picture is
// converted or copied by the processor: decoding may use the graphics hardware (hwdec=auto-safe, with
// the X11 display handed over for its interop). Rendering happens on the interface thread, in a
// context of the renderer's own, at the size the largest view draws the picture (never above the
// video's display size, within 1920×1080), and as a small placeholder while no view shows it.
// Creating it switches the player's video on; it throws MpvError when there is no usable context.
class OpenGlVideoRenderer final : public VideoFrameSource {
    Q_OBJECT
public:
    explicit OpenGlVideoRenderer(MpvPlayer *player, QObject *parent = nullptr);
    ~OpenGlVideoRenderer() override;

    // The picture read back from the texture (slow; for grabs and tests). Null before the first one.
    QImage currentFrame() const override;
    QString subtitleText() const override;
    void addViewer() override;
    void removeViewer() override;
    void setViewSize(const QObject *view, QSize devicePixels) override;
    bool rendersTextures() const override { return true; }
    unsigned int currentTexture(QSize *size) const override;

    int viewerCount() const { return _viewers; }
    quint64 renderedFrames() const { return _renderedFrames; }

private:
    struct Relay;
    struct Gl;
    static void onUpdate(void *data);
    void render(bool force);
    void scheduleRender();
    void release();
    void handleProperty(const QByteArray &name, const QVariant &value);

    QPointer<MpvPlayer> _player;
    mpv_render_context *_context = nullptr;
    std::shared_ptr<Relay> _relay;
    std::unique_ptr<Gl> _gl;
    int _viewers = 0;
    VideoViewSizes _viewSizes;
    QSize _videoSize;
    QString _subtitleText;
    quint64 _renderedFrames = 0;
    bool _renderScheduled = false;
    mutable QImage _readBack;
    mutable bool _readBackValid = false;
};

} // namespace kestro
