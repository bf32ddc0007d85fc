#pragma once

// The thresholds of the playlist page, its card grid, the access panel and the Xtream fields.

#include <algorithm>
#include <cmath>

namespace kestro::source_profiles_layout {

inline constexpr double kWideMinWidth = 900;        // list and inline form side by side
inline constexpr double kLabelledAddMinWidth = 520; // "New Playlist" as a labelled button
inline constexpr double kQrBesideMinWidth = 440;    // the QR tile left of the identity column
inline constexpr double kCredentialsRowMinWidth = 460;
inline constexpr double kQrTileSize = 160;

inline bool isWide(double pageWidth) { return pageWidth >= kWideMinWidth; }
inline bool labelledAddButton(double pageWidth) { return pageWidth >= kLabelledAddMinWidth; }
inline bool qrBesideIdentity(double panelWidth) { return panelWidth >= kQrBesideMinWidth; }
inline bool credentialsSideBySide(double sectionWidth) { return sectionWidth >= kCredentialsRowMinWidth; }

// One column beside the inline form; otherwise as many 300 (compact) or 360 wide columns as fit, 1 to 4.
inline int cardColumns(double pageWidth, bool compact)
{
    if (isWide(pageWidth))
        return 1;
    const int fitting = int(std::floor(pageWidth / (compact ? 300.0 : 360.0)));
    return std::clamp(fitting, 1, 4);
}
inline double cardSpacing(bool compact) { return compact ? 8 : 14; }
inline double cardHeight(double textScale) { return 48 * textScale + 116; }

} // namespace kestro::source_profiles_layout
