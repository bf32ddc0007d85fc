/*
 * Decides what pressing a catalogue tile does and carries out the downloads. Opening a section
 * reads its saved snapshot and then asks, downloads or switches tab; refreshing a section skips
 * the questions. Both paths share one download routine, which publishes its progress through the
 * download state notifier and tells the outcome in a snack bar. Reloading the whole home page is a
 * separate path that ends in a restart. The page may vanish during each wait, so it is tested
 * before it is used again.
 */
#include "features/home/presentation/home_screen_parts.h"

#include "assets/app_assets.h"
#include "features/home/application/home_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "features/navigation/application/playlist_navigation.h"
#include "features/navigation/application/shell_tab.h"
#include "errors/user_facing_error_message.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/home/application/home_rules.h"
#include "home/catalog_progress_scope.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "startup/reload_flow.h"

#include <QCoro/QCoroFuture>

namespace kestro {

namespace {

// Takes shared pointers by value, so the coroutine keeps both objects alive without the page. The
// restart is reached only if the refresh ends without an exception.
QCoro::Task<void> reloadAndRestart(std::shared_ptr<HomeRefreshController> refresh, std::shared_ptr<AppRestart> restart)
{
    co_await refresh->refresh();
    co_await restart->restart();
}

} // namespace

// Checks the cases in a fixed order: no playlist, a download under way, nothing saved, a saved
// copy due for refresh, and last a usable copy, which opens directly.
QCoro::Task<void> HomeScreen::openHomeSection(HomeCatalogSection section, int tab)
{
    QPointer<HomeScreen> self(this);
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return;
    // Without a selected playlist the user is sent to that step, and the section is not opened
    // afterwards by this call.
    if (!container->read(selectedSourceProfileProvider)) {
        co_await ensurePlaylistForNavigation(this);
        co_return;
    }
    if (container->notifier(catalogDownloadStateProvider)->stateFor(section).phase == CatalogDownloadPhase::downloading)
        co_return;
    const Clock *clock = container->read(appEnvironmentProvider)->clock;
    CatalogCacheSnapshot snapshot;
    try {
        // The item count and sync time decide everything below, so a failed read ends the action
        // with no prompt and no tab change.
        snapshot = co_await container->future(catalogCacheSnapshotProvider(section));
    } catch (const std::exception &error) {
        qCWarning(homeLog, "could not read the saved catalogue: %s", error.what());
        co_return;
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(static_cast<int>(section));
    const QString lower = label.toLower();

    // Shows a question and returns the raw route result, whose type tells the buttons apart. The
    // lambda is a named local of this coroutine, so its captured pointer stays in place while the
    // call is awaited.
    auto prompt = [this](QString title, QString message, QString confirm,
                         std::optional<QString> alternate) -> QCoro::Task<std::optional<std::any>> {
        QPointer<Navigator> nav(Navigator::of(this));
        if (!nav)
            co_return std::nullopt;
        // Decides the type of a confirmation: int when there is a third button, otherwise bool.
        // The checks after each prompt call must match this.
        const bool hasAlternate = alternate.has_value();
        const QString cancel = appText(this, AppText::cancel);
        RouteBuilder builder = [nav, title, message, confirm, alternate, hasAlternate, cancel]() -> QWidget * {
            QList<QWidget *> actions;
            if (alternate) {
                auto *use = new AppModalButton(*alternate, [nav] {
                    if (nav)
                        nav->pop(static_cast<int>(PromptAction::alternate));
                }, {}, false, true);
                use->setObjectName(QStringLiteral("home-prompt-alternate"));
                actions.append(use);
            }
            auto *cancelButton = new AppModalButton(cancel, [nav] {
                // An empty any holds neither a bool nor an int, so both callers treat it as no
                // answer.
                if (nav)
                    nav->pop(std::any());
            }, {}, false, true);
            cancelButton->setObjectName(QStringLiteral("home-prompt-cancel"));
            actions.append(cancelButton);
            auto *confirmButton = new AppModalButton(confirm, [nav, hasAlternate] {
                if (!nav)
                    return;
                if (hasAlternate)
                    nav->pop(static_cast<int>(PromptAction::confirm));
                else
                    nav->pop(true);
            });
            confirmButton->setObjectName(QStringLiteral("home-prompt-confirm"));
            actions.append(confirmButton);
            AppModalOptions options;
            options.title = title;
            options.icon = downloadIcon;
            options.body = messageBody(message);
            options.actions = actions;
            KestroModal *modal = AppModal::create(nav, options);
            modal->setObjectName(QStringLiteral("home-catalog-prompt"));
            return modal;
        };
        co_return co_await nav->push(ModalRoute::create(std::move(builder)));
    };

    // (The texts are made before each wait: braced arguments inside a co_await expression trip GCC 12.)
    if (snapshot.itemCount <= 0) {
        const QString title = texts.text(AppText::downloadSectionQuestion, {{u"section", label}});
        const QString message = texts.text(AppText::thisSavesTheSectionCatalogOn, {{u"section", lower}});
        const QString confirm = texts.text(AppText::download);
        const std::optional<std::any> answer = co_await prompt(title, message, confirm, std::nullopt);
        // The type is compared before the cast, because any_cast throws when the stored type
        // differs.
        if (!self || !answer || answer->type() != typeid(bool) || !std::any_cast<bool>(*answer))
            co_return;
        co_await runSectionDownload(section, false);
        co_return;
    }
    // Reached only when at least one item is saved, which is why using the saved copy can be
    // offered.
    if (needsWeeklyRefresh(snapshot.lastSyncedAt, clock->nowMicros())) {
        const QString title = texts.text(AppText::updateSectionQuestion, {{u"section", label}});
        const QString message = texts.text(AppText::aSavedSectionCatalogAlreadyExists, {{u"section", lower}});
        const QString confirm = texts.text(AppText::updateNow);
        const QString alternate = texts.text(AppText::useSaved);
        const std::optional<std::any> answer = co_await prompt(title, message, confirm, alternate);
        if (!self || !answer || answer->type() != typeid(int))
            co_return;
        // The alternate answer, 1, opens the saved copy at once. Confirm, 0, downloads with update
        // set to false, so the wording is that of a download and live TV goes on to its tab.
        if (std::any_cast<int>(*answer) == static_cast<int>(PromptAction::alternate))
            selectTab(tab);
        else
            co_await runSectionDownload(section, false);
        co_return;
    }
    selectTab(tab);
}

// Updates without asking. It does nothing when no playlist is selected or the section is already
// downloading.
QCoro::Task<void> HomeScreen::refreshHomeSection(HomeCatalogSection section)
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container || !container->read(selectedSourceProfileProvider))
        co_return;
    if (container->notifier(catalogDownloadStateProvider)->stateFor(section).phase == CatalogDownloadPhase::downloading)
        co_return;
    co_await runSectionDownload(section, true);
}

// Downloads one section and reports the result. The update flag picks the wording and also whether
// a live TV download ends by opening its tab.
QCoro::Task<void> HomeScreen::runSectionDownload(HomeCatalogSection section, bool update)
{
    QPointer<HomeScreen> self(this);
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(static_cast<int>(section));
    const QString lower = label.toLower();
    // Both objects are held by shared pointer, so the final state can be recorded even if the page
    // is destroyed during the download.
    std::shared_ptr<CatalogDownloadStateNotifier> states = container->notifier(catalogDownloadStateProvider);
    std::shared_ptr<CatalogSyncController> sync = container->read(catalogSyncControllerProvider);
    QPointer<ProviderContainer> guard(container);

    const QString downloading =
        texts.text(update ? AppText::updatingSection : AppText::downloadingSection, {{u"section", lower}});
    // Set before the first wait, so that another press during the download finds the section busy
    // and returns.
    states->setDownloading(section, downloading);
    std::exception_ptr failure;
    int count = 0;
    try {
        const CatalogDownloadResult result = co_await sync->downloadSection(section);
        count = result.count;
        // Drops the cached snapshot, so the next opening reads the new item count and sync time
        // instead of asking again on old values.
        if (guard)
            guard->invalidate(catalogCacheSnapshotProvider(section));
        states->setReady(section, count);
    } catch (...) {
        // The exception is only stored here, because C++ does not allow co_await inside a handler
        // and the failure path has to wait before it shows its message.
        failure = std::current_exception();
    }
    if (failure) {
        // The saved catalogue stays as it was.
        states->setFailed(section, texts.text(update ? AppText::updateFailedTryAgain : AppText::downloadFailedTryAgain));
        if (!self)
            co_return;
        // The message waits until the progress scope is idle, and the page is tested again after
        // that wait.
        co_await CatalogProgressScope::whenIdle(self);
        if (!self)
            co_return;
        const QString reason = userFacingErrorMessage(self, failure);
        const QString sentence = texts.text(update ? AppText::failedToUpdateSectionError : AppText::failedToDownloadSectionError,
                                            {{u"section", lower}, {u"error", reason}});
        showAppSnackBar(self, sentence);
        co_return;
    }
    if (!self)
        co_return;
    co_await CatalogProgressScope::whenIdle(self);
    if (!self)
        co_return;
    QString done;
    // An update reports success whatever the count. For a first download, 120 items give the ready
    // text and 0 items give the text saying that nothing was returned.
    if (update)
        done = texts.text(AppText::sectionUpdated, {{u"section", label}});
    else if (count != 0)
        done = texts.text(AppText::sectionIsReady, {{u"section", label}});
    else
        done = texts.text(AppText::noSectionContentWasReturnedFor, {{u"section", lower}});
    showAppSnackBar(self, done);
    // Only a live TV download that is not an update continues to its tab; the other sections leave
    // the user on the home page.
    if (update || section != HomeCatalogSection::liveTv)
        co_return;
    co_await CatalogProgressScope::whenIdle(self);
    if (self)
        self->selectTab(ShellTab::liveTv);
}

// Asks for confirmation, then reloads everything and restarts. A reload already in progress makes
// this call return at once.
QCoro::Task<void> HomeScreen::refreshHome()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container || container->read(homeRefreshControllerProvider).isLoading())
        co_return;
    std::shared_ptr<HomeRefreshController> refresh = container->notifier(homeRefreshControllerProvider);
    std::shared_ptr<AppRestart> restart = container->read(appRestartProvider);
    // Read here: the dialog's body is not yet in the window when its buttons are made.
    const QString cancelLabel = appText(this, AppText::cancel);
    const QString reloadLabel = appText(this, AppText::reload);
    ReloadActionsBuilder actions = [cancelLabel, reloadLabel](QWidget *dialog) {
        // The navigator is looked up from the dialog at the moment of the click, when the dialog
        // is in the window. The guarded pointer covers a dialog that has already gone.
        QPointer<QWidget> where(dialog);
        auto *cancel = new AppModalButton(cancelLabel, [where] {
            if (Navigator *nav = where ? Navigator::of(where) : nullptr)
                nav->pop(false);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("reload-cancel"));
        auto *reload = new AppModalButton(reloadLabel, [where] {
            if (Navigator *nav = where ? Navigator::of(where) : nullptr)
                nav->pop(true);
        }, refreshIcon);
        reload->setObjectName(QStringLiteral("reload-confirm"));
        return QList<QWidget *>{cancel, reload};
    };
    // Named, not temporaries: this compiler destroys a temporary argument of a coroutine call inside
    // co_await once more after the call, which released the notifier and the restart one time too many.
    QImage logo = AppAssets::logo();
    // Nothing runs yet: the operation is handed to confirmLibraryReload. It captures the two
    // shared pointers and not the page, so it does not depend on the page still existing.
    ReloadOperation operation = [refresh, restart] { return reloadAndRestart(refresh, restart); };
    co_await confirmLibraryReload(this, std::move(actions), std::move(logo), std::move(operation));
}

} // namespace kestro
