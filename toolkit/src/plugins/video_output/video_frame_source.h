#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace kestro {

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

signals:
    void frameChanged();
    void subtitleTextChanged();
};

} // namespace kestro
