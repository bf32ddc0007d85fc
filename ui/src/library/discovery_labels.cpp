/*
 * Recognises the discovery category keys, cuts the mode out of them and turns label keys into text
 * from one fixed table. Both discoveryLabel overloads look up the row first and hand the key back
 * when there is none; they differ in where the language comes from, a code or a widget. The mode
 * of a category key is also a label key, so the result of discoveryMode can go straight into
 * discoveryLabel.
 */
#include "library/discovery_labels.h"

#include "kit/kit_text.h"

#include <QWidget>

namespace kestro {

bool isDiscoveryCategory(QStringView key)
{
    return key == DiscoveryCategories::topRated || key == DiscoveryCategories::trending ||
           key == DiscoveryCategories::suggested;
}

QString discoveryMode(QStringView key)
{
    // With no slash the index is -1 and the whole key is kept; a key that ends in a slash gives an
    // empty string.
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return (slash < 0 ? key : key.mid(slash + 1)).toString();
}

namespace {

struct Row {
    const char16_t *key, *en, *fr, *es, *ar;
};

const Row *findRow(QStringView labelKey)
{
    // Static, so that the pointer handed out stays valid after the call. The strings follow the
    // order of Row's fields, and one left out of a new row would be a null pointer.
    static const Row rows[] = {
        {u"top_rated", u"Top rated", u"Les mieux notés", u"Mejor valoradas", u"الأعلى تقييماً"},
        {u"trending", u"Trending", u"Tendances", u"Tendencias", u"الرائج"},
        {u"suggested", u"Suggested", u"Suggestions", u"Sugerencias", u"مقترحات"},
        {u"genres", u"All genres", u"Tous les genres", u"Todos los géneros", u"كل الأنواع"},
        {u"available", u"In library", u"Dans la bibliothèque", u"En la biblioteca", u"في المكتبة"},
        {u"unavailable", u"Unavailable", u"Indisponible", u"No disponible", u"غير متاح"},
        {u"retry", u"Try again", u"Réessayer", u"Reintentar", u"حاول مجدداً"},
        {u"more", u"Load more", u"Afficher plus", u"Cargar más", u"عرض المزيد"},
        {u"versions", u"Choose a version", u"Choisir une version", u"Elegir una versión", u"اختر نسخة"},
        {u"empty", u"No titles found", u"Aucun titre trouvé", u"No se encontraron títulos", u"لم يتم العثور على عناوين"},
        {u"error", u"Discovery is temporarily unavailable", u"Découverte temporairement indisponible",
         u"Descubrimiento no disponible temporalmente", u"الاكتشاف غير متاح مؤقتاً"},
    };
    for (const Row &row : rows) {
        if (labelKey == QStringView(row.key))
            return &row;
    }
    return nullptr;
}

QString text(const char16_t *value)
{
    // No length is passed, so the text is read up to its terminating zero.
    return QString::fromUtf16(value);
}

} // namespace

QString discoveryLabel(QStringView languageCode, QStringView labelKey)
{
    const Row *row = findRow(labelKey);
    if (!row)
        return labelKey.toString();
    return pickKitText(languageCode, text(row->en), text(row->fr), text(row->es), text(row->ar));
}

QString discoveryLabel(const QWidget *context, QStringView labelKey)
{
    const Row *row = findRow(labelKey);
    if (!row)
        return labelKey.toString();
    return kitText(context, text(row->en), text(row->fr), text(row->es), text(row->ar));
}

} // namespace kestro
