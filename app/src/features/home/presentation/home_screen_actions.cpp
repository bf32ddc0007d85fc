/*
 * Runs the header's and footer's actions as coroutines that start from the page, open a modal or a
 * search through the window's navigator, and act on what comes back. The confirmation dialog
 * returns its answer as the route's result, while the language and About dialogs act inside their
 * own button callbacks. The page, the navigator or the container can be destroyed during any wait,
 * so what is needed later is copied or held by shared pointer beforehand, and guarded pointers are
 * tested after it. Search is the exception to the dialog pattern: it shows its view while the item
 * list is still being gathered.
 */
#include "features/home/presentation/home_screen_parts.h"

#include "about/app_about_content.h"
#include "assets/app_assets.h"
#include "features/account/application/device_access_identity.h"
#include "features/channels/application/channel_providers.h"
#include "features/library/application/library_providers.h"
#include "features/player/application/player_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "buttons/app_button.h"
#include "errors/user_facing_error_message.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/library/presentation/media_details_navigation.h"
#include "home/reference_controls.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "plugins/url_launcher/url_launcher.h"
#include "core/async/detach.h"

#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QVBoxLayout>

namespace kestro {

// Closes the application only after an explicit yes: the cancel button pops false, and a dialog
// that ends without a value gives an empty optional, which counts as no.
QCoro::Task<void> HomeScreen::closeApp()
{
    QPointer<HomeScreen> self(this);
    QPointer<Navigator> nav(Navigator::of(this));
    ProviderContainer *container = ProviderContainer::of(this);
    if (!nav || !container)
        co_return;
    // Taken before the dialog opens, so nothing has to be read from the container after the wait.
    // The shared pointer keeps the object alive in the coroutine frame.
    std::shared_ptr<AppRestart> restart = container->read(appRestartProvider);
    // The builder captures the guarded navigator and not the page, so it takes its texts from the
    // navigator.
    RouteBuilder builder = [nav]() -> QWidget * {
        auto *cancel = new AppModalButton(appText(nav, AppText::cancel), [nav] {
            if (nav)
                nav->pop(false);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("exit-cancel"));
        auto *exit = new AppModalButton(appText(nav, AppText::exitApp), [nav] {
            if (nav)
                nav->pop(true);
        }, powerIcon, true);
        exit->setObjectName(QStringLiteral("exit-confirm"));
        for (AppModalButton *button : {cancel, exit})
            button->setFixedWidth(140);
        AppModalOptions options;
        options.title = appText(nav, AppText::exitAppQuestion);
        options.icon = powerIcon;
        options.body = messageBody(appText(nav, AppText::playbackWillStopAndTheApp));
        options.actions = {cancel, exit};
        options.maxWidth = 480;
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("exit-dialog"));
        return modal;
    };
    const std::optional<bool> answer = co_await nav->push<bool>(ModalRoute::create(std::move(builder)));
    // The page is tested along with the answer: if it went away while the question was open, even
    // a confirmed exit does nothing.
    if (!answer.value_or(false) || !self)
        co_return;
    // A refused close is told in one sentence; it never leaves this handler.
    std::exception_ptr failure;
    try {
        co_await restart->close();
    } catch (const std::exception &error) {
        qCWarning(homeLog, "the host refused to close: %s", error.what());
        failure = std::current_exception();
    } catch (...) {
        qCWarning(homeLog, "the host refused to close");
        failure = std::current_exception();
    }
    // Closing was a second wait, so the page is tested again before the message is shown on it.
    if (failure && self)
        showAppSnackBar(self, userFacingErrorMessage(self, failure));
}

// Shows one row per language and applies the choice at once from that row's callback. The dialog's
// result is not used, so dismissing it leaves the language unchanged.
QCoro::Task<void> HomeScreen::chooseLanguage()
{
    QPointer<Navigator> nav(Navigator::of(this));
    ProviderContainer *container = ProviderContainer::of(this);
    if (!nav || !container)
        co_return;
    // Compared with each row's code to mark the current one: with "fr" only the French row is
    // shown as selected.
    const QString current = appLanguageCode(AppLocalizations::of(this).language());
    std::shared_ptr<PreferredLocaleNotifier> locale = container->notifier(preferredLocaleProvider);
    RouteBuilder builder = [nav, current, locale]() -> QWidget * {
        auto *body = new QWidget;
        auto *rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // The names are fixed strings and not localized texts, so each language reads the same
        // whatever the current language is. The code also ends the row's object name, as in
        // home-language-fr.
        const std::pair<const char *, QString> languages[] = {
            {"en", QStringLiteral("English")},
            {"fr", QStringLiteral("Français")},
            {"es", QStringLiteral("Español")},
            {"ar", QStringLiteral("العربية")},
        };
        for (const auto &[code, name] : languages) {
            const QString languageCode = QString::fromLatin1(code);
            // The locale is set before the dialog is popped, and the notifier is held by shared
            // pointer, so the choice still applies when the navigator is gone.
            auto *option = new AppModalOption({name, QString(), {}, languageCode == current, [nav, locale, languageCode] {
                locale->setLocale(QLocale(languageCode));
                if (nav)
                    nav->pop();
            }});
            option->setObjectName(QStringLiteral("home-language-") + languageCode);
            rows->addWidget(option);
        }
        AppModalOptions options;
        options.title = appText(nav, AppText::language);
        options.icon = languageIcon;
        options.body = body;
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("home-language-dialog"));
        return modal;
    };
    co_await nav->push(ModalRoute::create(std::move(builder)));
}

// Collects everything the About dialog shows into one options value before opening it. Playlist,
// identity and expiry are read once here, so the options do not follow later provider changes.
QCoro::Task<void> HomeScreen::openInfo()
{
    QPointer<Navigator> nav(Navigator::of(this));
    ProviderContainer *container = ProviderContainer::of(this);
    if (!nav || !container)
        co_return;
    const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
    const AsyncValue<std::optional<DeviceAccessIdentity>> identity = container->read(deviceAccessIdentityProvider);
    const AsyncValue<std::optional<Instant>> expiry = container->read(selectedPlaylistExpiryProvider);
    std::shared_ptr<NativeChannel> channel = container->read(appEnvironmentProvider)->windowChannel;
    QPointer<HomeScreen> page(this);

    AppAboutContent::Options about;
    // Only a loader is stored: the metadata is read when the content calls it. The captured shared
    // pointer keeps the channel alive until then.
    about.metadataLoader = [channel] { return installedMetadata(channel); };
    about.logo = AppAssets::logo();
    // Two conditions are needed, because the provider can still be loading or have failed, and a
    // finished read can still hold no identity. In those cases the identity is left unset.
    if (identity.isData() && identity.requireValue()) {
        const DeviceAccessIdentity &id = *identity.requireValue();
        about.identity = AppAboutContent::Identity{id.deviceIdentifier, id.deviceKey, id.websiteAddress, id.supportAddress};
    }
    if (profile)
        about.playlistName = profile->name;
    if (expiry.isData())
        about.playlistExpiry = expiry.requireValue();
    about.wideTextScale = 1.4;
    // A mailto address must pass aboutLinkIsUsable and then goes to the desktop's handler; any
    // other scheme goes to UrlLauncher. A rejected address, a false result and an exception all
    // end in the same message.
    about.onOpenLink = [nav, page](const QString &address) {
        const QUrl url(address);
        bool opened = false;
        try {
            opened = url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0
                         ? aboutLinkIsUsable(address) && QDesktopServices::openUrl(url)
                         : UrlLauncher().launch(url);
        } catch (...) {
            opened = false;
        }
        // The message is attached to the content of the topmost route, so each pointer on the way
        // there is tested first.
        if (!opened && nav && nav->top() && nav->top()->content())
            showAppSnackBar(nav->top()->content(), appText(nav, AppText::supportUnavailable));
        Q_UNUSED(page);
    };
    const QString hub = appText(this, AppText::openPlaylistHub);
    const QString title = appText(this, AppText::aboutApp);
    // The lambda is mutable because it stores the new button in its own captured copy of the
    // options.
    auto builder = [nav, about, hub, title, page]() mutable -> QWidget * {
        // The dialog is popped before the tab changes. Navigator and page are tested separately,
        // since either may be gone by the time of the click.
        auto *action = new AppButton(hub, AppButtonVariant::primary, [nav, page] {
            if (nav)
                nav->pop();
            if (page)
                page->selectTab(ShellTab::playlists);
        });
        action->setObjectName(QStringLiteral("about-open-playlist-hub"));
        action->setIcon(playlistIcon);
        about.action = action;
        auto *content = new AppAboutContent(about);
        AppModalOptions options;
        options.title = title;
        options.icon = infoIcon;
        options.body = content;
        options.maxWidth = 1400;
        options.maxHeight = 950;
        options.scrollable = false;
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("about-dialog"));
        return modal;
    };
    co_await nav->push(ModalRoute::create(std::move(builder)));
}

// Starts two detached coroutines joined by one future: the first fills it with items, the second
// shows the search on it. The search therefore need not wait for the catalogues before it starts.
void HomeScreen::searchLibrary()
{
    auto promise = std::make_shared<QPromise<QList<ReferenceSearchItem>>>();
    promise->start();
    QFuture<QList<ReferenceSearchItem>> items = promise->future();
    // The lambda has no captures on purpose: its parameters are copied into the coroutine frame,
    // whereas captures would live in the temporary lambda and be gone after the first suspension.
    auto building = [](QPointer<HomeScreen> self,
                       std::shared_ptr<QPromise<QList<ReferenceSearchItem>>> promise) -> QCoro::Task<void> {
        try {
            if (!self)
                throw std::runtime_error("the home page is gone");
            QList<ReferenceSearchItem> list = co_await self->searchItems();
            promise->addResult(list);
        } catch (...) {
            // A failure travels through the future to the search instead of reaching detach.
            promise->setException(std::current_exception());
        }
        promise->finish();
    }(this, promise);
    detach(std::move(building), homeLog, "searching the library");
    detach(showReferenceSearch(this, items), homeLog, "the library search");
}

// Waits for the three catalogues one after the other. A container that disappears between waits
// gives an empty list, while a provider that fails throws to the caller.
QCoro::Task<QList<ReferenceSearchItem>> HomeScreen::searchItems()
{
    QPointer<HomeScreen> self(this);
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return {};
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The labels are copied before the first wait, so the localizations, reached through the page,
    // are not needed afterwards.
    const QString liveKind = texts.text(AppText::liveTV);
    const QString movieKind = texts.text(AppText::searchKindMovie);
    const QString seriesKind = texts.text(AppText::searchKindSeries);
    QPointer<ProviderContainer> guard(container);
    const QList<Channel> channels = co_await container->future(availableChannelsProvider);
    if (!guard)
        co_return {};
    const QList<MediaItem> movies = co_await guard->future(movieCatalogProvider);
    if (!guard)
        co_return {};
    const QList<MediaItem> series = co_await guard->future(seriesCatalogProvider);
    QList<ReferenceSearchItem> items;
    // With 200 channels, 50 movies and 10 series, space for 260 items is reserved once.
    items.reserve(channels.size() + movies.size() + series.size());
    for (const Channel &channel : channels)
        items.append({channel.name, liveKind,
                      [self, guard, channel] {
                          if (!self || !guard)
                              return;
                          // The channel is selected before the tab is switched, so the live tab
                          // opens with the selection already set. The callback holds its own copy
                          // of the channel, because the list it came from ends with this
                          // coroutine.
                          guard->notifier(selectedChannelProvider)->set(channel);
                          self->selectTab(ShellTab::liveTv);
                      },
                      liveTvIcon});
    for (const QList<MediaItem> *list : {&movies, &series})
        for (const MediaItem &item : *list)
            items.append({item.title, item.type == MediaItemType::series ? seriesKind : movieKind,
                          [self, item] {
                              if (!self)
                                  return;
                              detach(showMediaDetails(self, item), homeLog, "opening a title's details");
                          },
                          KestroIcons::play});
    co_return items;
}

} // namespace kestro
