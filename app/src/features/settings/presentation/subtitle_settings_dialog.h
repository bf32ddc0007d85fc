#pragma once

#include "features/settings/domain/subtitle_settings.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace kestro {

class NativeChannel;

// Asks the host's colour dialog (method "pickColor" of its colour channel) for a colour, starting from
// argb; none when the user cancelled it or there is no host to ask.
QCoro::Task<std::optional<quint32>> pickNativeColor(std::shared_ptr<NativeChannel> channel, quint32 argb);

// Edits the subtitle look on a working copy with a live preview; "Save" publishes and stores it.
// Completes when the dialog and the saving are done.
QCoro::Task<void> manageSubtitleSettings(QWidget *context, SubtitleSettings settings);

} // namespace kestro
