#pragma once

#include "images/network_image_loader.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kestro {

// A view that shows a network image through NetworkImageLoader: the placeholder while the image loads,
// the image once it is there, the fallback when it cannot be had (an address that is not http/https,
// an error, a body that is cut or too large, bytes that are no image).
//
// Placeholder and fallback are any widgets (a monogram, an icon on a fill); the view takes them as
// children and stretches them over itself; either may be left out (nothing is drawn then). The image
// is painted contained in or covering the view, optionally with rounded corners and at an opacity that
// a screen may animate (`imageOpacity`) for a fade-in.
//
// An image already in the cache shows during `setRequest` itself and `imageShown(true)` is emitted
// there; otherwise `imageShown(false)` comes when it arrives, and `failed` when it will not. A new
// request replaces the old one; answers for the old one are ignored.
class NetworkImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal imageOpacity READ imageOpacity WRITE setImageOpacity)
public:
    enum class State { Empty, Loading, Shown, Failed };
    enum class Fit { Contain, Cover };

    explicit NetworkImageView(QWidget *parent = nullptr, NetworkImageLoader *loader = nullptr);

    void setRequest(const ImageRequest &request);
    void clear();
    State state() const { return _state; }
    QImage image() const { return _image; }
    QString error() const { return _error; }

    void setPlaceholder(QWidget *placeholder);
    void setFallback(QWidget *fallback);
    QWidget *placeholder() const { return _placeholder; }
    QWidget *fallback() const { return _fallback; }

    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    qreal imageOpacity() const { return _opacity; }
    void setImageOpacity(qreal opacity);

signals:
    void imageShown(bool fromCache);
    void failed(const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setState(State state);
    void adopt(QWidget *child);

    NetworkImageLoader *_loader;
    QPointer<QWidget> _placeholder;
    QPointer<QWidget> _fallback;
    State _state = State::Empty;
    QImage _image;
    QString _error;
    Fit _fit = Fit::Contain;
    qreal _radius = 0;
    qreal _opacity = 1;
    quint64 _serial = 0;
};

} // namespace kestro
