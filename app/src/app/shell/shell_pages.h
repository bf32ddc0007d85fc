#pragma once

// The pages of the tab shell, one factory per tab: the seam where each tab's screen is put in.
//
// The shell's folder, app/src/app/shell, also holds the shell's side of what the shared widgets ask of
// it (shell_navigation.cpp); the tab shown and switching it from the pages are the navigation feature's
// (features/navigation).

#include "features/navigation/application/shell_tab.h"
#include "state/providers.h"

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace kestro {

// Builds the page of one tab as a child of parent (which already lies in the window, so the page
// finds the window's container and theme in its constructor). The shell calls it once, the first
// time the tab is shown, and keeps the page for as long as the shell lives.
using ShellPageFactory = std::function<QWidget *(QWidget *parent)>;

// The factories of the seven tabs. A tab without a factory shows an empty page.
struct ShellPages {
    std::array<ShellPageFactory, ShellTab::count> factories;

    // The page of tab index: its factory's page, or an empty page.
    QWidget *build(int index, QWidget *parent) const;
};

// The screens of the application's tabs: 0 HomeScreen, 1 SourceProfilesScreen (not embedded),
// 2 ChannelListScreen, 3 and 4 MediaLibraryScreen for movies and series, 5 FavoritesScreen,
// 6 SettingsScreen. Each screen puts its line into this function (shell_pages.cpp).
ShellPages applicationShellPages();

// What the shell of a window builds its tabs with; tests override it.
extern const Provider<std::shared_ptr<const ShellPages>> shellPagesProvider;

} // namespace kestro
