#include "plugins/video_output/video_frame_source.h"

#include "plugins/media_engine/mpv_player.h"

#include <QDebug>

#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace kestro {

namespace {

// The largest picture rendered; bigger videos are scaled down by the renderer (the view scales anyway).
constexpr int maxWidth = 1920;
constexpr int maxHeight = 1080;

} // namespace

bool VideoViewSizes::set(const QObject *view, QSize devicePixels)
{
    if (devicePixels.isEmpty()) {
        if (_sizes.remove(view) == 0)
            return false;
    } else {
        auto found = _sizes.find(view);
        if (found != _sizes.end() && *found == devicePixels)
            return false;
        _sizes.insert(view, devicePixels);
    }
    QSize largest;
    for (const QSize &size : std::as_const(_sizes))
        largest = largest.expandedTo(size);
    if (largest == _largest)
        return false;
    _largest = largest;
    return true;
}

QSize videoRenderSize(QSize video, QSize wanted)
{
    if (video.width() < 1 || video.height() < 1)
        return {idleVideoSide, idleVideoSide};
    QSize size = video;
    if (size.width() > maxWidth || size.height() > maxHeight)
        size = size.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
    if (wanted.width() < 1 || wanted.height() < 1)
        return size;
    // The smallest picture of the video's shape that covers what the views draw: a view of that shape
    // then shows it unscaled, and no view magnifies it from fewer pixels than it has.
    const double aspect = double(size.width()) / size.height();
    const QSize byWidth(wanted.width(), std::max(1, qRound(wanted.width() / aspect)));
    const QSize byHeight(std::max(1, qRound(wanted.height() * aspect)), wanted.height());
    const QSize covering = byWidth.height() >= wanted.height() ? byWidth : byHeight;
    if (covering.width() >= size.width() || covering.height() >= size.height())
        return size;
    return covering;
}

void switchVideoOn(MpvPlayer *player, const QByteArray &hwdec)
{
    for (const auto &option : {std::pair<QByteArray, QByteArray>{"hwdec", hwdec}, {"vo", "libmpv"}, {"vid", "auto"}}) {
        const QByteArray name = option.first;
        player->setPropertyAsync(name, option.second).onFailed([name](const MpvError &error) {
            qWarning().noquote() << "video output: option" << name << "refused:" << error.message();
        });
    }
}

QSize videoDisplaySize(const QVariant &videoParams)
{
    const QVariantMap params = videoParams.toMap();
    int width = params.value(QStringLiteral("dw")).toInt();
    int height = params.value(QStringLiteral("dh")).toInt();
    const int rotation = params.value(QStringLiteral("rotate")).toInt();
    if (rotation == 90 || rotation == 270)
        std::swap(width, height);
    return (width > 0 && height > 0) ? QSize(width, height) : QSize();
}

} // namespace kestro
