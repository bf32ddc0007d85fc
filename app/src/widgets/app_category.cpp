/*
 * Maps a category name to the label, icon and accent that lists show for it. Each function tests
 * the special names in turn and ends in a fallback for ordinary provider categories.
 */
#include "widgets/app_category.h"

#include "l10n/app_localizations.h"
#include "library/discovery_labels.h"

namespace kestro {

QString appCategoryLabel(const QWidget *context, const QString &name)
{
    if (isDiscoveryCategory(name))
        return discoveryLabel(context, discoveryMode(name));
    const AppLocalizations &texts = AppLocalizations::of(context);
    if (name == BuiltInCategories::all)
        return texts.text(AppText::all);
    if (name == BuiltInCategories::allChannels)
        return texts.text(AppText::allChannels);
    // Two names give one label, so a label cannot be turned back into the name it came from.
    if (name == BuiltInCategories::favorites || name == BuiltInCategories::forYou)
        return texts.text(AppText::favorites);
    if (name == BuiltInCategories::recentlyWatched)
        return texts.text(AppText::recentlyWatched);
    // The built-in names are compared case-sensitively, so a provider's "favorites" in lower case
    // is not translated.
    return name;
}

KestroIcon appCategoryIcon(const QString &name)
{
    if (name == DiscoveryCategories::topRated)
        return KestroIcons::flame;
    if (name == DiscoveryCategories::trending)
        return KestroIcons::trendingUp;
    if (name == DiscoveryCategories::suggested)
        return KestroIcons::sparkles;
    if (name == BuiltInCategories::all || name == BuiltInCategories::allChannels)
        return KestroIcons::videoLibrary;
    if (name == BuiltInCategories::favorites || name == BuiltInCategories::forYou)
        return KestroIcons::favorite;
    if (name == BuiltInCategories::recentlyWatched)
        return KestroIcons::history;
    return KestroIcons::folderOutlined;
}

std::optional<QColor> appCategoryAccent(const QString &name)
{
    // The leading FF in these values is the alpha, so the accents are fully opaque.
    if (name == DiscoveryCategories::topRated)
        return QColor::fromRgba(0xFFFFB74D);
    if (name == DiscoveryCategories::trending)
        return QColor::fromRgba(0xFFFF708F);
    if (name == DiscoveryCategories::suggested)
        return QColor::fromRgba(0xFFAD91FF);
    // Empty rather than a default colour, which leaves the choice for ordinary categories to the
    // caller.
    return std::nullopt;
}

} // namespace kestro
