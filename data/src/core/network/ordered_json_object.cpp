/*
 * Builds the text of a JSON object step by step: each add appends one encoded key and value to a
 * byte string, and toJson puts the braces around it. Earlier members are not looked at, so a key
 * added twice is written twice.
 */
#include "core/network/ordered_json_object.h"

#include "core/network/json_value.h"

namespace kestro {

namespace {

void appendMember(QByteArray &members, const QString &key, const QByteArray &value)
{
    if (!members.isEmpty())
        members += ',';
    // The key is written as a JSON string value, so its quotes and escapes come from the same
    // writer as the values.
    members += writeJsonValue(QJsonValue(key));
    members += ':';
    members += value;
}

} // namespace

OrderedJsonObject &OrderedJsonObject::add(const QString &key, const QJsonValue &value)
{
    appendMember(_members, key, writeJsonValue(value));
    return *this;
}

OrderedJsonObject &OrderedJsonObject::add(const QString &key, const OrderedJsonObject &value)
{
    appendMember(_members, key, value.toJson());
    return *this;
}

OrderedJsonObject &OrderedJsonObject::addOptional(const QString &key, const std::optional<QString> &value)
{
    return add(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

QByteArray OrderedJsonObject::toJson() const { return '{' + _members + '}'; }

} // namespace kestro
