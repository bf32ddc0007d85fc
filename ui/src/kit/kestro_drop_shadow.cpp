#include "kit/kestro_drop_shadow.h"

#include "engine/event_turn.h"

#include <QBackingStore>
#include <QCache>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestro {

namespace {

KestroDropShadow::Counts counted;

// A blurred piece: one silhouette and style at one size and pixel ratio.
struct PieceKey {
    quintptr paint;
    double cornerRadius;
    QRgb color;
    QPoint offset;
    double blurRadius;
    QSize size;
    qreal devicePixelRatio;

    bool operator==(const PieceKey &) const = default;
};

size_t qHash(const PieceKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.paint, key.cornerRadius, key.color, key.offset.x(), key.offset.y(), key.blurRadius,
                      key.size.width(), key.size.height(), key.devicePixelRatio);
}

// Pieces by key, their cost in kilobytes.
QCache<PieceKey, QImage> &pieces()
{
    static QCache<PieceKey, QImage> cache(16 * 1024);
    return cache;
}

class SilhouetteView final : public QWidget {
public:
    SilhouetteView(const KestroSilhouette &silhouette, QWidget *parent) : QWidget(parent), _silhouette(silhouette) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        _silhouette.paint(painter, QRectF(rect()));
    }

private:
    KestroSilhouette _silhouette;
};

// The shadow of a silhouette of the given size, blurred once by Qt's own drop-shadow effect, so that it
// looks exactly like the effect drawn live. The effect draws the silhouette over its shadow: the shadow is
// moved far below the silhouette, where the two do not meet, and cut out there. Its blur works on pairs
// of pixels, counted from the top of the picture it makes; the distance keeps the shadow on the same
// pair as when the effect draws around the widget itself.
QImage blurred(QSize size, qreal dpr, const KestroShadowStyle &style, const KestroSilhouette &silhouette)
{
    const int m = KestroDropShadow::margin(style);
    const QPoint offset = style.offset;
    const int liveTop = std::min(0, offset.y() - int(std::ceil(style.blurRadius)));
    int apart = size.height() + m + std::abs(offset.y());
    if ((apart + liveTop) % 2 != 0)
        ++apart;

    QWidget holder;
    const QPoint at(m + std::abs(offset.x()), m);
    holder.resize(at.x() + size.width() + m + std::abs(offset.x()),
                  at.y() + std::abs(offset.y()) + apart + size.height() + m);
    auto *view = new SilhouetteView(silhouette, &holder);
    view->setGeometry(QRect(at, size));
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setColor(style.color);
    effect->setBlurRadius(style.blurRadius);
    effect->setOffset(offset.x(), offset.y() + apart);
    view->setGraphicsEffect(effect);

    QImage all((QSizeF(holder.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    all.setDevicePixelRatio(dpr);
    all.fill(Qt::transparent);
    holder.render(&all, QPoint(), QRegion(), QWidget::DrawChildren);

    const QRect shadow(at + offset + QPoint(-m, apart - m), size + QSize(2 * m, 2 * m));
    QImage piece = all.copy(QRectF(QPointF(shadow.topLeft()) * dpr, QSizeF(shadow.size()) * dpr).toRect());
    piece.setDevicePixelRatio(dpr);
    ++counted.blurs;
    return piece;
}

// piece grown to size by repeating its middle row and column: far enough from the corners, every row
// (column) of a straight edge's shadow is the same.
QImage stretched(const QImage &piece, QSize size)
{
    if (piece.size() == size)
        return piece;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(piece.devicePixelRatio());
    const int cx = piece.width() / 2;
    const int cy = piece.height() / 2;
    const int right = piece.width() - cx - 1;
    const int bottom = piece.height() - cy - 1;
    for (int y = 0; y < size.height(); ++y) {
        const int sy = y < cy ? y : (y >= size.height() - bottom ? y - (size.height() - piece.height()) : cy);
        const auto *from = reinterpret_cast<const QRgb *>(piece.constScanLine(sy));
        auto *to = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::copy(from, from + cx, to);
        std::fill(to + cx, to + size.width() - right, from[cx]);
        std::copy(from + cx + 1, from + piece.width(), to + size.width() - right);
    }
    return image;
}

// Straight edges are stretched on whole pixel ratios, where every logical pixel is the same pixels.
bool wholeRatio(qreal dpr)
{
    return std::abs(dpr - std::round(dpr)) < 1e-9;
}

// The blurred piece a picture of the given size is stretched from.
PieceKey pieceKey(QSize size, qreal dpr, const KestroShadowStyle &style, const KestroSilhouette &silhouette)
{
    const bool whole = wholeRatio(dpr);
    // A corner's blur fades out along the edge within three blur radii of it: past that, the straight
    // edge's rows and columns are all alike.
    const int core = int(std::ceil(silhouette.cornerRadius + 3 * style.blurRadius));
    const auto pieceLength = [&](int length) { return whole ? std::min(length, 2 * core + (length & 1)) : length; };
    return PieceKey{reinterpret_cast<quintptr>(silhouette.paint),
                    silhouette.cornerRadius,
                    style.color.rgba(),
                    style.offset,
                    style.blurRadius,
                    QSize(pieceLength(size.width()), pieceLength(size.height())),
                    dpr};
}

} // namespace

QImage kestroShadowPicture(QSize size, qreal dpr, const KestroShadowStyle &style, const KestroSilhouette &silhouette)
{
    if (size.isEmpty() || !silhouette.paint)
        return {};
    const int m = KestroDropShadow::margin(style);
    const PieceKey key = pieceKey(size, dpr, style, silhouette);
    const QImage *piece = pieces().object(key);
    if (!piece) {
        auto *made = new QImage(blurred(key.size, dpr, style, silhouette));
        piece = made;
        pieces().insert(key, made, std::max<qsizetype>(1, made->sizeInBytes() / 1024));
    }
    ++counted.pictures;
    const QSize full = (QSizeF(size + QSize(2 * m, 2 * m)) * dpr).toSize();
    return stretched(*piece, wholeRatio(dpr) ? full : piece->size());
}

bool kestroShadowPictureIsQuick(QSize size, qreal dpr, const KestroShadowStyle &style, const KestroSilhouette &silhouette)
{
    return size.isEmpty() || !silhouette.paint || pieces().contains(pieceKey(size, dpr, style, silhouette));
}

// The painter under the target.
class KestroDropShadow::Surface final : public QWidget {
public:
    Surface(KestroDropShadow *owner, QWidget *parent) : QWidget(parent), _owner(owner)
    {
        setObjectName(QStringLiteral("drop-shadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QWidget *target = _owner->_target;
        if (!target)
            return;
        if (!current()) {
            // A new blur is the largest part of a dialog's first frame on screen: it gets a turn of
            // its own, and the shadow comes with the next frame. A picture taken of the widget has it.
            QBackingStore *store = window()->backingStore();
            const bool onScreen = store && redirected(nullptr) == store->paintDevice();
            if (onScreen && !kestroShadowPictureIsQuick(target->size(), devicePixelRatioF(), _owner->_style,
                                                        _owner->_silhouette)) {
                if (!std::exchange(_blurAsked, true)) {
                    runInOwnTurn(this, [this] {
                        _blurAsked = false;
                        if (_owner->_target && !current()) {
                            make();
                            update();
                        }
                    });
                }
                return;
            }
            make();
        }
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), _picture);
    }

private:
    // Whether the picture is the one for the target's size and the pixel ratio.
    bool current() const
    {
        return !_picture.isNull() && _size == _owner->_target->size() &&
               _picture.devicePixelRatio() == devicePixelRatioF();
    }

    void make()
    {
        _size = _owner->_target->size();
        _picture = kestroShadowPicture(_size, devicePixelRatioF(), _owner->_style, _owner->_silhouette);
    }

    KestroDropShadow *_owner;
    QImage _picture;
    QSize _size;
    bool _blurAsked = false;
};

KestroDropShadow::KestroDropShadow(QWidget *target, const KestroShadowStyle &style, const KestroSilhouette &silhouette)
    : QObject(target), _target(target), _style(style), _silhouette(silhouette)
{
    target->installEventFilter(this);
    follow();
}

KestroDropShadow::~KestroDropShadow()
{
    delete _surface.data();
}

int KestroDropShadow::margin(const KestroShadowStyle &style)
{
    return int(std::ceil(style.blurRadius)) + 2;
}

KestroDropShadow::Counts KestroDropShadow::counts()
{
    return counted;
}

QWidget *KestroDropShadow::surface() const
{
    return _surface;
}

void KestroDropShadow::follow()
{
    QWidget *parent = _target ? _target->parentWidget() : nullptr;
    if (!parent) {
        // Never a window of its own: it waits, hidden, for the target to be placed in one.
        if (_surface)
            _surface->hide();
        return;
    }
    if (!_surface)
        _surface = new Surface(this, parent);
    else if (_surface->parentWidget() != parent)
        _surface->setParent(parent);
    _surface->stackUnder(_target);
    place();
    if (_surface->isHidden() != _target->isHidden())
        _surface->setVisible(!_target->isHidden());
}

void KestroDropShadow::place()
{
    if (!_surface || !_target)
        return;
    const int m = margin(_style);
    _surface->setGeometry(_target->geometry().adjusted(-m, -m, m, m).translated(_style.offset));
}

bool KestroDropShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
