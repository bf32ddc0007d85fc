#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kestro {

// Asks the user for one playlist file (".m3u" or ".m3u8"); none when they cancel.
using PlaylistFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

// The system's open-file dialog, shown without a nested event loop.
QCoro::Task<std::optional<QString>> pickPlaylistFileWithSystemDialog(QWidget *parent);

// The picker the playlist form uses; tests put their own in.
extern const Provider<PlaylistFilePicker> playlistFilePickerProvider;

} // namespace kestro
