#pragma once

namespace kestro {

// Logs, in the kestro.ui category (ui_log.h), each sentence the program shows the user when it shows
// it: a notification card ("notice: ..."), a state card of a page ("state card: title | message") and
// the player's failure notice ("playback notice: title | message"). Installed once per process (both
// windows), only when the category is on.
void installNoticeLog();

} // namespace kestro
