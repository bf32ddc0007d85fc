#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace kestro {

// A provider's rating on a ten-point scale, written with two decimals ("8.00"). The ten-point value
// is used when it reads as a number within 0..10 ("," taken as the decimal mark); otherwise the
// five-point value within 0..5, doubled; otherwise none. Values come as the provider's JSON gives
// them: texts, numbers, or absent.
std::optional<QString> ratingOnTen(const QJsonValue &rating, const QJsonValue &fivePointRating = QJsonValue());

} // namespace kestro
