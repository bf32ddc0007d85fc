#pragma once

#include <QCoro/QCoroTask>

namespace kestro {

class Navigator;

// "Add your first playlist?" over the navigator, with "Cancel" (false) and "Add Playlist" (true).
// Closing it any other way gives false.
QCoro::Task<bool> showPlaylistRequiredDialog(Navigator *navigator);

} // namespace kestro
