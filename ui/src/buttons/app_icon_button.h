#pragma once

#include "buttons/app_button.h"
#include "controls/kestro_control_style.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "kit/kestro_icons.h"

#include <QWidget>

#include <functional>

namespace kestro {

// A 44 × 44 square icon action with a 20-point icon in the look of the kit's buttons. A close icon
// always gives the kit's close button (variant, tooltip and neutral are then not used). The tooltip
// is also the accessible name.
class AppIconButton : public QWidget {
    Q_OBJECT
public:
    static constexpr double size = 44;
    static constexpr double iconSize = 20;

    struct Options {
        KestroIcon icon;
        std::function<void()> onPressed;
        QString tooltip;
        AppButtonVariant variant = AppButtonVariant::secondary;
        bool neutral = false;
    };

    explicit AppIconButton(Options options, QWidget *parent = nullptr);

    // The kit's close button when the icon is a close icon, else null.
    KestroCloseButton *closeButton() const { return _close; }
    // The pressable that takes focus and runs the action.
    KestroPressable *pressable() const;
    // A new tooltip (and name for assistive technology), as for a change of language.
    void setTooltip(const QString &tooltip);
    void press();

    // The look of a non-close button: fill 0xFF141824 when neutral, else the variant's base fill;
    // the matching outline when neutral or on that fill; the variant's icon colour.
    KestroButtonStyle buttonStyle() const;
    static QColor baseFill(AppButtonVariant variant, const QWidget *context);
    static QColor iconColor(AppButtonVariant variant, const QWidget *context);

    QSize sizeHint() const override;

private:
    Options _options;
    KestroCloseButton *_close = nullptr;
    KestroPressable *_face = nullptr;
};

// The application's back button: the kit's back button with the given action.
class AppBackButton : public KestroBackButton {
    Q_OBJECT
public:
    explicit AppBackButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr)
        : KestroBackButton(std::move(onPressed), parent)
    {
    }
};

} // namespace kestro
