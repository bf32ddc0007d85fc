/*
 * Turns an item's raw artwork values into an ordered list of loadable addresses and works out how
 * wide to decode them. Both address methods go through one helper that appends to a shared result,
 * so duplicates are caught across the poster and the backdrop as well as within one value.
 */
#include "features/library/application/media_artwork_rules.h"

#include "features/library/domain/artwork_url.h"
#include "images/network_image_loader.h"

#include <QJsonValue>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

void appendClean(QStringList &result, const std::optional<QString> &raw)
{
    if (!raw.has_value())
        return;
    for (const QString &address : artworkUrls(QJsonValue(*raw))) {
        // The loader would refuse anything else anyway; keeping it out of the chain means a card
        // never waits on an address that cannot load.
        if (NetworkImageLoader::isLoadableUrl(address) && !result.contains(address))
            result.push_back(address);
    }
}

} // namespace

QStringList MediaArtworkRules::addresses(const MediaItem &item, bool hero)
{
    QStringList result;
    // The second call is the fallback: its addresses land behind the preferred ones.
    appendClean(result, hero ? item.backdropUrl : item.posterUrl);
    appendClean(result, hero ? item.posterUrl : item.backdropUrl);
    return result;
}

QStringList MediaArtworkRules::clean(const std::optional<QString> &raw)
{
    QStringList result;
    appendClean(result, raw);
    return result;
}

int MediaArtworkRules::cacheWidth(bool hero, double devicePixelRatio)
{
    const double base = hero ? heroBaseWidth : cardBaseWidth;
    const double maximum = hero ? heroMaximumWidth : cardMaximumWidth;
    // A zero, negative, infinite or NaN ratio counts as 1, which keeps the conversion to int below
    // well defined.
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // A hero at ratio 1.5 gives 960, and at 3 the 1920 is capped to 1280. A card at 0.5 gives 110,
    // raised to 160.
    return int(std::clamp(std::round(base * ratio), minimumWidth, maximum));
}

bool MediaArtworkRules::fallbackShowsTitle(bool hero, double windowWidth)
{
    return !hero || windowWidth >= heroTitleMinimumWindowWidth;
}

QString mediaCardSubtitle(const MediaItem &item)
{
    if (item.year && !item.year->isEmpty())
        return item.category + QStringLiteral(" • ") + *item.year;
    return item.category;
}

} // namespace kestro
