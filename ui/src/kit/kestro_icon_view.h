#pragma once

#include "kit/kestro_icons.h"

#include <QColor>
#include <QWidget>

namespace kestro {

// One icon of the shipped icon font in a square box of its size.
class KestroIconView : public QWidget {
    Q_OBJECT
public:
    explicit KestroIconView(KestroIcon icon = {}, double size = 20, QColor color = Qt::white, QWidget *parent = nullptr);

    void setIcon(KestroIcon icon);
    KestroIcon icon() const { return _icon; }
    void setIconSize(double size);
    double iconSize() const { return _size; }
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    // Drawn mirrored in right-to-left layouts (arrows and chevrons that point along the reading direction).
    void setMirroredInRightToLeft(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroIcon _icon;
    double _size;
    QColor _color;
    bool _mirrored = false;
};

} // namespace kestro
