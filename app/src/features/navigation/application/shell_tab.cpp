/*
 * Changes the shell's tab at once and, on leaving live TV, movies or series, has the playback
 * controller leave the page and clears the selected channel in a later task.
 */
#include "features/navigation/application/shell_tab.h"

#include "features/player/application/player_providers.h"
#include "services/state_tasks.h"

#include <QPointer>

namespace kestro {

// ---- ShellTabNotifier

void ShellTabNotifier::select(int index)
{
    const int left = state();
    if (index == left)
        return;
    setState(index);
    // Only the tab being left counts, not the one opened: 3 to 6 goes on to the playback, 5 to 3
    // ends here.
    if (left < 2 || left > 4)
        return;
    QPointer<ProviderContainer> container(&containerOf(ref()));
    later([container] {
        if (!container || container->isDisposed() || !container->exists(playbackControllerProvider))
            return;
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        // Leaving the tab while nothing plays only changes the tab.
        if (!controller->state() || !controller->state()->source)
            return;
        controller->leavePage();
        container->notifier(selectedChannelProvider)->set(std::nullopt);
    });
}

const NotifierProvider<ShellTabNotifier> shellTabProvider;

} // namespace kestro
