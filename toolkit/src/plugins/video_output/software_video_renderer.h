#pragma once

#include "plugins/video_output/video_frame_source.h"

#include <QPointer>
#include <QSize>

#include <memory>
#include <thread>

struct mpv_render_context;

namespace kestro {

class MpvPlayer;

// Renders one player's video with libmpv's software renderer into one shared picture. Creating it
// switches the player's video on (video output through this renderer, software decoding). Pictures are
// rendered on a thread of the renderer's own while at least one view shows them, at the size of the
// largest view (never above the video's display size, itself kept within 1920×1080), and as a small
// placeholder otherwise, so that playback never waits for a consumer and converts no pixel nobody sees. The renderer goes away with the player: its render context is freed before the core.
class SoftwareVideoRenderer final : public VideoFrameSource {
    Q_OBJECT
public:
    explicit SoftwareVideoRenderer(MpvPlayer *player, QObject *parent = nullptr);
    ~SoftwareVideoRenderer() override;

    QImage currentFrame() const override;
    QString subtitleText() const override;
    void addViewer() override;
    void removeViewer() override;
    void setViewSize(const QObject *view, QSize devicePixels) override;

    int viewerCount() const { return _viewers; }
    // Pictures rendered so far (for diagnostics and tests).
    quint64 renderedFrames() const;

private:
    // What the render thread shares with the renderer; it outlives the renderer when the player ends
    // the render context on its disposal worker.
    struct Shared;
    static void onUpdate(void *data);
    static void renderLoop(Shared *shared, mpv_render_context *context);
    void release();
    void requestRender(bool force);
    void handleProperty(const QByteArray &name, const QVariant &value);

    QPointer<MpvPlayer> _player;
    mpv_render_context *_context = nullptr;
    std::thread _thread;
    std::shared_ptr<Shared> _shared;
    int _viewers = 0;
    VideoViewSizes _viewSizes;
    QString _subtitleText;
};

} // namespace kestro
