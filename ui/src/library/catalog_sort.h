#pragma once

#include "features/library/domain/media_item.h"
#include "features/library/domain/media_item_selection.h"
#include "library/discovery_entry.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

class QWidget;

namespace kestro {

// The orders of the library's sort menu, in menu order.
enum class CatalogSort { playlist, title, rating, year };

inline constexpr CatalogSort catalogSorts[] = {CatalogSort::playlist, CatalogSort::title, CatalogSort::rating,
                                               CatalogSort::year};

// The sort's menu label in the window's language (French, Spanish, Arabic, else English).
QString catalogSortLabel(const QWidget *context, CatalogSort sort);
QString catalogSortLabel(QStringView languageCode, CatalogSort sort);

// The items in the given order. For playlist order the very list given comes back (same shared data),
// so a cache keyed by the list stays valid. Ratings and years are read as numbers ("8,5" is 8.5); an
// absent, unreadable or non-finite value sorts as -1, last. Ties go by id.
QList<MediaItem> sortedCatalog(const QList<MediaItem> &items, CatalogSort sort);
// The same order as places into the list the items are picked from (no title is copied); playlist order
// gives the very selection back.
MediaItemSelection sortedCatalog(const MediaItemSelection &items, CatalogSort sort);
// The same for discovery entries (playlist order is page order).
QList<DiscoveryEntry> sortedDiscovery(const QList<DiscoveryEntry> &entries, CatalogSort sort);

// A count with "," before every group of three digits from the right: 12345 reads "12,345".
QString formatCatalogCount(qint64 count);
// A count grouped as locale writes it, with ASCII digits: 2311 reads "2,311" in English, "2 311" in French.
QString formatCatalogCount(qint64 count, const QLocale &locale);

} // namespace kestro
