/*
 * Maps the two flags of a dialog button to an AppButton look, and stores the secondary flag as a
 * dynamic property that AppModal::orderedActions reads.
 */
#include "dialogs/app_modal_button.h"

#include "dialogs/app_modal.h"

namespace kestro {

AppButtonVariant AppModalButton::variantFor(bool destructive, bool secondary)
{
    // Destructive wins for the look only: a button with both flags looks destructive but is still
    // placed among the secondary ones.
    if (destructive)
        return AppButtonVariant::destructive;
    return secondary ? AppButtonVariant::secondary : AppButtonVariant::primary;
}

AppModalButton::AppModalButton(const QString &label, std::function<void()> onPressed, KestroIcon icon,
                               bool destructive, bool secondary, QWidget *parent)
    : AppButton(label, variantFor(destructive, secondary), std::move(onPressed), parent), _destructive(destructive),
      _secondary(secondary)
{
    setIcon(icon);
    setSingleLine(false);
    setLoading(false);
    setProperty(appModalSecondaryProperty, secondary);
}

} // namespace kestro
