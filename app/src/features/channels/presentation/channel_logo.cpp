/*
 * Loads a channel's logo and draws it, with a monogram when there is no picture to show.
 * ChannelLogo hands its channel, headers and decode width to ChannelLogoState, which cleans up the
 * address, tries the loader's cache and then the network, and emits changed as its phase moves on.
 * The widget answers by fading or repainting, and ChannelLogoPaint picks the monogram, the
 * backdrop or the image from the phase. A generation number that goes up with each new address
 * lets late answers for an earlier one be dropped.
 */
#include "features/channels/presentation/channel_logo.h"

#include "core/theme/app_theme_context.h"
#include "images/network_image_loader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

namespace kestro {

// Gives the form in which addresses are compared, requested and cached. A missing or blank text
// becomes nullopt, so both mean "no logo".
std::optional<QString> ChannelLogoAddress::normalize(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::TolerantMode);
    // With a scheme and a host the fragment is dropped and the rest encoded, so two addresses that
    // differ only after the # count as the same logo.
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    // Anything else just has its spaces escaped: "logos/a b.png" becomes "logos/a%20b.png".
    QString escaped = trimmed;
    escaped.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return escaped;
}

bool ChannelLogoAddress::looksLikeSvg(const QString &address)
{
    // Looks anywhere in the address and ignores case, so "name.SVG?v=2" counts too.
    return address.toLower().contains(QStringLiteral(".svg"));
}

bool ChannelLogoAddress::isRequestable(const QString &address)
{
    return NetworkImageLoader::isLoadableUrl(address);
}

int ChannelLogoAddress::cacheWidth(double size, bool prominent, double devicePixelRatio)
{
    // Decodes larger than the box, for a sharp picture. A size of 48 at a pixel ratio of 1.5 gives
    // 144, or 187 (187.2 rounded) when prominent.
    return int(std::lround(size * (prominent ? 2.6 : 2.0) * devicePixelRatio));
}

ChannelLogoState::ChannelLogoState(TimerScheduler &timers, NetworkImageLoader &loader, QObject *parent)
    : QObject(parent), _timers(&timers), _loader(&loader)
{
}

ChannelLogoState::~ChannelLogoState() = default;

bool ChannelLogoState::showsFallback() const
{
    // Loading is not in the list: it shows the backdrop, not the monogram.
    return _phase == Phase::None || _phase == Phase::Failed || _phase == Phase::TimedOut;
}

void ChannelLogoState::sync(const Channel &channel, const PlaybackHeaders &headers, int decodeWidth)
{
    const std::optional<QString> address = ChannelLogoAddress::normalize(channel.logoUrl);
    // The same address is not loaded again, whether it is loading, shown, failed or timed out. New
    // headers or another width alone therefore start nothing.
    if (address == _address && _phase != Phase::None)
        return;
    if (!address && !_address && _phase == Phase::None)
        return;
    // Everything from the previous address is dropped before the new one is looked at, and the
    // higher generation makes its pending callbacks do nothing.
    _address = address;
    _timer.reset();
    _image = QImage();
    _fromCache = false;
    const quint64 generation = ++_generation;
    // Only web addresses are requested; anything else (a file, a relative path) shows the monogram.
    if (!address || !ChannelLogoAddress::isRequestable(*address)) {
        _phase = Phase::None;
        emit changed();
        return;
    }
    _vector = ChannelLogoAddress::looksLikeSvg(*address);
    // Has to be set before the cache is tried: markLoaded ignores an image while the phase is
    // still Failed or TimedOut from the previous address.
    _phase = Phase::Loading;
    ImageRequest request;
    request.url = *address;
    // The key is built from the address alone, without the headers.
    request.cacheKey = QStringLiteral("channel-logo:") + *address;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.append({it.key(), it.value()});
    request.svg = _vector;
    request.decodeWidth = _vector ? 0 : decodeWidth;
    // A cached image needs no timer and no request, and changed is emitted once, from markLoaded.
    if (const auto cached = _loader->cached(request)) {
        markLoaded(*cached, true);
        return;
    }
    // Only bitmaps have a time limit. The callback checks the generation and phase, since the
    // address may have changed or the image arrived in the meantime.
    if (!_vector) {
        QPointer<ChannelLogoState> self(this);
        _timer = _timers->start(bitmapTimeLimit, [self, generation] {
            if (!self || self->_generation != generation || self->_phase != Phase::Loading)
                return;
            self->_phase = Phase::TimedOut;
            emit self->changed();
        });
    }
    // Announces the loading phase before the request, so listeners hear of it ahead of any result.
    emit changed();
    _loader->load(request, this, [this, generation](const ImageResult &result) {
        // If the address changes while request 3 is running, the generation is 4 when its result
        // arrives, and the result is ignored.
        if (generation != _generation)
            return;
        if (result.ok())
            markLoaded(result.image, false);
        else
            markFailed();
    });
}

void ChannelLogoState::markLoaded(const QImage &image, bool fromCache)
{
    // A bitmap that arrives after its time ran out stays on the monogram.
    if (_phase == Phase::TimedOut || _phase == Phase::Failed)
        return;
    // Stops the time limit, which would otherwise still be waiting.
    _timer.reset();
    _image = image;
    _fromCache = fromCache;
    _phase = Phase::Shown;
    emit changed();
}

void ChannelLogoState::markFailed()
{
    // The load has ended, so its time limit is no longer needed, whichever way the checks below
    // go.
    _timer.reset();
    if (_phase == Phase::TimedOut || _phase == Phase::Failed)
        return;
    // A vector logo that fails keeps its loading backdrop; a bitmap falls back to the monogram.
    if (_vector)
        return;
    _phase = Phase::Failed;
    emit changed();
}

ChannelLogoColors ChannelLogoColors::of(const QWidget *widget)
{
    const AppTheme theme = AppThemeContext::of(widget);
    ChannelLogoColors colors;
    // Falls back to the plain surface colour when the theme has no valid highest one.
    colors.surfaceHighest =
        theme.colors.surfaceContainerHighest.isValid() ? theme.colors.surfaceContainerHighest : theme.colors.surface;
    colors.outlineVariant = theme.colors.onSurface;
    return colors;
}

void ChannelLogoPaint::paintPlaceholder(QPainter &painter, const QRectF &box, double size,
                                        const ChannelLogoColors &colors)
{
    painter.fillRect(box, withOpacity(colors.surfaceHighest, 0.34));
    // The corner radius of 0.14 is half the edge of 0.28, so the mark comes out as a circle: 14 px
    // across for a size of 50.
    const double edge = 0.28 * size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.surfaceHighest, 0.8));
    painter.drawRoundedRect(QRectF(box.center().x() - edge / 2, box.center().y() - edge / 2, edge, edge),
                            0.14 * size, 0.14 * size);
}

void ChannelLogoPaint::paintFallback(QPainter &painter, const QRectF &box, double radius, bool prominent,
                                     const Channel &channel)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF2F57FF));
    gradient.setColorAt(1, QColor::fromRgba(0xFF8B4DFF));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(box, radius, radius);
    // The size below is capped at half the box's height: a box 30 high gets 15 instead of 22,
    // while one 100 high keeps the full 34 or 22.
    AppTextStyle style;
    style.size = prominent ? 34 : 22;
    style.weight = 800;
    style.letterSpacing = 1.4;
    // A small box draws a smaller monogram, so it never spills over its box.
    style.size = std::min(style.size, 0.5 * box.height());
    painter.setFont(style.font());
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, channel.titleMonogram());
    painter.restore();
}

void ChannelLogoPaint::paint(QPainter &painter, const QRectF &box, double radius, bool prominent,
                             const Channel &channel, const ChannelLogoState &state, const ChannelLogoColors &colors,
                             double opacity)
{
    // The monogram fills the whole box by itself, without backdrop or border.
    if (state.showsFallback()) {
        paintFallback(painter, box, radius, prominent, channel);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.surfaceHighest, 0.24));
    painter.drawRoundedRect(box, radius, radius);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // Keeps the placeholder and the image inside the rounded corners, within any clip the caller
    // has set.
    painter.setClipPath(clip, Qt::IntersectClip);
    paintPlaceholder(painter, box, box.height(), colors);
    const QImage &image = state.image();
    if (state.phase() == ChannelLogoState::Phase::Shown && !image.isNull() && opacity > 0) {
        // Contained in the box, centred.
        const QSizeF imageSize = image.deviceIndependentSize();
        // A 200 by 100 image in a 60 by 60 box becomes 60 by 30, with 15 px free above and below.
        QSizeF fitted = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // Multiplied, so an opacity the caller has already set on the painter still counts.
        painter.setOpacity(painter.opacity() * opacity);
        painter.drawImage(target, image);
    }
    painter.restore();
    // The restore above removed the clip and the image's opacity, so the border is drawn at full
    // strength over the picture's edge.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(colors.outlineVariant, 0.18), 1));
    // Moved in by half the pen's width, so the 1 px line lies inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

// Without timers or a loader of its own the widget uses the shared instances. The state is its
// child and is deleted with it.
ChannelLogo::ChannelLogo(QWidget *parent, TimerScheduler *timers, NetworkImageLoader *loader)
    : QWidget(parent),
      _state(new ChannelLogoState(timers ? *timers : QtTimerScheduler::instance(),
                                  loader ? *loader : NetworkImageLoader::instance(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    _fade.setDuration(int(fadeDuration.count()));
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _opacity = value.toDouble();
        update();
    });
    connect(_state, &ChannelLogoState::changed, this, &ChannelLogo::stateChanged);
}

void ChannelLogo::setChannel(const Channel &channel)
{
    _channel = channel;
    setAccessibleName(channel.name);
    resync();
    // Needed even if the address is unchanged and sync does nothing, because the monogram comes
    // from the channel.
    update();
}

void ChannelLogo::setHeaders(const PlaybackHeaders &headers)
{
    _headers = headers;
    resync();
}

void ChannelLogo::setLogoSize(double size)
{
    _size = size;
    // The size hint follows the logo size, so the surrounding layout has to ask for it again.
    updateGeometry();
    resync();
}

void ChannelLogo::setBorderRadius(double radius)
{
    _radius = radius;
    update();
}

void ChannelLogo::setProminent(bool prominent)
{
    _prominent = prominent;
    resync();
    update();
}

void ChannelLogo::setFadeDuration(std::chrono::milliseconds duration)
{
    // With 0 or less, stateChanged shows the image at once.
    _fade.setDuration(int(duration.count()));
}

int ChannelLogo::cacheWidth() const
{
    return ChannelLogoAddress::cacheWidth(_size, _prominent, devicePixelRatioF());
}

QSize ChannelLogo::sizeHint() const
{
    return QSize(int(std::ceil(_size)), int(std::ceil(_size)));
}

void ChannelLogo::resync()
{
    _state->sync(_channel, _headers, cacheWidth());
}

void ChannelLogo::stateChanged()
{
    const auto phase = _state->phase();
    // The fade starts only on entering Shown. Going from one shown logo to a cached one emits no
    // Loading in between, so the picture is swapped without a new fade.
    if (phase == ChannelLogoState::Phase::Shown && _lastPhase != phase) {
        if (_state->fromCache() || _fade.duration() <= 0) {
            // A fade still running would overwrite the full opacity at its next step.
            _fade.stop();
            _opacity = 1;
        } else {
            _opacity = 0;
            _fade.start();
        }
    }
    _lastPhase = phase;
    update();
}

void ChannelLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Uses the full width but only the logo's height, centred: in a widget 60 high, a size of 48
    // starts at 6.
    const QRectF box(0, (height() - _size) / 2, width(), _size);
    ChannelLogoPaint::paint(painter, box, _radius, _prominent, _channel, *_state, ChannelLogoColors::of(this), _opacity);
}

} // namespace kestro
