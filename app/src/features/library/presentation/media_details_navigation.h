#pragma once

#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace kestro {

// Opens the details page of a movie or series over the window of `context`; completes when the page
// has been closed. The details page registers itself here when the application starts; until then
// (and in views tested on their own) nothing opens.
using MediaDetailsOpener = std::function<QCoro::Task<void>(QWidget *context, MediaItem item)>;
void setMediaDetailsOpener(MediaDetailsOpener opener);
QCoro::Task<void> showMediaDetails(QWidget *context, MediaItem item);

} // namespace kestro
