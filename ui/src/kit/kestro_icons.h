/*
 * Gives icons as compile-time constants, each wrapping one character of the icon font, and
 * declares the function that draws them. A default-made icon is null, so it can stand for no icon
 * at all. Equality looks at the code point alone, so two names with the same code point are the
 * same icon.
 */
#pragma once

#include <QChar>
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace kestro {

// An icon of the shipped Material icons font, named by its code point. Null draws nothing.
struct KestroIcon {
    // One UTF-16 unit, so only code points up to 0xFFFF fit; 0 is reserved for no icon.
    char16_t codePoint = 0;
    bool isNull() const { return codePoint == 0; }
    bool operator==(const KestroIcon &) const = default;
};

namespace KestroIcons {
inline constexpr KestroIcon close{0xe5cd};
// Same code point as close, so the two compare equal and draw alike.
inline constexpr KestroIcon closeRounded{0xe5cd};
inline constexpr KestroIcon arrowBack{0xe5c4};
inline constexpr KestroIcon search{0xe8b6};
inline constexpr KestroIcon check{0xe5ca};
inline constexpr KestroIcon copy{0xe14d};
inline constexpr KestroIcon favorite{0xe87d};
inline constexpr KestroIcon favoriteBorder{0xe87e};
inline constexpr KestroIcon expandMore{0xe5cf};
inline constexpr KestroIcon checkCircleOutline{0xe92d};
inline constexpr KestroIcon router{0xe328};
inline constexpr KestroIcon key{0xe0da};
inline constexpr KestroIcon play{0xe037};
inline constexpr KestroIcon settings{0xe8b8};
inline constexpr KestroIcon tv{0xe333};
inline constexpr KestroIcon chevronRight{0xe5cc};
inline constexpr KestroIcon tune{0xe429};
inline constexpr KestroIcon folderOutlined{0xe2c8};
inline constexpr KestroIcon flame{0xef55};
inline constexpr KestroIcon trendingUp{0xe8e5};
inline constexpr KestroIcon sparkles{0xe65f};
inline constexpr KestroIcon videoLibrary{0xe04a};
inline constexpr KestroIcon history{0xe889};
inline constexpr KestroIcon checkCircle{0xe86c};
inline constexpr KestroIcon circleOutline{0xe836};
inline constexpr KestroIcon category{0xe574};
inline constexpr KestroIcon add{0xe145};
inline constexpr KestroIcon playlistAdd{0xe03b};
inline constexpr KestroIcon home{0xe88a};

// Both tests accept 0xe5cd; the second one counts only if the two constants come to differ.
inline bool isClose(KestroIcon icon) { return icon == close || icon == closeRounded; }
} // namespace KestroIcons

// Draws icon centred in rect at size logical pixels.
void paintKestroIcon(QPainter &painter, const QRectF &rect, KestroIcon icon, double size, const QColor &color);

} // namespace kestro
