#pragma once

#include <QString>
#include <QStringView>

class QWidget;

namespace kestro {

// The library's three discovery lists, shown as categories of the movies and series library.
namespace DiscoveryCategories {
inline const QString topRated = QStringLiteral("@discovery/top_rated");
inline const QString trending = QStringLiteral("@discovery/trending");
inline const QString suggested = QStringLiteral("@discovery/suggested");
} // namespace DiscoveryCategories

// True exactly for the three discovery category keys.
bool isDiscoveryCategory(QStringView key);
// The text after the last "/" of a key (the whole key when it has none): "@discovery/trending" gives "trending".
QString discoveryMode(QStringView key);
// The label of a discovery label key ("top_rated", "trending", "suggested", "genres", "available",
// "unavailable", "retry", "more", "versions", "empty", "error") in the language of the window: French,
// Spanish or Arabic for "fr", "es", "ar", English otherwise. An unknown key reads as itself.
QString discoveryLabel(const QWidget *context, QStringView labelKey);
QString discoveryLabel(QStringView languageCode, QStringView labelKey);

} // namespace kestro
