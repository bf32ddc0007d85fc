#include "plugins/video_output/video_view.h"

#include "plugins/video_output/video_frame_source.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>

namespace kestro {

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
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
    setViewing(false);
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _source = source;
    if (_source) {
        connect(_source, &VideoFrameSource::frameChanged, this, qOverload<>(&QWidget::update));
        connect(_source, &VideoFrameSource::subtitleTextChanged, this, qOverload<>(&QWidget::update));
    }
    setViewing(wasViewing || isVisible());
    update();
}

void VideoView::setFit(VideoFit fit)
{
    if (_fit != fit) {
        _fit = fit;
        update();
    }
}

void VideoView::setAspectRatio(std::optional<double> ratio)
{
    if (ratio && !(*ratio > 0))
        ratio.reset();
    if (_aspectRatio != ratio) {
        _aspectRatio = ratio;
        update();
    }
}

void VideoView::setSubtitleStyle(const VideoSubtitleStyle &style)
{
    _subtitleStyle = style;
    update();
}

void VideoView::setViewing(bool viewing)
{
    if (viewing == _viewing)
        return;
    if (viewing && !_source)
        return;
    _viewing = viewing;
    if (_source) {
        if (viewing)
            _source->addViewer();
        else
            _source->removeViewer();
    }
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

QRectF VideoView::pictureRect(const QRectF &box, QSizeF picture, VideoFit fit)
{
    if (fit == VideoFit::fill || picture.width() <= 0 || picture.height() <= 0 || box.isEmpty())
        return box;
    const QSizeF size = picture.scaled(box.size(), fit == VideoFit::cover ? Qt::KeepAspectRatioByExpanding
                                                                           : Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = _source ? _source->currentFrame() : QImage();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        QSizeF picture = frame.size();
        if (_aspectRatio)
            picture = QSizeF(*_aspectRatio * 1000.0, 1000.0);
        const QRectF target = pictureRect(QRectF(rect()), picture, _fit);
        // Black only around the picture: a full-screen frame is not painted twice.
        QRegion bars(rect());
        bars -= target.toAlignedRect().intersected(rect());
        for (const QRect &bar : bars)
            painter.fillRect(bar, Qt::black);
        painter.setClipRect(rect());
        painter.drawImage(target, frame);
        painter.setClipping(false);
    }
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
            row.setLineWidth(available);
            rows.append({wrapped.mid(row.textStart(), row.textLength()).trimmed(), row.naturalTextWidth()});
        }
        layout.endLayout();
    }
    const double lineHeight = metrics.height();
    double y = height() - bottomPadding - lineHeight * rows.size();
    for (const Row &row : rows) {
        const QRectF box((width() - row.width) / 2, y, row.width, lineHeight);
        if (_subtitleStyle.backgroundColor.alpha() > 0)
            painter.fillRect(box.adjusted(-6, 0, 6, 0), _subtitleStyle.backgroundColor);
        painter.setPen(_subtitleStyle.textColor);
        painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, row.text);
        y += lineHeight;
    }
}

} // namespace kestro
