#pragma once

#include <QImage>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>

namespace kestro {

class MpvPlayer;

// What a video view shows: the latest decoded picture of one player and the subtitle text that goes
// with it. Any number of views may show one source; each tells the source while it is on screen, so
// that the source renders full pictures only while somebody looks.
class VideoFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The latest picture (a shallow copy; null before the first picture).
    virtual QImage currentFrame() const = 0;
    // The subtitle text to draw over the picture (lines separated by "\n"), empty when none.
    virtual QString subtitleText() const = 0;

    virtual void addViewer() = 0;
    virtual void removeViewer() = 0;
    // The size in device pixels at which `view` draws the picture; an empty size when it draws none
    // (hidden, gone). A source may render at the largest of these sizes instead of the video's own.
    virtual void setViewSize(const QObject *view, QSize devicePixels)
    {
        Q_UNUSED(view)
        Q_UNUSED(devicePixels)
    }

    // A source that renders into OpenGL textures of the process's shared context group: views draw
    // currentTexture() instead of currentFrame().
    virtual bool rendersTextures() const { return false; }
    // The texture of the latest picture (shared; valid until the next frameChanged()), 0 when none.
    virtual unsigned int currentTexture(QSize *size) const
    {
        Q_UNUSED(size)
        return 0;
    }

signals:
    void frameChanged();
    void subtitleTextChanged();
};

// The sizes the views of a source draw its picture at, and the largest of them.
class VideoViewSizes {
public:
    // Records (or, with an empty size, forgets) a view's size; true when the largest size changed.
    bool set(const QObject *view, QSize devicePixels);
    // The smallest size that covers every view's, empty when no view told one.
    QSize largest() const { return _largest; }

private:
    QHash<const QObject *, QSize> _sizes;
    QSize _largest;
};

// The size a source renders its pictures at, for the video's display size and the views' largest
// size (empty: the video's own): the smallest picture of the video's shape that covers it, never above
// the video's size, itself kept within 1920×1080. 16×16 (a placeholder) while the video's size is unknown.
QSize videoRenderSize(QSize video, QSize wanted);
inline constexpr int idleVideoSide = 16;
// Switches a player's video on through the libmpv render API with the given hardware decoding mode, in the
// player's ordered queue (ahead of any open, without waiting for the core); a refused option is logged.
void switchVideoOn(MpvPlayer *player, const QByteArray &hwdec);
// The picture's size on screen from the engine's "video-params" (rotation applied), empty when unknown.
QSize videoDisplaySize(const QVariant &videoParams);

} // namespace kestro
