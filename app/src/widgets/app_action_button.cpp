/*
 * Turns the page frame's action choices into AppButton and AppIconButton settings. Neither
 * function gives its widget a parent, so the caller has to put it under one or delete it.
 */
#include "widgets/app_action_button.h"

#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"

namespace kestro {

QWidget *appActionButton(const QString &label, KestroIcon icon, bool primary, std::function<void()> onPressed)
{
    auto *button = new AppButton(label, primary ? AppButtonVariant::primary : AppButtonVariant::secondary,
                                 std::move(onPressed));
    button->setIcon(icon);
    return button;
}

QWidget *appTertiaryIconButton(KestroIcon icon, const QString &tooltip, std::function<void()> onPressed)
{
    AppIconButton::Options options;
    options.icon = icon;
    // Moved, as onPressed is a by-value parameter that is not used again.
    options.onPressed = std::move(onPressed);
    options.tooltip = tooltip;
    options.variant = AppButtonVariant::tertiary;
    return new AppIconButton(options);
}

} // namespace kestro
