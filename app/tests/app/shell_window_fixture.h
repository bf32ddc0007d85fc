#pragma once

// The real shell on the first route of a navigator with the player route, in a themed window over a
// window's provider container, as the root view lays it out.
#include "app/providers.h"
#include "app/shell/app_shell.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_navigation_shell.h"
#include "features/player/presentation/player_screen.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "state/provider_container.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kestro::testing {

struct ShellWindow {
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    AppShell *shell = nullptr;
};

// A window of `size` in `language` whose navigator's first route is the shell showing `tab`.
inline ShellWindow showShellWindow(ProviderContainer &container, QSize size, AppLanguage language, int tab)
{
    ShellWindow out;
    out.window = std::make_unique<QWidget>();
    out.window->setLayoutDirection(appLayoutDirection(language));
    AppThemeContext::install(out.window.get());
    AppLocalizationScope::install(out.window.get(), language);
    container.attachTo(out.window.get());
    out.window->resize(size);
    auto *layout = new QVBoxLayout(out.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    out.navigator = new Navigator;
    QHash<QString, Navigator::RouteFactory> routes;
    routes.insert(QStringLiteral("/player"), [] {
        return PageRoute::create([]() -> QWidget * { return new PlayerScreen; }, QStringLiteral("/player"));
    });
    out.navigator->setRouteTable(routes);
    layout->addWidget(new AppShortcutsScope(out.navigator));
    AppShell **shell = &out.shell;
    auto first = out.navigator->push(PageRoute::create([shell] {
        *shell = new AppShell;
        return *shell;
    }));
    Q_UNUSED(first);
    out.window->show();
    container.notifier(shellTabProvider)->select(tab);
    QCoreApplication::processEvents();
    return out;
}

// Closes the pages over the shell (the player page lets go of the window's fullscreen on its way).
inline void closePagesAboveShell(Navigator *navigator)
{
    if (!navigator)
        return;
    navigator->popToFirst();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace kestro::testing
