#include "plugins/video_output/video_output.h"

namespace kestro {

std::unique_ptr<SoftwareVideoRenderer> VideoOutput::createRenderer(MpvPlayer *player) const
{
    return std::make_unique<SoftwareVideoRenderer>(player);
}

VideoView *VideoOutput::createView(VideoFrameSource *source, QWidget *parent) const
{
    auto *view = new VideoView(parent);
    view->setSource(source);
    return view;
}

} // namespace kestro
