#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestro {

class NetworkImageLoader;

// A title's backdrop as the top of its details: a blurred, darkened copy fills the box and a sharp
// copy stands at its centre-right with its side edges faded out. Without an address, or when the
// image fails, the fallback view is shown instead.
class FramedSeriesArtwork : public QWidget {
    Q_OBJECT
public:
    static constexpr int blurDecodeWidth = 480;
    static constexpr int sharpDecodeWidth = 1200;
    static constexpr QRgb baseFill = 0xFF10141F;
    static constexpr QRgb veilFill = 0x7010141F;

    // The address goes through the artwork rules: only a clean http(s) address is requested.
    FramedSeriesArtwork(std::optional<QString> url, QWidget *fallback, QWidget *parent = nullptr,
                        NetworkImageLoader *loader = nullptr);

    // The address that is requested, or empty.
    QString address() const { return _address; }
    QWidget *fallback() const { return _fallback; }
    bool blurredShown() const { return !_blurred.isNull(); }
    bool sharpShown() const { return !_sharp.isNull(); }
    bool sharpFailed() const { return _sharpFailed; }
    // The box the sharp copy (or the fallback in its place) takes.
    QRectF sharpBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void request(int width, bool blurred);
    void placeFallback();

    NetworkImageLoader *_loader;
    QString _address;
    QPointer<QWidget> _fallback;
    QImage _blurred;
    QImage _sharp;
    bool _sharpFailed = false;
};

// The cover block of a details page. Wide areas get a banner over the artwork (the text on the left,
// the playback row and actions at the bottom); narrow ones an image header with the title over it,
// then the playback section and the body below.
class ArtworkHero : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        QWidget *artwork = nullptr;
        QWidget *header = nullptr;
        QWidget *body = nullptr;
        bool wideScreen = false;
        QWidget *actions = nullptr;
        QWidget *playbackSection = nullptr;
    };

    explicit ArtworkHero(Parts parts, QWidget *parent = nullptr);

    bool isNarrow() const { return isNarrow(width()); }
    bool isNarrow(double maxWidth) const;
    // The height the hero takes at a width (its height is not bounded by the page: it scrolls).
    double heightFor(double maxWidth) const;
    double imageHeaderHeight(double maxWidth) const;
    double inset(double maxWidth) const { return isNarrow(maxWidth) ? 12 : 18; }
    // When the page gives the hero a fixed height, the wide banner fills it and its text scrolls.
    void setBoundedHeight(std::optional<double> height);

    QWidget *artworkLayer() const { return _artworkLayer; }
    const Parts &parts() const { return _parts; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    double wideContentHeight(double maxWidth) const;
    QSizeF windowSize() const;

    Parts _parts;
    QWidget *_artworkLayer;
    QWidget *_shade;
    std::optional<double> _bounded;
};

} // namespace kestro
