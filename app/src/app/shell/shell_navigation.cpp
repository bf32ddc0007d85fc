#include "widgets/shell_navigation.h"

#include "app/providers.h"
#include "features/navigation/application/playlist_navigation.h"
#include "app/shell/shell_pages.h"
#include "state/consumer_binding.h"
#include "state/provider_container.h"

namespace kestro {

namespace {

// The tab shell of the application: its tab state, the settings action and the playlist list.
class ApplicationShellNavigation final : public ShellNavigation {
public:
    void selectTab(ProviderContainer &container, int tab) const override
    {
        container.notifier(shellTabProvider)->select(tab);
    }
    void selectHome(ProviderContainer &container) const override
    {
        container.notifier(shellTabProvider)->select(ShellTab::home);
    }
    QCoro::Task<void> openSettings(QWidget *context) const override { return openSectionSettings(context); }
    // While at least one playlist exists (the playlist list loaded and not empty).
    bool framesSubpages(ConsumerBinding &binding) const override
    {
        const auto profiles = binding.watch(sourceProfilesControllerProvider);
        return profiles.isData() && !profiles.valueOrNull()->isEmpty();
    }
};

} // namespace

const Provider<std::shared_ptr<const ShellNavigation>> shellNavigationProvider(
    [](Ref) { return std::shared_ptr<const ShellNavigation>(std::make_shared<const ApplicationShellNavigation>()); });

} // namespace kestro
