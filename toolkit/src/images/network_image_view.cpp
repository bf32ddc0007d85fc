/*
 * Shows one network image in a widget by moving between four states: a request ends at once as
 * Failed or Shown when the loader already knows the answer, and otherwise stays in Loading until
 * the loader calls back. State changes go through setState, which picks the visible child and asks
 * for a repaint, while paintEvent draws only in the Shown state. The serial number ties an answer
 * to its request, so the latest request or clear wins.
 */
#include "images/network_image_view.h"

#include <QPainter>
#include <QPainterPath>

namespace kestro {

NetworkImageView::NetworkImageView(QWidget *parent, NetworkImageLoader *loader)
    : QWidget(parent), _loader(loader ? loader : &NetworkImageLoader::instance())
{
}

void NetworkImageView::setRequest(const ImageRequest &request)
{
    const quint64 serial = ++_serial;
    _image = QImage();
    _error.clear();
    if (_loader->hasFailed(request)) {
        _error = NetworkImageLoader::isLoadableUrl(request.url) ? QStringLiteral("The image failed to load before")
                                                                 : QStringLiteral("Not an http or https address");
        setState(State::Failed);
        emit failed(_error);
        return;
    }
    if (std::optional<QImage> cached = _loader->cached(request)) {
        _image = *cached;
        setState(State::Shown);
        emit imageShown(true);
        return;
    }
    setState(State::Loading);
    // Passing this as the receiver makes the loader skip the callback once the view is destroyed,
    // so the captured pointer is not used after that. With two requests in a row, the first answer
    // carries serial 1 while _serial is 2 and is ignored.
    _loader->load(request, this, [this, serial](const ImageResult &result) {
        if (serial != _serial)
            return;
        if (result.ok()) {
            _image = result.image;
            setState(State::Shown);
            emit imageShown(false);
        } else {
            _error = result.error;
            setState(State::Failed);
            emit failed(_error);
        }
    });
}

void NetworkImageView::clear()
{
    ++_serial;
    _image = QImage();
    _error.clear();
    setState(State::Empty);
}

void NetworkImageView::adopt(QWidget *child)
{
    if (!child)
        return;
    child->setParent(this);
    child->setGeometry(rect());
}

void NetworkImageView::setPlaceholder(QWidget *placeholder)
{
    if (_placeholder && _placeholder != placeholder)
        _placeholder->deleteLater();
    _placeholder = placeholder;
    adopt(placeholder);
    // Reparenting in adopt hides the widget, so the current state is applied again to show it if
    // the view is Loading.
    setState(_state);
}

void NetworkImageView::setFallback(QWidget *fallback)
{
    if (_fallback && _fallback != fallback)
        _fallback->deleteLater();
    _fallback = fallback;
    adopt(fallback);
    setState(_state);
}

void NetworkImageView::setState(State state)
{
    _state = state;
    if (_placeholder)
        _placeholder->setVisible(state == State::Loading);
    if (_fallback)
        _fallback->setVisible(state == State::Failed);
    update();
}

void NetworkImageView::setFit(Fit fit)
{
    _fit = fit;
    update();
}

void NetworkImageView::setCornerRadius(qreal radius)
{
    _radius = radius;
    update();
}

void NetworkImageView::setImageOpacity(qreal opacity)
{
    _opacity = qBound(0.0, opacity, 1.0);
    update();
}

void NetworkImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_placeholder)
        _placeholder->setGeometry(rect());
    if (_fallback)
        _fallback->setGeometry(rect());
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    if (_state != State::Shown || _image.isNull() || _opacity <= 0 || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    const QRectF box = rect();
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, _radius, _radius);
        painter.setClipPath(clip);
    }
    const QSizeF source = _image.size();
    // A 400 by 200 image in a 100 by 100 view becomes 100 by 50 when contained; when covering it
    // becomes 200 by 100, and the view cuts 50 off each side.
    QSizeF drawn = source.scaled(box.size(), _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), drawn);
    target.moveCenter(box.center());
    painter.drawImage(target, _image);
}

} // namespace kestro
