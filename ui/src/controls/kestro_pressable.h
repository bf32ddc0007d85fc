#pragma once

#include "controls/kestro_control_style.h"

#include <QWidget>

#include <functional>

namespace kestro {

class FocusableActionDetector;

// The base of the kit's buttons: a focusable widget that runs its press action on a click, Enter,
// Return, Select or Space, tracks hover, press and the keyboard focus highlight for its look, and is
// disabled while it has no press action. Subclasses paint from state().
class KestroPressable : public QWidget {
    Q_OBJECT
public:
    explicit KestroPressable(QWidget *parent = nullptr);
    ~KestroPressable() override;

    // No action (an empty function) disables the control.
    void setOnPressed(std::function<void()> onPressed);
    bool hasPressAction() const { return static_cast<bool>(_onPressed); }
    // Runs the press action as a click would; nothing while disabled.
    void press();

    KestroControlState state() const;

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Sets the accessible name and tooltip together.
    void setLabelForTools(const QString &label);
    // Called after hover, press, the focus highlight or the enabled state changed (before the repaint),
    // for controls whose child widgets follow the state.
    virtual void stateChanged() {}

private:
    void applyEnabled();
    void onStateChange();

    FocusableActionDetector *_detector;
    std::function<void()> _onPressed;
    bool _mouseDown = false;
};

} // namespace kestro
