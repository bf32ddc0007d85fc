#include "features/library/presentation/media_details_navigation.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

namespace {

MediaDetailsOpener &opener()
{
    static MediaDetailsOpener instance;
    return instance;
}

} // namespace

void setMediaDetailsOpener(MediaDetailsOpener value)
{
    opener() = std::move(value);
}

QCoro::Task<void> showMediaDetails(QWidget *context, MediaItem item)
{
    const QPointer<QWidget> where(context);
    const MediaDetailsOpener open = opener();
    if (!where || !open)
        co_return;
    QCoro::Task<void> shown = open(where, std::move(item));
    co_await std::move(shown);
}

} // namespace kestro
