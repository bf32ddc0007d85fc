#pragma once

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

#include <QString>

namespace kestro {

// The plain buttons of the start-up pages: filled in the accent colour, or a text button; an
// optional icon before the label.
class StartupButton : public KestroPressable {
    Q_OBJECT
public:
    enum class Look { Filled, Text };

    StartupButton(QString label, Look look, KestroIcon icon = {}, QWidget *parent = nullptr);

    QString label() const { return _label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QString _label;
    Look _look;
    KestroIcon _icon;
};

} // namespace kestro
