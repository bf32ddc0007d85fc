#pragma once

#include "buttons/app_button.h"

namespace kestro {

// A button of an application dialog: the destructive look when destructive, else the secondary look when
// secondary (AppModal then places it first), else the primary one; the label scrolls when it is too long.
// Without a press action it is disabled.
class AppModalButton : public AppButton {
    Q_OBJECT
public:
    AppModalButton(const QString &label, std::function<void()> onPressed, KestroIcon icon = {},
                   bool destructive = false, bool secondary = false, QWidget *parent = nullptr);

    bool isSecondary() const { return _secondary; }
    bool isDestructive() const { return _destructive; }

    static AppButtonVariant variantFor(bool destructive, bool secondary);

private:
    bool _destructive;
    bool _secondary;
};

} // namespace kestro
