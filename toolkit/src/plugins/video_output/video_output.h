#pragma once

#include "plugins/video_output/software_video_renderer.h"
#include "plugins/video_output/video_view.h"

#include <memory>

class QWidget;

namespace kestro {

class MpvPlayer;

// The video output service of a window's engine: the picture producer of a player and the views that
// show it (any number per producer).
class VideoOutput {
public:
    static constexpr const char *serviceName = "kestro.video_output";

    // Switches the player's video on and renders it into one shared picture.
    std::unique_ptr<SoftwareVideoRenderer> createRenderer(MpvPlayer *player) const;
    VideoView *createView(VideoFrameSource *source, QWidget *parent = nullptr) const;
};

} // namespace kestro
