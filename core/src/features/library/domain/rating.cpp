/*
 * Reduces two rating fields to one text: the ten-point value is tried first, and the five-point
 * one counts only when that is unusable.
 */
#include "features/library/domain/rating.h"

#include "core/json/json_fields.h"

#include <cmath>

namespace kestro {

namespace {

std::optional<double> readAgainst(const QJsonValue &value, double maximum)
{
    const auto text = json::textForm(value);
    if (!text)
        return std::nullopt;
    QString cleaned = text->trimmed();
    cleaned.replace(u',', u'.');
    bool ok = false;
    const double number = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0 || number > maximum)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<QString> ratingOnTen(const QJsonValue &rating, const QJsonValue &fivePointRating)
{
    std::optional<double> value = readAgainst(rating, 10);
    if (!value) {
        // "4,25" on five points gives 8.5, written as "8.50".
        if (const auto five = readAgainst(fivePointRating, 5))
            value = *five * 2;
    }
    if (!value)
        return std::nullopt;
    return QString::number(*value, 'f', 2);
}

} // namespace kestro
