#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace kestro {

// Decodes any JSON text, a bare string, number, boolean or null included (QJsonDocument alone only
// takes objects and arrays). A UTF-8 byte-order mark in front is skipped. None when the text is not JSON.
std::optional<QJsonValue> parseJsonValue(const QByteArray &text);

// The text without a leading UTF-8 byte-order mark (some servers put one before their JSON).
QByteArray withoutByteOrderMark(const QByteArray &text);

// Writes a value as compact JSON text (a bare scalar included).
QByteArray writeJsonValue(const QJsonValue &value);

// Equality of JSON values as data, not as text: numbers compare by value (5 equals 5.0), object keys
// in any order, and a member holding null equals a missing member.
bool jsonEquivalent(const QJsonValue &a, const QJsonValue &b);

} // namespace kestro
