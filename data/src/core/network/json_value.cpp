/*
 * Parses, writes and compares JSON values, scalars included. QJsonDocument holds only an object or
 * an array at the top, so both directions put a scalar in a one-element array and take it out
 * again. Comparison recurses through objects and arrays and treats null and missing alike.
 */
#include "core/network/json_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestro {

QByteArray withoutByteOrderMark(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
}

std::optional<QJsonValue> parseJsonValue(const QByteArray &text)
{
    QJsonParseError error{};
    // The mark goes before the trimming, as it is recognised only at the very start of the text.
    const QByteArray trimmed = withoutByteOrderMark(text).trimmed();
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    // A scalar: parse it as the only element of an array.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + trimmed + ']', &error);
    // The size check refuses what is valid only inside the brackets: an empty text gives "[]" with
    // 0 elements, and "1,2" gives "[1,2]" with 2.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

QByteArray writeJsonValue(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the brackets: "[5]" has 3 bytes, so 1 byte from offset 1 is left, "5".
    return wrapped.mid(1, wrapped.size() - 2);
}

bool jsonEquivalent(const QJsonValue &a, const QJsonValue &b)
{
    const bool aAbsent = a.isNull() || a.isUndefined();
    const bool bAbsent = b.isNull() || b.isUndefined();
    if (aAbsent || bAbsent)
        return aAbsent && bAbsent;
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        for (auto it = x.begin(); it != x.end(); ++it) {
            // A key that y lacks reads as undefined, which equals null but nothing else.
            if (!jsonEquivalent(it.value(), y.value(it.key())))
                return false;
        }
        // Shared keys are already compared; this pass catches members only y has, which must be
        // null.
        for (auto it = y.begin(); it != y.end(); ++it) {
            if (!x.contains(it.key()) && !jsonEquivalent(QJsonValue(), it.value()))
                return false;
        }
        return true;
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        // Unlike object members, a missing element is not the same as null: [1] and [1,null]
        // differ.
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!jsonEquivalent(x[i], y[i]))
                return false;
        }
        return true;
    }
    return a == b;
}

} // namespace kestro
