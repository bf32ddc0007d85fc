#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kestro {

// Makes a widget a focusable, activatable control: the building block of every tappable card, row and tile.
//
// Attach one to a widget (it is owned by the widget). While enabled, the widget takes focus by Tab, click
// and arrow keys, Enter, Return, Select and Space activate it (once per press; held keys do not repeat), a
// left click activates it too unless switched off, and the cursor is the pointing hand. Disabled, it takes
// no focus, ignores those keys and shows the arrow cursor.
//
// `focusHighlightChanged(true)` means "draw the focus highlight now": the widget has focus and the input
// modality is the keyboard (see InputModalityTracker). A pointer press hides the highlight although the
// focus stays. `hoverChanged` follows the pointer entering and leaving the widget while enabled.
class FocusableActionDetector : public QObject {
    Q_OBJECT
public:
    explicit FocusableActionDetector(QWidget *widget, std::function<void()> onActivate = {});

    QWidget *widget() const;

    void setOnActivate(std::function<void()> onActivate);
    // Enabled when an activation is set; `setEnabled` overrides that.
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    void setActivatesOnClick(bool on) { _activatesOnClick = on; }

    bool showsFocusHighlight() const { return _focusHighlight; }
    bool isHovered() const { return _hovered; }

    // Runs the activation as a key or click would; does nothing while disabled.
    void activate();

    // Enter, Return, Select or Space, pressed without Ctrl, Alt or Meta.
    static bool isActivationKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    void activated();
    void focusHighlightChanged(bool shown);
    void hoverChanged(bool hovered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyEnabled();
    void updateFocusHighlight();
    void setHovered(bool hovered);

    std::function<void()> _onActivate;
    Qt::FocusPolicy _enabledPolicy;
    bool _enabled = false;
    bool _activatesOnClick = true;
    bool _focusHighlight = false;
    bool _hovered = false;
    bool _pressedInside = false;
};

} // namespace kestro
