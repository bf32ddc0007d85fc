#pragma once

#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>

namespace kestro {

class VideoView;

// The part of a video view that draws a texture-rendering source: the picture from the source's
// texture, on black, where the view's fit puts it, and the view's subtitles over it. It fills its view.
class VideoTextureView final : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VideoTextureView(VideoView *owner);
    ~VideoTextureView() override;

protected:
    void paintGL() override;

private:
    VideoView *_owner;
    QOpenGLTextureBlitter _blitter;
};

} // namespace kestro
