#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestro {

// A newer version announced by the maker's service.
struct AppUpdate {
    QString latestVersion{};          // trimmed, never empty
    std::optional<QUrl> downloadUrl{}; // only https with a host and without user information

    // Reads the "release" object of the device status reply; none unless its "state" is "outdated"
    // and "latest_version" is a non-blank text.
    static std::optional<AppUpdate> fromApi(const QJsonValue &value);

    friend bool operator==(const AppUpdate &, const AppUpdate &) = default;
};

} // namespace kestro
