/*
 * Maps each shell tab to the screen class it shows. applicationShellPages fills a table of
 * factories, shellPagesProvider shares that table as a constant object, and build runs the factory
 * of the tab it is asked for. Filling the table constructs no screen; a screen comes into being
 * only when build is called with its tab.
 */
#include "app/shell/shell_pages.h"

#include "features/channels/presentation/channel_list_screen.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "features/home/presentation/home_screen.h"
#include "features/library/presentation/media_library_screen.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/sources/presentation/source_profiles_screen.h"

#include <QWidget>

namespace kestro {

QWidget *ShellPages::build(int index, QWidget *parent) const
{
    // The range is checked before the cast, since -1 would otherwise become a huge array position.
    if (index >= 0 && index < ShellTab::count) {
        const ShellPageFactory &factory = factories[static_cast<std::size_t>(index)];
        // Calling an empty std::function throws, so an unset slot is skipped. An unset slot, a
        // factory that returns nullptr and an index out of range all end at the blank page, so the
        // caller gets a widget in each case.
        if (factory)
            if (QWidget *page = factory(parent))
                return page;
    }
    // Until the tab's screen exists: a page with nothing on it.
    return new QWidget(parent);
}

ShellPages applicationShellPages()
{
    ShellPages pages;
    // One line per tab screen.
    pages.factories[ShellTab::home] = [](QWidget *parent) { return new HomeScreen(parent); };
    pages.factories[ShellTab::playlists] = [](QWidget *parent) { return new SourceProfilesScreen(parent); };
    pages.factories[ShellTab::liveTv] = [](QWidget *parent) { return new ChannelListScreen(parent); };
    pages.factories[ShellTab::favorites] = [](QWidget *parent) { return new FavoritesScreen(parent); };
    pages.factories[ShellTab::settings] = [](QWidget *parent) { return new SettingsScreen(parent); };
    // Movies and series share one screen class and differ only in the section passed.
    pages.factories[ShellTab::movies] = [](QWidget *parent) { return new MediaLibraryScreen(LibrarySection::movies, parent); };
    pages.factories[ShellTab::series] = [](QWidget *parent) { return new MediaLibraryScreen(LibrarySection::series, parent); };
    return pages;
}

const Provider<std::shared_ptr<const ShellPages>> shellPagesProvider(
    [](Ref) { return std::make_shared<const ShellPages>(applicationShellPages()); });

} // namespace kestro
