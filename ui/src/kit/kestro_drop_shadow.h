#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

class QPainter;
class QRectF;
class QWidget;

namespace kestro {

// How a drop shadow looks, in the terms of QGraphicsDropShadowEffect: the colour of the blurred
// silhouette, how far it is moved (whole pixels) and the blur radius.
struct KestroShadowStyle {
    QColor color;
    QPoint offset;
    double blurRadius = 0;
};

// The shape a widget casts its shadow with: paint draws the widget's outline and fill into rect exactly
// as the widget paints them (only the coverage counts); cornerRadius says how far in from each corner the
// shape differs from a plain rectangle.
struct KestroSilhouette {
    void (*paint)(QPainter &painter, const QRectF &rect) = nullptr;
    double cornerRadius = 0;
};

// The shadow a widget of the given size casts: the same pixels as a QGraphicsDropShadowEffect with that
// style draws around it, made once. The picture covers the widget's rect moved by the offset and grown
// by margin() on every side. The blur runs on a corner-sized piece only (kept in a cache shared by every
// widget of the same silhouette and style); the long straight edges are stretched from its middle.
QImage kestroShadowPicture(QSize size, qreal devicePixelRatio, const KestroShadowStyle &style,
                           const KestroSilhouette &silhouette);
// Whether that picture is made without a new blur (its piece is in the cache).
bool kestroShadowPictureIsQuick(QSize size, qreal devicePixelRatio, const KestroShadowStyle &style,
                                const KestroSilhouette &silhouette);

// Casts a drop shadow under target, in place of a QGraphicsDropShadowEffect, which blurs the whole widget
// again at every repaint of anything inside it. A painter of its own lies under target in target's
// parent (above every earlier sibling), follows its geometry, visibility and stacking, and draws the
// shadow's picture, made again only when target's size or pixel ratio changes (a picture that needs a new
// blur is made in the turn after target's first frame on screen, which shows without it). It takes no pointer
// event and no focus; target keeps its geometry, so nothing moves. Owned by target.
class KestroDropShadow : public QObject {
    Q_OBJECT
public:
    KestroDropShadow(QWidget *target, const KestroShadowStyle &style, const KestroSilhouette &silhouette);
    ~KestroDropShadow() override;

    // How far the picture reaches past the shadow's silhouette on every side.
    static int margin(const KestroShadowStyle &style);

    // How many blurs and how many full-size pictures have been made in this process.
    struct Counts {
        int blurs = 0;
        int pictures = 0;
    };
    static Counts counts();

    const KestroShadowStyle &style() const { return _style; }
    // The painter under target (nullptr once its parent has gone).
    QWidget *surface() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Surface;
    void follow();
    void place();

    QPointer<QWidget> _target;
    KestroShadowStyle _style;
    KestroSilhouette _silhouette;
    QPointer<Surface> _surface;
};

} // namespace kestro
