#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>

// Reading rules shared by every reader of outside JSON (provider and service replies).
// JSON null reads as absent everywhere.
namespace kestro::json {

// True when the value is missing or JSON null.
inline bool isAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

// The text form of a value: texts as they stand, whole numbers without a fraction ("5", not "5.0"),
// other numbers in their shortest round-trip form, booleans as "true"/"false", lists and objects as
// compact JSON. None when the value is absent.
std::optional<QString> textForm(const QJsonValue &value);

// The text form, or the empty text when absent.
QString textOrEmpty(const QJsonValue &value);

// The text form trimmed; none when absent or empty after trimming.
std::optional<QString> optionalText(const QJsonValue &value);

// The text form of a value where a text is expected (a name, an address, a plot): a boolean there
// is a provider's way of saying "none" ("stream_icon": false), and reads as absent, as null does.
std::optional<QString> textField(const QJsonValue &value);
QString textFieldOrEmpty(const QJsonValue &value);

// The elements of a list that are objects; an absent value is the empty list. Throws FormatError
// when the value is present and not a list.
QList<QJsonObject> objectList(const QJsonValue &value, const char *key);

// A number truncated towards zero to a whole number (saturating at the 64-bit range); the fallback
// when absent. Throws FormatError when the value is present and not a number.
qint64 truncatedInteger(const QJsonValue &value, qint64 fallback, const char *key);

// A number as given; none when absent. Throws FormatError when present and not a number.
std::optional<double> optionalNumber(const QJsonValue &value, const char *key);

// The shortest text of a real number that reads back as the same number; whole numbers without ".0".
QString numberText(double value);

// The digits numberText gives for a whole number below 2^53 in magnitude, written into `buffer`; none
// for any other number.
std::optional<std::string_view> wholeNumberDigits(double value, char (&buffer)[24]);

} // namespace kestro::json
