#pragma once

// Switching tabs from the pages when the tab may need a playlist.

#include "features/navigation/application/shell_tab.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace kestro {

// The one way pages switch tabs when a playlist may be needed (the home tiles, the settings
// shortcut): live TV, movies, series and favourites first ask for a playlist
// (ensurePlaylistForNavigation); the tab is selected when that gives true and context still lives.
// Home, Playlists and Settings are selected at once.
QCoro::Task<void> selectAppDestination(QWidget *context, int index);

// True when a playlist is selected. Otherwise asks "Add your first playlist?" over context's
// navigator; "Add Playlist" opens the Playlists tab. Gives false in that case in any way: the tab
// asked for is never opened from here.
QCoro::Task<bool> ensurePlaylistForNavigation(QWidget *context);

// The settings action of a page: opens the Settings tab (selectAppDestination with tab 6), then, while
// context still lives, closes the routes of its navigator down to the first.
QCoro::Task<void> openSectionSettings(QWidget *context);

// Whether the tab needs a selected playlist before selectAppDestination opens it.
constexpr bool shellTabNeedsPlaylist(int index)
{
    return index >= ShellTab::liveTv && index <= ShellTab::favorites;
}

} // namespace kestro
