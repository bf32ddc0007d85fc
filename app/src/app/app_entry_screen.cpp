#include "app/app_entry_screen.h"

#include "assets/app_assets.h"
#include "app/entrance_hold.h"
#include "app/entrance_startup.h"
#include "app/providers.h"
#include "app/shell/app_shell.h"
#include "buttons/app_button.h"
#include "widgets/app_state_card.h"
#include "errors/user_facing_error_message.h"
#include "core/theme/app_theme_context.h"
#include "engine/event_turn.h"
#include "features/onboarding/presentation/onboarding_screen.h"
#include "features/onboarding/presentation/pin_unlock_screen.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "startup/kestro_startup_screen.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

namespace kestro {

// The page the chain shows, one line a change (QT_LOGGING_RULES="kestro.entry.info=true").
Q_LOGGING_CATEGORY(entryLog, "kestro.entry", QtWarningMsg)
// What the window shows (ui_log.h).
Q_LOGGING_CATEGORY(uiLog, "kestro.ui", QtWarningMsg)

namespace {

constexpr KestroIcon kErrorIcon{0xe001};
constexpr KestroIcon kRefreshIcon{0xe5d5};

// A step's error: its title, the user sentence for the error and "Refresh" in a centred card.
QWidget *entryErrorScreen(const QString &title, std::exception_ptr error, std::function<void()> retry, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("entry-error-screen"));
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppThemeContext::of(parent).pageBackground);
    page->setPalette(palette);
    auto *button = new AppButton(appText(parent, AppText::refresh), AppButtonVariant::primary);
    button->setObjectName(QStringLiteral("entry-error-refresh"));
    button->setIcon(kRefreshIcon);
    button->setOnPressed(std::move(retry));
    auto *card = new AppStateCard(kErrorIcon, title, userFacingErrorMessage(parent, error), button, page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    return page;
}

} // namespace

QString AppEntryScreen::pageName(Page page)
{
    switch (page) {
    case Page::Loading:
        return QStringLiteral("loading");
    case Page::SourcesError:
        return QStringLiteral("sources-error");
    case Page::OnboardingError:
        return QStringLiteral("onboarding-error");
    case Page::Onboarding:
        return QStringLiteral("onboarding");
    case Page::StartupError:
        return QStringLiteral("startup-error");
    case Page::PinError:
        return QStringLiteral("pin-error");
    case Page::PinUnlock:
        return QStringLiteral("pin-unlock");
    case Page::Shell:
        return QStringLiteral("shell");
    }
    return {};
}

AppEntryScreen::AppEntryScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-entry-screen"));
    // The container is found from the parent: the entry screen is built inside the root view.
    ProviderContainer *container = ProviderContainer::of(parent);
    if (!container)
        return;
    _binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &binding) { build(binding); });
    _binding->refresh();
}

void AppEntryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *page : {_current.data(), _onScreen.data()})
        if (page)
            page->setGeometry(rect());
}

void AppEntryScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another language: the entry pages are made again with its texts (the shell follows by itself). The
    // loading page only changes its message: a language stored for the next start comes while it shows,
    // and a page shown anew then would wait on the display server, busy with the window's first frame.
    if (event->type() == QEvent::LocaleChange && _shown && _page != Page::Shell) {
        if (auto *loading = qobject_cast<KestroStartupScreen *>(_current.data()); loading && _page == Page::Loading) {
            loading->setMessage(appText(this, AppText::loading));
            return;
        }
        _shown = false;
        show(_page, _error);
    }
}

void AppEntryScreen::build(ConsumerBinding &b)
{
    // Deleting the last playlist pauses what plays and brings the window back to the shell's page.
    b.listen(sourceProfilesControllerProvider,
             [this](const std::optional<AsyncValue<QList<SourceProfile>>> &previous,
                    const AsyncValue<QList<SourceProfile>> &next) {
                 const bool hadSome = previous && previous->valueOrNull() && !previous->valueOrNull()->isEmpty();
                 const bool nowNone = next.valueOrNull() && next.valueOrNull()->isEmpty();
                 if (!hadSome || !nowNone)
                     return;
                 ProviderContainer *container = ProviderContainer::of(this);
                 if (!container)
                     return;
                 if (PlaybackEngine *player = container->read(playbackControllerProvider)->player()) {
                     detach(player->pause(), entryLog, "pausing playback");
                 }
                 QPointer<AppEntryScreen> self(this);
                 QTimer::singleShot(0, this, [self] {
                     if (!self)
                         return;
                     if (Navigator *navigator = Navigator::of(self))
                         navigator->popToFirst();
                 });
             });

    // A database file that open() had to set aside, or a folder it could not write, is told of once,
    // when the store is ready.
    b.listen(localMetadataStoreProvider,
             [this](const std::optional<AsyncValue<std::shared_ptr<LocalMetadataStore>>> &,
                    const AsyncValue<std::shared_ptr<LocalMetadataStore>> &next) {
                 if (!next.hasValue() || !*next.valueOrNull())
                     return;
                 // A folder that cannot be written: what is stored shows, and the user learns why
                 // nothing they change is kept.
                 if ((*next.valueOrNull())->takeReadOnlyNotice())
                     showAppSnackBar(this, appText(this, AppText::storageFolderReadOnly));
                 const std::optional<SetAsideDatabase> setAside = (*next.valueOrNull())->takeSetAsideDatabase();
                 if (!setAside)
                     return;
                 showAppSnackBar(this, appText(this, setAside->reason == SetAsideDatabase::Reason::Damaged
                                                         ? AppText::damagedLibraryFileSetAside
                                                         : AppText::foreignLibraryFileSetAside));
             });

    // The hold on the user begins with the entry page.
    b.read(entranceHoldProvider);
    const auto cloud = b.watch(cloudAccountSyncProvider);
    const auto profiles = b.watch(sourceProfilesControllerProvider);
    // Watched from the first build on, so the flag loads at once.
    const auto onboarding = b.watch(onboardingCompletedProvider);

    // 1. The first cloud account run, waited for only while the entrance hold lasts: a slow service or
    // provider never keeps the user on the loading page. A failed run does not stop the chain.
    if (cloud.isLoading() && !cloud.hasValue() && !cloud.hasError() && !b.watch(entranceCloudSyncProvider).hasValue())
        return show(Page::Loading);
    // 2. The playlist sources: loading only while there is no list at all.
    if (!profiles.hasValue()) {
        if (profiles.hasError() && !profiles.isLoading())
            return show(Page::SourcesError, profiles.error());
        return show(Page::Loading);
    }
    // 3. Onboarding.
    Page next = onboarding.when([](bool done) { return done ? Page::Shell : Page::Onboarding; },
                                [](std::exception_ptr) { return Page::OnboardingError; }, [] { return Page::Loading; });
    if (next != Page::Shell)
        return show(next, next == Page::OnboardingError ? onboarding.error() : nullptr);
    // 4. The entrance start-up.
    const auto startup = b.watch(entranceStartupProvider);
    next = startup.when([](Unit) { return Page::Shell; }, [](std::exception_ptr) { return Page::StartupError; },
                        [] { return Page::Loading; });
    if (next != Page::Shell)
        return show(next, next == Page::StartupError ? startup.error() : nullptr);
    // 5. Whether a parental PIN is set.
    const auto pinEnabled = b.watch(parentalPinEnabledProvider);
    next = pinEnabled.when([](bool enabled) { return enabled ? Page::PinUnlock : Page::Shell; },
                           [](std::exception_ptr) { return Page::PinError; }, [] { return Page::Loading; });
    if (next != Page::PinUnlock)
        return show(next, next == Page::PinError ? pinEnabled.error() : nullptr);
    // 6. Once unlocked, the PIN is not asked again in this run.
    const bool unlocked = b.watch(parentalUnlockProvider);
    show(unlocked ? Page::Shell : Page::PinUnlock);
}

void AppEntryScreen::show(Page page, std::exception_ptr error)
{
    if (_shown && page == _page && error == _error)
        return;
    _shown = true;
    _page = page;
    _error = error;
    // A page made for an earlier step that never showed goes.
    if (_current && _current != _onScreen)
        _current->deleteLater();
    _current = makePage(page, error);
    _current->setParent(this);
    _current->setGeometry(rect());
    // On screen, the new page is laid out and drawn in a turn of its own: making a page as large as the
    // shell and drawing it are two pieces of work, not one long stall.
    if (isVisible() && _onScreen) {
        const QPointer<QWidget> made(_current);
        runInOwnTurn(this, [this, made] {
            if (made && made == _current)
                reveal();
        });
        return;
    }
    reveal();
}

void AppEntryScreen::reveal()
{
    QWidget *previous = _onScreen;
    _onScreen = _current;
    _shownPage = _page;
    _current->show();
    if (previous && previous != _current) {
        previous->hide();
        previous->deleteLater();
    }
    if (_page == Page::PinUnlock || _page == Page::Onboarding || _page == Page::Shell)
        _current->setFocus(Qt::OtherFocusReason);
    qCInfo(entryLog, "entry page: %s", qPrintable(pageName(_page)));
    emit pageChanged(_page);
}

QWidget *AppEntryScreen::makePage(Page page, std::exception_ptr error)
{
    QPointer<AppEntryScreen> self(this);
    auto retry = [self](auto invalidateStep) {
        return [self, invalidateStep] {
            if (!self)
                return;
            if (ProviderContainer *container = ProviderContainer::of(self))
                invalidateStep(*container);
        };
    };
    switch (page) {
    case Page::Loading: {
        auto *loading = new KestroStartupScreen(AppAssets::logo(), appText(this, AppText::loading), this);
        loading->setObjectName(QStringLiteral("entry-loading-screen"));
        return loading;
    }
    case Page::SourcesError:
        return entryErrorScreen(appText(this, AppText::sourceLibraryUnavailable), error,
                                    retry([](ProviderContainer &c) { c.invalidate(sourceProfilesControllerProvider); }), this);
    case Page::OnboardingError:
        return entryErrorScreen(appText(this, AppText::failedToLoadAppState), error,
                                    retry([](ProviderContainer &c) { c.invalidate(onboardingCompletedProvider); }), this);
    case Page::StartupError:
        return entryErrorScreen(appText(this, AppText::failedToLoadAppState), error,
                                    retry([](ProviderContainer &c) { c.invalidate(entranceStartupProvider); }), this);
    case Page::PinError:
        return entryErrorScreen(appText(this, AppText::failedToLoadAppState), error,
                                    retry([](ProviderContainer &c) { c.invalidate(parentalPinEnabledProvider); }), this);
    case Page::Onboarding:
        return new OnboardingScreen(this);
    case Page::PinUnlock:
        return new PinUnlockScreen(this);
    case Page::Shell:
        break;
    }
    return new AppShell(this);
}

} // namespace kestro
