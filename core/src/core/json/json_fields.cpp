/*
 * Reads loosely typed JSON values as texts, numbers or lists of objects. The text readers all
 * build on textForm, which sends numbers through numberText and wholeNumberDigits; they differ in
 * how they treat booleans, blanks and absence. The list and number readers test for absence before
 * type, so a missing field gives an empty result or the fallback, while a wrong type ends in
 * wrongKind's FormatError.
 */
#include "core/json/json_fields.h"

#include "ports/errors.h"

#include <QJsonDocument>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace kestro::json {

namespace {

[[noreturn]] void wrongKind(const char *key, const char *expected)
{
    throw FormatError(QStringLiteral("Unexpected value under \"%1\": expected %2")
                          .arg(QLatin1String(key), QLatin1String(expected)));
}

} // namespace

std::optional<std::string_view> wholeNumberDigits(double value, char (&buffer)[24])
{
    // Below 2^53 every whole number is exact as a double and the cast to qint64 cannot overflow.
    // NaN and infinity fail the first test. The longest result, a sign and 16 digits, fits the 24
    // bytes; -0.0 comes out as "0".
    if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) >= 9007199254740992.0)
        return std::nullopt;
    // The digits QString::number gives, without its locale machinery (catalogues have an id per entry).
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<qint64>(value)).ptr;
    // The view points into the caller's buffer and has no terminating null.
    return std::string_view(buffer, size_t(end - buffer));
}

QString numberText(double value)
{
    char buffer[24];
    if (const std::optional<std::string_view> digits = wholeNumberDigits(value, buffer))
        return QString::fromLatin1(digits->data(), qsizetype(digits->size()));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

QString textOrEmpty(const QJsonValue &value) { return textForm(value).value_or(QString()); }

std::optional<QString> textField(const QJsonValue &value)
{
    if (value.isBool())
        return std::nullopt;
    return textForm(value);
}

QString textFieldOrEmpty(const QJsonValue &value) { return textField(value).value_or(QString()); }

std::optional<QString> optionalText(const QJsonValue &value)
{
    // Booleans count as text here: false gives "false", where textField gives none.
    auto text = textForm(value);
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QList<QJsonObject> objectList(const QJsonValue &value, const char *key)
{
    QList<QJsonObject> objects;
    if (isAbsent(value))
        return objects;
    if (!value.isArray())
        wrongKind(key, "a list");
    const QJsonArray array = value.toArray();
    objects.reserve(array.size());
    for (const QJsonValue &element : array) {
        // Elements of other kinds are skipped without an error, so the result can be shorter than
        // the array.
        if (element.isObject())
            objects.append(element.toObject());
    }
    return objects;
}

qint64 truncatedInteger(const QJsonValue &value, qint64 fallback, const char *key)
{
    if (isAbsent(value))
        return fallback;
    if (!value.isDouble())
        wrongKind(key, "a number");
    const double number = std::trunc(value.toDouble());
    // As a double this literal rounds to 2^63, one past the largest qint64, so a number equal to
    // it has to saturate: casting it would be undefined. -2.9 passes both tests as -2.
    constexpr double limit = 9223372036854775807.0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

std::optional<double> optionalNumber(const QJsonValue &value, const char *key)
{
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongKind(key, "a number");
    return value.toDouble();
}

} // namespace kestro::json
