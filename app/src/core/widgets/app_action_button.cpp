/*
 * Makes two preset forms of ReferencePlaybackAction and returns them as plain widgets. Neither
 * gets a parent here, so the caller has to put the button into a layout or parent, or delete it.
 */
#include "core/widgets/app_action_button.h"

#include "player/reference_playback_action.h"

namespace kestro {

QWidget *appActionButton(const QString &label, KestroIcon icon, bool primary, std::function<void()> onPressed)
{
    auto *button = new ReferencePlaybackAction(label, icon);
    button->setAlwaysShowLabel(true);
    button->setSelected(primary);
    // Exactly one of selected and neutral is on, depending on primary.
    button->setNeutral(!primary);
    button->setOnPressed(std::move(onPressed));
    return button;
}

QWidget *appTertiaryIconButton(KestroIcon icon, const QString &tooltip, std::function<void()> onPressed)
{
    auto *button = new ReferencePlaybackAction(tooltip, icon);
    button->setIconOnly(true);
    button->setNeutral(true);
    button->setToolTip(tooltip);
    button->setOnPressed(std::move(onPressed));
    return button;
}

} // namespace kestro
