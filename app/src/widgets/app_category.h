#pragma once

#include "kit/kestro_icons.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace kestro {

// The category names the application puts into lists itself, stored and compared as these texts.
namespace BuiltInCategories {
inline const QString all = QStringLiteral("All");
inline const QString allChannels = QStringLiteral("All Channels");
inline const QString favorites = QStringLiteral("Favorites");
inline const QString forYou = QStringLiteral("For You");
inline const QString recentlyWatched = QStringLiteral("Recently Watched");
} // namespace BuiltInCategories

// The label of a category in the window's language: the discovery lists and the built-in names are
// translated ("For You" reads as "Favorites"), any provider's name is shown as it is.
QString appCategoryLabel(const QWidget *context, const QString &name);

// The icon of a category: a flame, a rising trend and sparkles for the discovery lists, a video collection
// for "All" and "All Channels", a filled heart for "Favorites" and "For You", a history clock for
// "Recently Watched", an outlined folder for everything else.
KestroIcon appCategoryIcon(const QString &name);

// The accent colour of the discovery lists in category lists (none for other names).
std::optional<QColor> appCategoryAccent(const QString &name);

} // namespace kestro
