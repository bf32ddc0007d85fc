#pragma once

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

namespace kestro {

// A borderless round icon button (the clear cross of a field, the close cross of a notification): the
// icon alone, with a faint round highlight while hovered or focused.
class KestroPlainIconButton : public KestroPressable {
    Q_OBJECT
public:
    KestroPlainIconButton(KestroIcon icon, double iconSize, QColor color, int size, QWidget *parent = nullptr);

    // Tooltip and accessible name.
    void setLabel(const QString &label) { setLabelForTools(label); }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroIcon _icon;
    double _iconSize;
    QColor _color;
};

} // namespace kestro
