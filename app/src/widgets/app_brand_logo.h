#pragma once

#include <QImage>
#include <QWidget>

namespace kestro {

// The application logo ("assets/splash/logo.png") in a size × size box: transparent, corner radius
// 0.28 × size, the image covering the box and clipped with corner radius 0.18 × size. Used at 32, 36
// and 42. plain() is the image alone, covering its box without rounding (the top bar's brand block).
class AppBrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppBrandLogo(double size, QWidget *parent = nullptr);
    static AppBrandLogo *plain(double size, QWidget *parent = nullptr);

    double logoSize() const { return _size; }
    double clipRadius() const { return _clipRadius; }
    bool hasImage() const { return !_image.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _size;
    double _clipRadius;
    QImage _image;
};

} // namespace kestro
