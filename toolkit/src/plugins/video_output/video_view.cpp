/*
 * Shows a source's pictures and subtitles, painting images itself and leaving textures to a child
 * OpenGL widget. Showing and hiding the widget registers and unregisters it as a viewer. Each
 * paint works out the target in device pixels and reports its size to the source, which may render
 * at that size. A matching picture can then be copied without scaling.
 */
#include "plugins/video_output/video_view.h"

#include "plugins/video_output/video_frame_source.h"
#include "plugins/video_output/video_texture_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>

namespace kestro {

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    // paintEvent() covers every pixel with picture or black, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

VideoView::~VideoView()
{
    setViewing(false);
}

void VideoView::setSource(VideoFrameSource *source)
{
    if (_source == source)
        return;
    const bool wasViewing = _viewing;
    // Signs off from the old source while _source still points to it, which keeps its viewer count
    // balanced.
    setViewing(false);
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _source = source;
    const bool textures = _source && _source->rendersTextures();
    if (!textures && _textureView) {
        delete _textureView;
        _textureView = nullptr;
    } else if (textures && !_textureView) {
        _textureView = new VideoTextureView(this);
        _textureView->setGeometry(rect());
        _textureView->show();
    }
    if (_source) {
        QWidget *painted = _textureView ? _textureView : this;
        connect(_source, &VideoFrameSource::frameChanged, painted, qOverload<>(&QWidget::update));
        connect(_source, &VideoFrameSource::subtitleTextChanged, painted, qOverload<>(&QWidget::update));
    }
    // isVisible() covers a view shown before it had a source: setViewing(true) did nothing then,
    // so it signs on here.
    setViewing(wasViewing || isVisible());
    refresh();
}

void VideoView::setFit(VideoFit fit)
{
    if (_fit != fit) {
        _fit = fit;
        refresh();
    }
}

void VideoView::setAspectRatio(std::optional<double> ratio)
{
    // Written as a negated comparison so that NaN is dropped too, along with zero and negative
    // ratios; the picture's own shape then applies.
    if (ratio && !(*ratio > 0))
        ratio.reset();
    if (_aspectRatio != ratio) {
        _aspectRatio = ratio;
        refresh();
    }
}

void VideoView::setSubtitleStyle(const VideoSubtitleStyle &style)
{
    _subtitleStyle = style;
    refresh();
}

void VideoView::setViewing(bool viewing)
{
    if (viewing == _viewing)
        return;
    // Without a source _viewing stays false, so a later removeViewer() never lacks its
    // addViewer().
    if (viewing && !_source)
        return;
    // Withdraws the size before signing off. It also resets _reportedSize, so the next paint
    // reports again even at the same size.
    if (!viewing)
        reportSize({});
    _viewing = viewing;
    if (_source) {
        if (viewing)
            _source->addViewer();
        else
            _source->removeViewer();
    }
}

void VideoView::reportSize(QSize devicePixels)
{
    // Runs after every painted picture, so an unchanged size must not reach the source again.
    if (devicePixels == _reportedSize)
        return;
    _reportedSize = devicePixels;
    if (_source)
        _source->setViewSize(this, devicePixels);
}

void VideoView::refresh()
{
    update();
    if (_textureView)
        _textureView->update();
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_textureView)
        _textureView->setGeometry(rect());
}

void VideoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setViewing(true);
}

void VideoView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setViewing(false);
}

// A 1920×1080 picture in an 800×800 box becomes 800×450 at y 175 when fitted inside; with cover it
// is about 1422×800 at x -311, overflowing both sides. Fill, and an empty picture or box, give the
// box itself.
QRectF VideoView::pictureRect(const QRectF &box, QSizeF picture, VideoFit fit)
{
    if (fit == VideoFit::fill || picture.width() <= 0 || picture.height() <= 0 || box.isEmpty())
        return box;
    const QSizeF size = picture.scaled(box.size(), fit == VideoFit::cover ? Qt::KeepAspectRatioByExpanding
                                                                           : Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

QRect VideoView::devicePictureRect(const QRectF &box, QSizeF picture, VideoFit fit, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QRectF scaledBox(box.x() * ratio, box.y() * ratio, box.width() * ratio, box.height() * ratio);
    // Rounds the edges, not the width: a view 101 wide at ratio 1.5 ends at 151.5, rounded to 152.
    // QRect's corner constructor includes the last pixel, hence the -1, giving columns 0 to 151.
    const QRect deviceBox(QPoint(qRound(scaledBox.left()), qRound(scaledBox.top())),
                          QPoint(qRound(scaledBox.right()) - 1, qRound(scaledBox.bottom()) - 1));
    const QRectF exact = pictureRect(QRectF(deviceBox), picture, fit);
    // Whole pixels, centred in whole pixels: a 16:9 picture in a 1920×1080 box is 1920×1080, not
    // 1919.9999999999998 wide (which takes the scaling blit for every frame).
    const QSize size(qRound(exact.width()), qRound(exact.height()));
    // Integer halves keep the position on whole pixels; an odd spare pixel goes to the right or
    // bottom. Offsets are negative when cover overflows the box.
    return QRect(deviceBox.x() + (deviceBox.width() - size.width()) / 2,
                 deviceBox.y() + (deviceBox.height() - size.height()) / 2, size.width(), size.height());
}

QRect VideoView::deviceTarget(QSize frame, qreal devicePixelRatio) const
{
    QSizeF picture = frame;
    // Only the shape matters to the fit, so a ratio of 2.35 is passed on as 2350×1000.
    if (_aspectRatio)
        picture = QSizeF(*_aspectRatio * 1000.0, 1000.0);
    return devicePictureRect(QRectF(rect()), picture, _fit, devicePixelRatio);
}

void VideoView::pictureDrawn(QSize devicePixels)
{
    // A paint while hidden must not bring back the size that setViewing(false) withdrew.
    if (_viewing)
        reportSize(devicePixels);
}

void VideoView::paintEvent(QPaintEvent *)
{
    // A texture-rendering source is drawn by the view's OpenGL part, which covers it.
    if (_textureView)
        return;
    QPainter painter(this);
    const QImage frame = _source ? _source->currentFrame() : QImage();
    const qreal ratio = devicePixelRatioF();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        const QRect device = deviceTarget(frame.size(), ratio);
        // Back to the painter's logical units; the division may leave fractions, which the bars
        // and the scaled drawing allow for.
        const QRectF target(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio);
        // Black only around the picture: a full-screen frame is not painted twice.
        QRegion bars(rect());
        bars -= target.toAlignedRect().intersected(rect());
        for (const QRect &bar : bars)
            painter.fillRect(bar, Qt::black);
        // With cover the target reaches beyond the view.
        painter.setClipRect(rect());
        if (frame.size() == device.size()) {
            // One picture pixel on one device pixel: a plain copy, no scaling.
            if (ratio != 1.0)
                painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
            painter.drawImage(device.topLeft(), frame);
            painter.resetTransform();
        } else {
            painter.drawImage(target, frame);
        }
        painter.setClipping(false);
        pictureDrawn(device.size());
    }
    paintSubtitleLayer(painter);
}

void VideoView::paintSubtitleLayer(QPainter &painter)
{
    if (!_source)
        return;
    const QString text = _source->subtitleText().trimmed();
    if (_subtitleStyle.visible && !text.isEmpty())
        paintSubtitles(painter, text);
}

void VideoView::paintSubtitles(QPainter &painter, const QString &text)
{
    constexpr double sidePadding = 16;
    constexpr double bottomPadding = 24;
    QFont font = painter.font();
    // Font sizes are meant for a view 1920 wide: at 960 a size of 48 becomes 24. Below 480 the
    // scale stays at 0.25, and no font goes under 8 pixels.
    const double scale = std::max(0.25, width() / 1920.0);
    font.setPixelSize(std::max(8, static_cast<int>(_subtitleStyle.fontSize * scale)));
    font.setWeight(_subtitleStyle.bold ? QFont::Black : QFont::Normal);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double available = std::max(1.0, width() - 2 * sidePadding);

    // Lay the lines out from the bottom up, each centred and wrapped to the view's width.
    QStringList lines = text.split(QLatin1Char('\n'));
    struct Row {
        QString text;
        double width;
    };
    QList<Row> rows;
    for (const QString &line : lines) {
        const QString wrapped = line.trimmed();
        if (wrapped.isEmpty())
            continue;
        QTextLayout layout(wrapped, font);
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            // Setting the width is what breaks the line, so the row's text range and natural width
            // are valid only afterwards.
            row.setLineWidth(available);
            rows.append({wrapped.mid(row.textStart(), row.textLength()).trimmed(), row.naturalTextWidth()});
        }
        layout.endLayout();
    }
    const double lineHeight = metrics.height();
    // The block grows upwards from the bottom padding: two rows of 50 in a view 1080 high start at
    // 1080 - 24 - 100 = 956.
    double y = height() - bottomPadding - lineHeight * rows.size();
    for (const Row &row : rows) {
        const QRectF box((width() - row.width) / 2, y, row.width, lineHeight);
        if (_subtitleStyle.backgroundColor.alpha() > 0)
            painter.fillRect(box.adjusted(-6, 0, 6, 0), _subtitleStyle.backgroundColor);
        painter.setPen(_subtitleStyle.textColor);
        // Unclipped, so that rounding in the measured width cannot cut off glyph edges.
        painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, row.text);
        y += lineHeight;
    }
}

} // namespace kestro
