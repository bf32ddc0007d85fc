#pragma once

#include "features/library/domain/media_item.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// Where a catalog item's artwork comes from and how large it is decoded.
struct MediaArtworkRules {
    static constexpr double heroBaseWidth = 640;
    static constexpr double heroMaximumWidth = 1280;
    static constexpr double cardBaseWidth = 220;
    static constexpr double cardMaximumWidth = 640;
    static constexpr double minimumWidth = 160;
    // Below this window width the hero's fallback poster leaves its title out.
    static constexpr double heroTitleMinimumWindowWidth = 960;

    // The addresses to try in turn: the backdrop first in hero mode, the poster first on cards. Each
    // raw value is cleaned into absolute http(s) addresses; repeats are dropped, first one first.
    static QStringList addresses(const MediaItem &item, bool hero);
    // One raw artwork value from outside (a TMDB poster, an episode still, a profile photo, a
    // backdrop) as the addresses that may be requested; none for an absent value.
    static QStringList clean(const std::optional<QString> &raw);
    // The width in pixels the artwork is decoded at.
    static int cacheWidth(bool hero, double devicePixelRatio);
    // Whether the generated fallback poster carries the title.
    static bool fallbackShowsTitle(bool hero, double windowWidth);
};

// The line under a media card's title: the category, then " • " and the year when there is one.
QString mediaCardSubtitle(const MediaItem &item);

} // namespace kestro
