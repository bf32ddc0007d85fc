#pragma once

#include "kit/kestro_icons.h"

#include <QWidget>

namespace kestro {

// The icons of the player's controls, in the order pages and the on-screen display know them.
enum class PlaybackIcon {
    guide,
    pictureInPicture,
    fullscreen,
    play,
    pause,
    replay10,
    forward10,
    volume,
    volumeOff,
    aspectRatio,
    audioTrack,
    subtitles,
    favoriteOutline,
    favoriteFilled,
    previous,
    next,
};

// The glyph drawn for a playback icon.
KestroIcon playbackGlyph(PlaybackIcon icon);

// Further glyphs of the player's panels and dialogs.
namespace PlayerGlyphs {
inline constexpr KestroIcon speed{0xe9e4};
inline constexpr KestroIcon add{0xe145};
inline constexpr KestroIcon remove{0xe15b};
inline constexpr KestroIcon history{0xe889};
inline constexpr KestroIcon checkCircleOutline{0xe92d};
inline constexpr KestroIcon warning{0xe002};
inline constexpr KestroIcon cloudDownload{0xe2c0};
inline constexpr KestroIcon uploadFile{0xe9fc};
inline constexpr KestroIcon captions{0xe01c};
inline constexpr KestroIcon captionsOff{0xf1dc};
inline constexpr KestroIcon equalizer{0xe01d};
inline constexpr KestroIcon restart{0xf053};
inline constexpr KestroIcon check{0xe5ca};
inline constexpr KestroIcon skipNext{0xe044};
inline constexpr KestroIcon fullscreenExit{0xe5d1};
inline constexpr KestroIcon calendar{0xe935};
} // namespace PlayerGlyphs

// A playback icon's glyph drawn at a size, in the widget's foreground (white unless set).
class PlaybackSvgIcon : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackSvgIcon(PlaybackIcon icon, double size, QWidget *parent = nullptr);

    PlaybackIcon icon() const { return _icon; }
    double iconSize() const { return _size; }
    void setIcon(PlaybackIcon icon);
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PlaybackIcon _icon;
    double _size;
    QColor _color = Qt::white;
};

} // namespace kestro
