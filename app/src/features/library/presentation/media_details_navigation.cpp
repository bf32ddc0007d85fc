/*
 * Finds the page routes in the provider container around a widget, hands the item to their details
 * opener and waits for that to end; with a null context it ends at once.
 */
#include "features/library/presentation/media_details_navigation.h"

#include "features/navigation/application/page_routes.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

QCoro::Task<void> showMediaDetails(QWidget *context, MediaItem item)
{
    const QPointer<QWidget> where(context);
    ProviderContainer *container = where ? ProviderContainer::of(where) : nullptr;
    const std::shared_ptr<const PageRoutes> routes = container ? container->read(pageRoutesProvider) : nullptr;
    if (!routes || !routes->openMediaDetails)
        co_return;
    QCoro::Task<void> shown = routes->openMediaDetails(where, std::move(item));
    co_await std::move(shown);
}

} // namespace kestro
