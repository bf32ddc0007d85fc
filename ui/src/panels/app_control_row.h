#pragma once

#include "kit/kestro_icons.h"

#include <QWidget>

class QBoxLayout;

namespace kestro {

class KestroIconView;
class KestroLabel;

// A settings row: an icon and a label beside a control (a switch, a slider, a button …) on the control
// fill. Narrower than 440, a control that is not a switch moves below the label, aligned to the end.
// A control counts as a switch when it carries the dynamic property `kestroSwitch` set to true.
class AppControlRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int stackBelowWidth = 440;
    static constexpr const char *switchProperty = "kestroSwitch";

    AppControlRow(KestroIcon icon, const QString &label, QWidget *control, QWidget *parent = nullptr);

    QWidget *control() const { return _control; }
    KestroLabel *label() const { return _label; }
    // The label stands above the control.
    bool isStacked() const { return _stacked; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrange(int width);
    void applyStyle();
    bool controlIsSwitch() const;

    KestroIconView *_icon;
    KestroLabel *_label;
    QWidget *_labelPart;
    QWidget *_control;
    QBoxLayout *_body;
    bool _stacked = false;
};

} // namespace kestro
