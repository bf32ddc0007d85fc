#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace kestro {

// One playlist source. Whether it is a local M3U file, an Xtream Codes account or an M3U address is
// decided from its fields where it is used. username, password and accessToken are secrets: they are
// kept in the secure store, never in the database.
struct SourceProfile {
    QString id{};
    QString name{};
    std::optional<QString> playlistUrl{};
    std::optional<QString> localFilePath{};
    std::optional<QString> epgUrl{};
    std::optional<QString> userAgent{};
    std::optional<QString> referer{};
    std::optional<QString> origin{};
    std::optional<QString> username{};
    std::optional<QString> password{};
    std::optional<QString> accessToken{};

    friend bool operator==(const SourceProfile &, const SourceProfile &) = default;
};

inline size_t qHash(const SourceProfile &profile, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    auto add = [&](const std::optional<QString> &text) {
        seed = combine(seed, text.has_value());
        seed = combine(seed, text.value_or(QString()));
    };
    seed = combine(seed, profile.id);
    seed = combine(seed, profile.name);
    for (const auto *field : {&profile.playlistUrl, &profile.localFilePath, &profile.epgUrl, &profile.userAgent,
                              &profile.referer, &profile.origin, &profile.username, &profile.password,
                              &profile.accessToken})
        add(*field);
    return seed;
}

// The three secrets of one source as read from the secure store.
struct SourceProfileSecret {
    std::optional<QString> username{};
    std::optional<QString> password{};
    std::optional<QString> token{};

    friend bool operator==(const SourceProfileSecret &, const SourceProfileSecret &) = default;
};

} // namespace kestro
