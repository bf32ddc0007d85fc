#include "controls/kestro_refresh_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <numbers>

namespace kestro {

namespace {

constexpr double gridSize = 24;
constexpr double strokeWidth = 1.6;

// An arc of the circle of diameter 16 around (12, 12), angles in radians from the positive x axis with
// y pointing down (a positive sweep turns clockwise on screen).
void addArc(QPainterPath &path, double start, double sweep)
{
    const QRectF circle(4, 4, 16, 16);
    constexpr double degrees = 180.0 / std::numbers::pi;
    // Qt counts angles counter-clockwise on screen: both signs flip.
    path.arcMoveTo(circle, -start * degrees);
    path.arcTo(circle, -start * degrees, -sweep * degrees);
}

} // namespace

void paintKestroRefreshIcon(QPainter &painter, const QRectF &box, const QColor &color)
{
    constexpr double pi = std::numbers::pi;
    QPainterPath path;
    addArc(path, 0.45 - pi, pi - 0.6);
    addArc(path, 0.45, pi - 0.6);
    path.moveTo(16.2, 8.2);
    path.lineTo(20, 10.8);
    path.lineTo(22, 6.6);
    path.moveTo(7.8, 15.8);
    path.lineTo(4, 13.2);
    path.lineTo(2, 17.4);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / gridSize, box.height() / gridSize);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

KestroRefreshIcon::KestroRefreshIcon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("refresh-icon"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KestroRefreshIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintKestroRefreshIcon(painter, QRectF(0, 0, side, side));
}

} // namespace kestro
