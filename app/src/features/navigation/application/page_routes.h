#pragma once

// How a page opens a page of another feature, and which program a floating player window runs. The
// window's routes come from pageRoutesProvider: the program's own push the pages through the window's
// navigator (the fullscreen player is its "/player" route); a test overrides the provider to see what
// would open, or to open nothing.

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kestro {

class Engine;
class PlaybackController;

struct PageRoutes {
    // The fullscreen player page for the window's controller; completes when the page is left.
    std::function<QCoro::Task<void>(QWidget *context, std::shared_ptr<PlaybackController> controller)> openFullscreenPlayer;
    // A movie's or series' details page; completes when the page is closed.
    std::function<QCoro::Task<void>(QWidget *context, MediaItem item)> openMediaDetails;
    // The catch-up page, on the archive of `channel`.
    std::function<void(QWidget *context, const Channel &channel)> openCatchup;
    // The program of a window started as a floating player; 0, or non-zero when it cannot start.
    std::function<int(Engine *engine, const QString &arguments)> runFloatingPlayer;
};

// The program's routes.
PageRoutes standardPageRoutes();

// The window's routes (the program's unless overridden). A route left empty opens nothing.
extern const Provider<std::shared_ptr<const PageRoutes>> pageRoutesProvider;

// Open through the routes of the window that holds `context`; nothing opens without one.
QCoro::Task<void> showFullscreenPlayer(QWidget *context, std::shared_ptr<PlaybackController> controller);
void showCatchup(QWidget *context, const Channel &channel);

} // namespace kestro
