#pragma once

#include "features/channels/domain/channel.h"
#include "features/channels/presentation/channel_logo.h"
#include "features/player/application/playback_source.h"
#include "grid/grid_cell_painter.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStaticText>
#include <QString>

#include <deque>
#include <unordered_map>
#include <functional>
#include <memory>

class QWidget;

namespace kestro {

class NetworkImageLoader;
class TimerScheduler;

// The artwork of a channel card: a diagonal gradient holding the channel's logo, centred, in its
// prominent form (a box 0.78 s wide and 0.46 s high for s the shorter side of the artwork).
struct ChannelGridArtwork {
    static constexpr double logoHeightFactor = 0.46;
    static constexpr double logoWidthFactor = 0.78;
    static constexpr double logoRadius = 12;

    static QRectF logoBox(const QRectF &artwork);
    static void paint(QPainter &painter, const QRectF &artwork, const Channel &channel, const ChannelLogoState &logo,
                      const ChannelLogoColors &colors);
};

// The channel cards of a painted grid (the Live TV shelves, the favourites grid): each card is the
// media grid card with the channel's name, its now-playing line, the channel artwork and the favourite
// button. One logo state is kept per channel id for the cards painted lately (at most `logoCacheLimit`),
// and the laid-out caption texts likewise, so scrolling back costs neither a request nor a layout.
class ChannelTileCardPainter : public KestroGridCellPainter {
public:
    static constexpr int logoCacheLimit = 256;
    static constexpr int textCacheLimit = 512;
    // Cards drawn once are kept as pictures (a screenful and a few rows more), so a scrolling frame is
    // a blit per card: the artwork's gradient, rounded clip and logo cost far more than copying.
    static constexpr int pictureCacheLimit = 160;

    // `context` is the grid the cards are painted in (theme, window, device pixel ratio); `repaint`
    // asks for one cell to be painted again when its logo changes.
    ChannelTileCardPainter(QWidget *context, std::function<void(int index)> repaint, TimerScheduler *timers = nullptr,
                           NetworkImageLoader *loader = nullptr);
    ~ChannelTileCardPainter() override;

    void setChannels(const QList<Channel> &channels);
    const QList<Channel> &channels() const { return _channels; }
    // The second line of a card: its now-playing text.
    void setSubtitles(std::function<QString(const Channel &)> subtitle);
    void setFavoriteIds(const QSet<QString> &ids);
    void setHeaders(const PlaybackHeaders &headers);
    void setCaptionHeight(double height) { _captionHeight = height; }

    // The favourite button of a cell (in the cell's coordinates as the grid gives them).
    QRectF favoriteRect(const QRectF &cell) const;
    // The logo state of a channel that has been painted, or null.
    const ChannelLogoState *logoState(const QString &channelId) const;
    int cachedLogoCount() const { return int(_logos.size()); }
    int cachedPictureCount() const { return int(_pictures.size()); }
    // Forgets the card pictures and laid-out texts (the fonts or the theme changed).
    void clearPictures();

    void paintCell(QPainter &painter, const KestroGridCell &cell) override;

private:
    struct Texts {
        double width = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QString subtitleSource;
        QStaticText title;
        QStaticText subtitle;
    };
    struct Picture {
        QSize size;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        ChannelLogoState::Phase phase = ChannelLogoState::Phase::None;
        qint64 imageKey = 0;
        bool favorite = false;
        QString subtitle;
        QString name;
        QImage image;
    };
    ChannelLogoState &logoFor(const Channel &channel, int index);
    // Draws the card (without its hover and focus highlight) into `cell`.
    void paintCard(QPainter &painter, const QRectF &cell, const Channel &channel, ChannelLogoState &logo,
                   const QString &subtitle, bool favorite, Qt::LayoutDirection direction);
    const Texts &textsFor(const Channel &channel, const QString &subtitle, double width, Qt::LayoutDirection direction);

    QWidget *_context;
    std::function<void(int)> _repaint;
    TimerScheduler *_timers;
    NetworkImageLoader *_loader;
    QList<Channel> _channels;
    QHash<QString, int> _indexOf;
    std::function<QString(const Channel &)> _subtitle;
    QSet<QString> _favoriteIds;
    PlaybackHeaders _headers;
    double _captionHeight = 52;
    std::unordered_map<QString, std::unique_ptr<ChannelLogoState>> _logos;
    std::deque<QString> _logoOrder;
    QHash<QString, Texts> _texts;
    QHash<QString, Picture> _pictures;
    std::deque<QString> _pictureOrder;
    std::deque<QString> _textOrder;
};

} // namespace kestro
