#pragma once

#include "plugins/video_output/video_frame_source.h"
#include "plugins/video_output/video_view.h"

#include <QString>

#include <memory>

class QWidget;

namespace kestro {

class MpvPlayer;

// Which renderer makes a player's pictures.
enum class VideoBackend {
    automatic, // the OpenGL renderer on graphics hardware, the software renderer everywhere else
    software,  // libmpv's software renderer into a picture in memory
    openGL,    // libmpv's OpenGL renderer into a texture (falls back to software without a context)
};

// The video output service of a window's engine: the picture producer of a player and the views that
// show it (any number per producer).
class VideoOutput {
public:
    static constexpr const char *serviceName = "kestro.video_output";
    // Forces a backend for the whole process: "software" or "opengl" (anything else: automatic).
    static constexpr const char *backendVariable = "KESTRO_VIDEO_OUTPUT";

    // The backend the environment asks for.
    explicit VideoOutput(VideoBackend backend = backendFromEnvironment()) : _backend(backend) {}

    // Switches the player's video on and renders it with the chosen backend.
    std::unique_ptr<VideoFrameSource> createRenderer(MpvPlayer *player) const;
    VideoView *createView(VideoFrameSource *source, QWidget *parent = nullptr) const;

    VideoBackend backend() const { return _backend; }
    // The backend createRenderer() uses (automatic resolved).
    VideoBackend effectiveBackend() const;

    static VideoBackend backendFromEnvironment();
    static VideoBackend parseBackend(const QString &text);
    // Whether an OpenGL renderer's name is that of a software rasteriser (no graphics hardware).
    static bool isSoftwareRasterizer(const QString &rendererName);
    // Whether the process's shared OpenGL context runs on graphics hardware (asked once).
    static bool hasHardwareOpenGL();

private:
    VideoBackend _backend;
};

} // namespace kestro
