#pragma once

#include "features/channels/domain/channel.h"
#include "features/player/application/playback_source.h"
#include "ports/timer_scheduler.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QPainter;

namespace kestro {

class NetworkImageLoader;

// Rules of a channel's logo address.
struct ChannelLogoAddress {
    // Blank → none. An address with a scheme and a host is written out again without its fragment;
    // anything else is the trimmed text with every blank written "%20".
    static std::optional<QString> normalize(const std::optional<QString> &text);
    // True when the address names an SVG file: ".svg" anywhere in its lower-case form.
    static bool looksLikeSvg(const QString &address);
    // Only http and https addresses with a host are requested; anything else shows the monogram.
    static bool isRequestable(const QString &address);
    // The width a bitmap is decoded at: size × (2.6 prominent, else 2.0) × the device pixel ratio.
    static int cacheWidth(double size, bool prominent, double devicePixelRatio);
};

// One channel's logo as it loads: the address in use, whether it failed or ran out of time, and the
// image once it arrived. A bitmap gets 12 s to arrive, then the monogram stays (also when it arrives
// later); a vector logo has no time limit. A new address starts again. Shared by the logo view and
// the painted channel cards, which keep one per visible card.
class ChannelLogoState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds bitmapTimeLimit{12000};

    enum class Phase { None, Loading, Shown, Failed, TimedOut };

    ChannelLogoState(TimerScheduler &timers, NetworkImageLoader &loader, QObject *parent = nullptr);
    ~ChannelLogoState() override;

    // Follows the channel's logo address; the request carries the playlist's headers and decodes at
    // `decodeWidth`. Calling again with the same address changes nothing.
    void sync(const Channel &channel, const PlaybackHeaders &headers, int decodeWidth);

    Phase phase() const { return _phase; }
    const std::optional<QString> &address() const { return _address; }
    bool isVector() const { return _vector; }
    // The monogram shows: no address, a failed bitmap, a bitmap that ran out of time.
    bool showsFallback() const;
    const QImage &image() const { return _image; }
    // The image came from the cache at once (it shows without a fade).
    bool fromCache() const { return _fromCache; }

signals:
    void changed();

private:
    void markLoaded(const QImage &image, bool fromCache);
    void markFailed();

    TimerScheduler *_timers;
    NetworkImageLoader *_loader;
    std::optional<QString> _address;
    Phase _phase = Phase::None;
    bool _vector = false;
    QImage _image;
    bool _fromCache = false;
    std::unique_ptr<ScheduledTimer> _timer;
    // Bumped for every address: answers for an earlier one are ignored.
    quint64 _generation = 0;
};

// The theme colours a logo box is drawn with.
struct ChannelLogoColors {
    QColor surfaceHighest;
    QColor outlineVariant;
    static ChannelLogoColors of(const QWidget *widget);
};

// How a logo is drawn: the box, the loading placeholder, the image fitted inside, the monogram.
struct ChannelLogoPaint {
    // The logo's box, its placeholder and the image (or the monogram) at `opacity`.
    static void paint(QPainter &painter, const QRectF &box, double radius, bool prominent, const Channel &channel,
                      const ChannelLogoState &state, const ChannelLogoColors &colors, double opacity = 1);
    // The placeholder under a logo that is loading or transparent.
    static void paintPlaceholder(QPainter &painter, const QRectF &box, double size, const ChannelLogoColors &colors);
    // The monogram on its gradient.
    static void paintFallback(QPainter &painter, const QRectF &box, double radius, bool prominent,
                              const Channel &channel);
};

// The logo view: `size` is the box's height (its width comes from the parent), with the corner radius
// and the large (prominent) variant. The playlist's request headers go with the request; a bitmap
// fades in over 140 ms unless it came from the cache.
class ChannelLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fadeDuration{140};

    explicit ChannelLogo(QWidget *parent = nullptr, TimerScheduler *timers = nullptr,
                         NetworkImageLoader *loader = nullptr);

    void setChannel(const Channel &channel);
    void setHeaders(const PlaybackHeaders &headers);
    void setLogoSize(double size);
    void setBorderRadius(double radius);
    void setProminent(bool prominent);
    // The fade-in of a bitmap that did not come from the cache (none at zero).
    void setFadeDuration(std::chrono::milliseconds duration);

    const ChannelLogoState &state() const { return *_state; }
    int cacheWidth() const;
    double imageOpacity() const { return _opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void resync();
    void stateChanged();

    Channel _channel;
    PlaybackHeaders _headers;
    double _size = 38;
    double _radius = 7;
    bool _prominent = false;
    ChannelLogoState *_state;
    QVariantAnimation _fade;
    double _opacity = 1;
    ChannelLogoState::Phase _lastPhase = ChannelLogoState::Phase::None;
};

} // namespace kestro
