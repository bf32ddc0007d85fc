#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kestro {

// A JSON object written with its keys in the order they were added (QJsonObject sorts them), for
// request bodies whose key order is part of the contract.
class OrderedJsonObject {
public:
    OrderedJsonObject &add(const QString &key, const QJsonValue &value);
    OrderedJsonObject &add(const QString &key, const OrderedJsonObject &value);
    // A value that is absent is written as JSON null.
    OrderedJsonObject &addOptional(const QString &key, const std::optional<QString> &value);

    QByteArray toJson() const;

private:
    QByteArray _members;
};

} // namespace kestro
