/*
 * Maps player icons to glyph codes and draws one of them in a small fixed-size widget. The widget
 * stores the icon, size and colour, and looks the glyph up at paint time, so the setters need only
 * store a value and request a repaint.
 */
#include "player/playback_icon.h"

#include <QPainter>

#include <cmath>

namespace kestro {

KestroIcon playbackGlyph(PlaybackIcon icon)
{
    switch (icon) {
    case PlaybackIcon::guide: return {0xe241};            // bulleted list
    case PlaybackIcon::pictureInPicture: return {0xe911}; // picture in picture
    case PlaybackIcon::fullscreen: return {0xe5d0};
    case PlaybackIcon::play: return {0xe037};
    case PlaybackIcon::pause: return {0xe034};
    case PlaybackIcon::replay10: return {0xe059};
    case PlaybackIcon::forward10: return {0xe056};
    case PlaybackIcon::volume: return {0xe050};
    case PlaybackIcon::volumeOff: return {0xe04f};
    case PlaybackIcon::aspectRatio: return {0xe85b};
    case PlaybackIcon::audioTrack: return {0xe3a1};
    case PlaybackIcon::subtitles: return {0xe01c};
    case PlaybackIcon::favoriteOutline: return {0xe87e};
    case PlaybackIcon::favoriteFilled: return {0xe87d};
    case PlaybackIcon::previous: return {0xe045};
    case PlaybackIcon::next: return {0xe044};
    }
    // Reached only by a value outside the enumerators; it gives a default KestroIcon.
    return {};
}

PlaybackSvgIcon::PlaybackSvgIcon(PlaybackIcon icon, double size, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size)
{
    // Mouse events pass through to the widget underneath, such as a button holding the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlaybackSvgIcon::setIcon(PlaybackIcon icon)
{
    _icon = icon;
    update();
}

void PlaybackSvgIcon::setColor(const QColor &color)
{
    _color = color;
    update();
}

QSize PlaybackSvgIcon::sizeHint() const
{
    // Rounded up so that a fractional size still fits: 22.5 asks for 23 pixels, while painting
    // uses the exact 22.5.
    const int side = static_cast<int>(std::ceil(_size));
    return {side, side};
}

void PlaybackSvgIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintKestroIcon(painter, QRectF(rect()), playbackGlyph(_icon), _size, _color);
}

} // namespace kestro
