/*
 * Orders catalogue items and discovery entries, and makes the sort labels and count texts that go
 * with them. Catalogue items are sorted by place: sortedPlaces pairs each key with the item's
 * position in the source list, and the sorted positions form a new selection over that same list.
 * Discovery entries are sorted as a copied list instead. Numeric keys run from high to low with -1
 * for a missing value, which puts such items behind the usual positive ones.
 */
#include "library/catalog_sort.h"

#include "kit/kit_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestro {

namespace {

// The order of the four texts matches the arguments of the text pickers called below.
struct SortLabels {
    const char16_t *en, *fr, *es, *ar;
};

SortLabels labelsOf(CatalogSort sort)
{
    switch (sort) {
    case CatalogSort::playlist:
        return {u"Playlist order", u"Ordre de la playlist", u"Orden de la lista", u"ترتيب القائمة"};
    case CatalogSort::title:
        return {u"Title A\u2013Z", u"Titre A\u2013Z", u"T\u00edtulo A\u2013Z", u"العنوان"};
    case CatalogSort::rating:
        return {u"Rating", u"Note", u"Valoraci\u00f3n", u"التقييم"};
    case CatalogSort::year:
        return {u"Year", u"Ann\u00e9e", u"A\u00f1o", u"السنة"};
    }
    // Reached just for a value outside the enum, which then gets empty labels.
    return {u"", u"", u"", u""};
}

// A finite number, else -1: what an absent or unreadable sort key counts as.
double finiteOrAbsent(std::optional<double> value)
{
    return value && std::isfinite(*value) ? *value : -1.0;
}

double decimalKey(const std::optional<QString> &text)
{
    if (!text)
        return -1.0;
    bool ok = false;
    // A decimal comma is read as a point, so "8,5" gives 8.5, while "1,234.5" turns into
    // "1.234.5", fails to parse and gives -1. Text such as "nan" parses successfully, so the
    // result still goes through finiteOrAbsent.
    const double value = QString(*text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? finiteOrAbsent(value) : -1.0;
}

// Accepts whole numbers alone: " 2020 " gives 2020, but "2020.5" gives -1, where decimalKey would
// return 2020.5.
double wholeKey(const std::optional<QString> &text)
{
    if (!text)
        return -1.0;
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok);
    return ok ? static_cast<double>(value) : -1.0;
}

// Sorts a copy by a three-way comparison, the id breaking ties.
template <typename T, typename Compare, typename Id>
QList<T> sortedCopy(const QList<T> &list, Compare compare, Id id)
{
    QList<T> copy = list;
    // The sort is stable, so entries equal in both key and id keep the order they came in.
    std::stable_sort(copy.begin(), copy.end(), [&](const T &a, const T &b) {
        const int order = compare(a, b);
        if (order != 0)
            return order < 0;
        return id(a) < id(b);
    });
    return copy;
}

// Puts the larger value first: 9 against 7 gives -1. Keys must not be NaN, which would compare
// equal to everything and break the ordering std::stable_sort relies on; the key helpers above
// rule it out.
int descending(double a, double b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

} // namespace

QString catalogSortLabel(QStringView languageCode, CatalogSort sort)
{
    const SortLabels labels = labelsOf(sort);
    return pickKitText(languageCode, QString::fromUtf16(labels.en), QString::fromUtf16(labels.fr),
                       QString::fromUtf16(labels.es), QString::fromUtf16(labels.ar));
}

QString catalogSortLabel(const QWidget *context, CatalogSort sort)
{
    const SortLabels labels = labelsOf(sort);
    return kitText(context, QString::fromUtf16(labels.en), QString::fromUtf16(labels.fr),
                   QString::fromUtf16(labels.es), QString::fromUtf16(labels.ar));
}

// Sorts by a key worked out once per item (a catalogue holds a hundred thousand titles: no key is made
// again for every comparison), the id breaking ties. Gives the places of the items in the list they are
// picked from.
template <typename Key, typename Compare>
QList<qsizetype> sortedPlaces(const MediaItemSelection &items, Key key, Compare compare)
{
    using K = decltype(key(items.at(0)));
    // The second value is a place in the source list, not an index into the selection: a selection
    // of places 4 and 1 stores 4 and 1, not 0 and 1. The tie-break below looks ids up by that
    // place.
    std::vector<std::pair<K, qsizetype>> keyed;
    keyed.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(key(items.at(i)), items.placeAt(i));
    const QList<MediaItem> &source = items.items();
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        const int order = compare(a.first, b.first);
        if (order != 0)
            return order < 0;
        return source.at(a.second).id < source.at(b.second).id;
    });
    QList<qsizetype> places;
    places.reserve(items.size());
    for (const auto &entry : keyed)
        places.append(entry.second);
    return places;
}

MediaItemSelection sortedCatalog(const MediaItemSelection &items, CatalogSort sort)
{
    if (items.isEmpty())
        return items;
    switch (sort) {
    case CatalogSort::playlist:
        return items;
    case CatalogSort::title:
        // Lower-casing makes the order ignore case. QString::compare goes by character codes and
        // not by the language's alphabet, so "é" comes after "z".
        return {items.items(), sortedPlaces(
                                   items, [](const MediaItem &item) { return item.title.toLower(); },
                                   [](const QString &a, const QString &b) { return a.compare(b); })};
    case CatalogSort::rating:
        return {items.items(), sortedPlaces(
                                   items, [](const MediaItem &item) { return decimalKey(item.rating); }, descending)};
    case CatalogSort::year:
        return {items.items(), sortedPlaces(
                                   items, [](const MediaItem &item) { return decimalKey(item.year); }, descending)};
    }
    return items;
}

QList<MediaItem> sortedCatalog(const QList<MediaItem> &items, CatalogSort sort)
{
    // Playlist order (and an empty list) gives the very list back.
    return sortedCatalog(MediaItemSelection(items), sort).toList();
}

QList<DiscoveryEntry> sortedDiscovery(const QList<DiscoveryEntry> &entries, CatalogSort sort)
{
    const auto id = [](const DiscoveryEntry &entry) { return entry.id(); };
    switch (sort) {
    case CatalogSort::playlist:
        return entries;
    case CatalogSort::title:
        return sortedCopy(
            entries,
            [](const DiscoveryEntry &a, const DiscoveryEntry &b) {
                // Ratings here are already numbers and years whole-number text, so the cases below
                // use other key helpers than the catalogue does.
                return a.content.title.toLower().compare(b.content.title.toLower());
            },
            id);
    case CatalogSort::rating:
        return sortedCopy(
            entries,
            [](const DiscoveryEntry &a, const DiscoveryEntry &b) {
                return descending(finiteOrAbsent(a.content.rating), finiteOrAbsent(b.content.rating));
            },
            id);
    case CatalogSort::year:
        return sortedCopy(
            entries,
            [](const DiscoveryEntry &a, const DiscoveryEntry &b) {
                return descending(wholeKey(a.content.year), wholeKey(b.content.year));
            },
            id);
    }
    return entries;
}

QString formatCatalogCount(qint64 count, const QLocale &locale)
{
    // The locale chooses the grouping and perhaps its own digits; the digits are then turned into
    // ASCII ones.
    return kitAsciiDigits(locale.toString(count));
}

QString formatCatalogCount(qint64 count)
{
    // The sign is set aside so that it is not counted as a digit: -123 stays "-123" and does not
    // become "-,123".
    const QString digits = QString::number(count < 0 ? -count : count);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 12345, at index 2
        // three remain, giving "12,345". The test on i stops 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.append(QLatin1Char(','));
        grouped.append(digits.at(i));
    }
    return count < 0 ? QLatin1Char('-') + grouped : grouped;
}

} // namespace kestro
