#pragma once

#include "kit/kestro_icons.h"

#include <QString>

#include <functional>

class QWidget;

namespace kestro {

// A labelled action of the page frame's cards and dialogs: primary (accent fill) or secondary.
QWidget *appActionButton(const QString &label, KestroIcon icon, bool primary, std::function<void()> onPressed);

// A square icon action of the page frame (tertiary look), its tooltip also its accessible name.
QWidget *appTertiaryIconButton(KestroIcon icon, const QString &tooltip, std::function<void()> onPressed);

} // namespace kestro
