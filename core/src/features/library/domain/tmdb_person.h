#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kestro {

// One cast member of a TMDB title.
struct TmdbPerson {
    qint64 id = 0;
    QString name{};
    std::optional<QString> character{};
    std::optional<QString> profileUrl{};

    // Throws FormatError when "id" is not a number.
    static TmdbPerson fromJson(const QJsonObject &json);
};

} // namespace kestro
