/*
 * Opens pages through a record of callables, so that a caller needs no link to the page's own
 * code. The record is filled with the standard functions and published by a provider; the two show
 * functions find the container from the caller's widget, read the record and call the matching
 * slot. Overriding the provider in a container therefore changes what those calls open.
 */
#include "features/navigation/application/page_routes.h"

#include "features/channels/presentation/catchup_screen.h"
#include "features/library/presentation/media_details_screen.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/desktop_floating_player.h"
#include "features/player/presentation/player_screen.h"

#include "core/async/detach.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(routesLog, "kestro.routes")

std::shared_ptr<const PageRoutes> routesOf(const QWidget *context)
{
    ProviderContainer *container = context ? ProviderContainer::of(context) : nullptr;
    return container ? container->read(pageRoutesProvider) : nullptr;
}

} // namespace

PageRoutes standardPageRoutes()
{
    PageRoutes routes;
    routes.openFullscreenPlayer = [](QWidget *context, std::shared_ptr<PlaybackController> controller) -> QCoro::Task<void> {
        // The shared controller lives in this coroutine's frame, which keeps it alive while the
        // page works with the plain pointer.
        co_await openFullscreenPlayer(context, controller.get());
    };
    routes.openMediaDetails = openMediaDetailsPage;
    routes.openCatchup = [](QWidget *context, const Channel &channel) {
        detach(openCatchupScreen(context, channel.id), routesLog, "opening catch-up");
    };
    routes.runFloatingPlayer = [](Engine *engine, const QString &arguments) {
        return runDesktopFloatingPlayer(engine, arguments);
    };
    return routes;
}

const Provider<std::shared_ptr<const PageRoutes>> pageRoutesProvider(
    [](Ref) { return std::make_shared<const PageRoutes>(standardPageRoutes()); });

QCoro::Task<void> showFullscreenPlayer(QWidget *context, std::shared_ptr<PlaybackController> controller)
{
    // A missing widget, container or slot ends the call quietly. The record stays in this frame
    // during the wait, so a rebuild of its provider does not destroy the callable being awaited.
    const QPointer<QWidget> where(context);
    const std::shared_ptr<const PageRoutes> routes = routesOf(context);
    if (!where || !routes || !routes->openFullscreenPlayer)
        co_return;
    QCoro::Task<void> shown = routes->openFullscreenPlayer(where, std::move(controller));
    co_await std::move(shown);
}

void showCatchup(QWidget *context, const Channel &channel)
{
    if (const std::shared_ptr<const PageRoutes> routes = routesOf(context); routes && routes->openCatchup)
        routes->openCatchup(context, channel);
}

} // namespace kestro
