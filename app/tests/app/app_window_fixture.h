#pragma once

// Windows for screen tests: a themed window in a language over a window's provider container, and a tab
// screen on the first page of the window's navigator, as the shell shows a tab.
#include "core/theme/app_theme_context.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "notifications/app_snack_bar.h"
#include "state/provider_container.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace kestro::testing {

// A top-level window of `size`, themed, in `language` (its layout direction too) and over `container`.
inline std::unique_ptr<QWidget> makeAppWindow(ProviderContainer &container, QSize size, AppLanguage language)
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    AppThemeContext::install(window.get());
    AppLocalizationScope::install(window.get(), language);
    container.attachTo(window.get());
    return window;
}

// Fills `window` with a navigator (given back in `navigator`) whose first page is a plain column holding
// a new `Screen`, shows the window and waits until it is exposed.
template <typename Screen>
Screen *showOnFirstPage(QWidget &window, Navigator *&navigator)
{
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
    auto route = PageRoute::create([] {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        return page;
    });
    QCoro::Task<std::optional<std::any>> pushed = navigator->push(route);
    Q_UNUSED(pushed);
    auto *screen = new Screen(route->content());
    route->content()->layout()->addWidget(screen);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return screen;
}

// The message of the notification that the page holding `widget` shows now; empty when none shows.
inline QString shownNotification(QWidget *widget)
{
    AppNotificationCard *shown = AppNotificationHost::of(widget)->current();
    return shown ? shown->message() : QString();
}

} // namespace kestro::testing
