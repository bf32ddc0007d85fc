#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestro {

class VideoFrameSource;

// How the picture fills the view.
enum class VideoFit {
    contain, // the whole picture, letterboxed
    fill,    // stretched to the view
    cover,   // the view filled, the picture cropped
};

// How subtitle text is drawn over the picture.
struct VideoSubtitleStyle {
    bool visible = true;
    QColor textColor = Qt::white;
    QColor backgroundColor = Qt::transparent;
    double fontSize = 64; // at a view width of 1920; scaled with the view
    bool bold = true;
};

// Shows the latest picture of a video source on black, centred, with a fit and an optional forced
// aspect ratio, and the source's subtitle text above the bottom edge. It only paints: it never pauses
// or resumes playback.
class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);
    ~VideoView() override;

    void setSource(VideoFrameSource *source);
    VideoFrameSource *source() const { return _source; }

    void setFit(VideoFit fit);
    VideoFit fit() const { return _fit; }
    // The picture's shape on screen; none keeps the picture's own ratio.
    void setAspectRatio(std::optional<double> ratio);
    std::optional<double> aspectRatio() const { return _aspectRatio; }
    void setSubtitleStyle(const VideoSubtitleStyle &style);
    const VideoSubtitleStyle &subtitleStyle() const { return _subtitleStyle; }

    // Where the picture goes inside a box for a fit (exposed for layout and tests).
    static QRectF pictureRect(const QRectF &box, QSizeF picture, VideoFit fit);
    // The same in device pixels (`box` in logical ones), its edges on whole device pixels: a picture of
    // exactly its size is drawn unscaled.
    static QRect devicePictureRect(const QRectF &box, QSizeF picture, VideoFit fit, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class VideoTextureView;
    void setViewing(bool viewing);
    void refresh();
    void reportSize(QSize devicePixels);
    // Where a picture of `frame` pixels goes, in device pixels of the given ratio.
    QRect deviceTarget(QSize frame, qreal devicePixelRatio) const;
    // A picture was drawn at this size (device pixels): the source learns it while the view shows.
    void pictureDrawn(QSize devicePixels);
    void paintSubtitleLayer(QPainter &painter);
    void paintSubtitles(QPainter &painter, const QString &text);

    QPointer<VideoFrameSource> _source;
    QWidget *_textureView = nullptr; // draws a texture-rendering source
    VideoFit _fit = VideoFit::contain;
    std::optional<double> _aspectRatio;
    VideoSubtitleStyle _subtitleStyle;
    bool _viewing = false;
    QSize _reportedSize;
};

} // namespace kestro
