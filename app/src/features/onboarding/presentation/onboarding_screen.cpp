/*
 * Builds the welcome page and, on its button, stores that onboarding is complete. A press goes
 * through startSetup(), which finds the page's container and detaches completeOnboarding(); that
 * saves through the profiles repository and then invalidates the provider of the completed flag.
 * The page does not close itself here: the invalidated provider is the only signal it gives.
 */
#include "features/onboarding/presentation/onboarding_screen.h"

#include "assets/app_assets.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "core/theme/app_theme_context.h"
#include "l10n/app_localizations.h"
#include "ports/source_profiles_repository.h"
#include "startup/setup_presentation.h"
#include "buttons/app_button.h"
#include "core/async/detach.h"
#include "services/ui_log.h"

#include <QPointer>

namespace kestro {

namespace {

constexpr KestroIcon kArrowForward{0xe5c8};
constexpr KestroIcon kArrowBack{0xe5c4}; // the forward arrow of right-to-left text

// Takes both pointers by value, so they live in the coroutine's frame across the co_await, during
// which the page or the container may go away.
QCoro::Task<void> completeOnboarding(QPointer<OnboardingScreen> page, QPointer<ProviderContainer> container)
{
    try {
        const std::shared_ptr<SourceProfilesRepository> profiles = container->read(sourceProfilesRepositoryProvider);
        QCoro::Task<void> saving = profiles->completeOnboarding();
        co_await std::move(saving);
        // Runs only after the save has finished, because a provider read again earlier could still
        // find the old value; a failed save throws past it.
        if (container)
            container->invalidate(onboardingCompletedProvider);
    } catch (const std::exception &error) {
        // The page stays as it is; the user can press again.
        qWarning("completing onboarding failed: %s", error.what());
    }
    (void)page;
}

} // namespace

OnboardingScreen::OnboardingScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding-screen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppThemeContext::of(this).pageBackground);
    setPalette(palette);

    auto *start = new AppButton(appText(this, AppText::startSetup), AppButtonVariant::primary);
    start->setIcon(layoutDirection() == Qt::RightToLeft ? kArrowBack : kArrowForward);
    start->setSingleLine(true); // the label does not scroll
    start->setObjectName(QStringLiteral("complete-onboarding-button"));
    start->setOnPressed([this] { startSetup(); });
    // The page's focus is the button's: on first start Enter or Space presses it, no Tab first.
    setFocusProxy(start);
    SetupPresentation::Texts texts{
        .headline = appText(this, AppText::yourPlaylistsYourScreen),
        .message = appText(this, AppText::connectYourPlaylistToStartWatching),
        .liveLabel = appText(this, AppText::liveTV),
        .moviesLabel = appText(this, AppText::movies),
        .seriesLabel = appText(this, AppText::series),
        .note = appText(this, AppText::mediaPlayerOnlyNotice),
    };
    _presentation = new SetupPresentation(AppAssets::logo(), texts, start, this);
}

void OnboardingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The presentation is in no layout, so it gets the page's size by hand here.
    _presentation->setGeometry(rect());
}

void OnboardingScreen::startSetup()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    // Detached because a button press cannot wait for a coroutine; a std::exception from the save
    // is already caught and logged inside it.
    detach(completeOnboarding(QPointer<OnboardingScreen>(this), QPointer<ProviderContainer>(container)), uiLog,
           "completing the first start");
}

} // namespace kestro
