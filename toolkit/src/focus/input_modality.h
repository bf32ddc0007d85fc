#pragma once

#include <QObject>

namespace kestro {

// How the user last drove the interface.
enum class InputModality { Pointer, Keyboard };

// Process-wide tracker of the input modality: a key press switches to the keyboard, a mouse, touch or tablet
// press back to the pointer. Focus highlights are drawn only in keyboard mode, so a view clicked with the
// mouse takes focus without lighting up, and the highlight appears as soon as the user presses a key.
//
// Views read `showsFocusHighlight()` while painting and repaint on `modalityChanged`; most views get this
// through `FocusableActionDetector` instead of using the tracker directly. The tracker starts in pointer mode
// and installs itself on the application the first time `instance()` is called (after QApplication exists).
class InputModalityTracker : public QObject {
    Q_OBJECT
public:
    static InputModalityTracker &instance();

    InputModality modality() const { return _modality; }
    bool showsFocusHighlight() const { return _modality == InputModality::Keyboard; }
    // For start-up and tests; emits modalityChanged when the value changes.
    void setModality(InputModality modality);

signals:
    void modalityChanged(kestro::InputModality modality);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InputModalityTracker();

    InputModality _modality = InputModality::Pointer;
};

} // namespace kestro
