#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kestro {

// Draws the kit's refresh symbol (two arcs with arrowheads, on a 24 × 24 grid) scaled into box.
void paintKestroRefreshIcon(QPainter &painter, const QRectF &box, const QColor &color = Qt::white);

// The 20 × 20 refresh symbol of the home dashboard's catalog tiles, stroked in white.
class KestroRefreshIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 20;
    explicit KestroRefreshIcon(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kestro
