#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kestro {

// One hit of the remote subtitle search.
struct RemoteSubtitle {
    QString url{}; // empty when the reply gives none
    QString label{}; // the line shown to the user
    std::optional<QString> language{};
    std::optional<QString> source{};
    std::optional<QString> release{};

    // Label: "display - FORMAT" from the parts present, else the file name, else "Subtitle".
    static RemoteSubtitle fromJson(const QJsonObject &json);

    friend bool operator==(const RemoteSubtitle &, const RemoteSubtitle &) = default;
};

} // namespace kestro
