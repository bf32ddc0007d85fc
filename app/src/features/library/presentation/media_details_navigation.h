#pragma once

#include "features/library/domain/media_item.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace kestro {

// Opens the details page of a movie or series over the window of `context` through the window's
// routes; completes when the page has been closed. Nothing opens in a window without a details route.
QCoro::Task<void> showMediaDetails(QWidget *context, MediaItem item);

} // namespace kestro
