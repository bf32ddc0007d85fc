/*
 * Names the KestroIcon values used by the library's views; the TMDB card, for one, draws movie
 * while it has no poster image to show.
 */
#pragma once

#include "kit/kestro_icons.h"

namespace kestro::LibraryIcons {

inline constexpr KestroIcon movie{0xe02c};
inline constexpr KestroIcon movieFilter{0xe43a};
inline constexpr KestroIcon videoCollection{0xe04a};
inline constexpr KestroIcon history{0xe889};
inline constexpr KestroIcon person{0xe7fd};
inline constexpr KestroIcon personOutline{0xe7ff};
inline constexpr KestroIcon playArrow{0xe037};
inline constexpr KestroIcon refresh{0xe5d5};
inline constexpr KestroIcon film{0xe54d};

} // namespace kestro::LibraryIcons
