/*
 * Switches the shell's tab on behalf of a widget, holding back tabs that need a playlist while no
 * source profile is selected. openSectionSettings goes through selectAppDestination, which asks
 * ensurePlaylistForNavigation when the tab needs it. The widget can be destroyed during a wait, so
 * a QPointer is tested before it is used again.
 */
#include "features/navigation/application/playlist_navigation.h"

#include "features/navigation/application/shell_tab.h"
#include "features/sources/application/source_providers.h"
#include "features/navigation/presentation/playlist_required_dialog.h"
#include "navigation/navigator.h"
#include "state/provider_container.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

QCoro::Task<void> selectAppDestination(QWidget *context, int index)
{
    QPointer<QWidget> alive(context);
    if (shellTabNeedsPlaylist(index)) {
        auto check = ensurePlaylistForNavigation(context);
        const bool ready = co_await std::move(check);
        if (!ready)
            co_return;
    }
    if (!alive)
        co_return;
    if (ProviderContainer *container = ProviderContainer::of(alive))
        container->notifier(shellTabProvider)->select(index);
}

QCoro::Task<void> openSectionSettings(QWidget *context)
{
    QPointer<QWidget> alive(context);
    auto select = selectAppDestination(context, ShellTab::settings);
    co_await std::move(select);
    if (!alive)
        co_return;
    // Runs even if the tab did not change, as selectAppDestination returns no result.
    if (Navigator *navigator = Navigator::of(alive))
        navigator->popToFirst();
}

QCoro::Task<bool> ensurePlaylistForNavigation(QWidget *context)
{
    QPointer<QWidget> alive(context);
    ProviderContainer *container = context ? ProviderContainer::of(context) : nullptr;
    // Without a container the profile cannot be read, so the answer is no and the caller keeps its
    // current tab.
    if (!container)
        co_return false;
    if (container->read(selectedSourceProfileProvider))
        co_return true;
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return false;
    auto dialog = showPlaylistRequiredDialog(navigator);
    const bool addPlaylist = co_await std::move(dialog);
    if (addPlaylist && alive)
        if (ProviderContainer *current = ProviderContainer::of(alive))
            current->notifier(shellTabProvider)->select(ShellTab::playlists);
    // False even when the user chose to add a playlist: the playlists tab is now selected, and
    // true would make selectAppDestination replace it with the index first asked for.
    co_return false;
}

} // namespace kestro
