#pragma once

#include "features/sources/domain/source_profile.h"

#include <QString>

#include <array>

namespace kestro {

// Keeps a playlist's credentials out of the database file: in an address stored for that playlist, each
// whole path segment, user-information part or query value that equals one of the playlist's secrets
// (as given or percent-encoded) becomes a placeholder, and reading puts the secret back. The round trip
// is exact: the placeholder marker (U+0001, never part of an address) is escaped where it already occurs.
class ProfileSecretRedactor {
public:
    ProfileSecretRedactor() = default;
    explicit ProfileSecretRedactor(const SourceProfileSecret &secret);
    static ProfileSecretRedactor forProfile(const SourceProfile &profile);

    // True when there is no non-empty secret: redact and restore then return their input.
    bool isEmpty() const { return _empty; }

    QString redact(const QString &address) const;
    QString restore(const QString &stored) const;
    std::optional<QString> redact(const std::optional<QString> &address) const;
    std::optional<QString> restore(const std::optional<QString> &stored) const;

private:
    struct Secret {
        QString raw;
        QString encoded;
    };
    // The placeholder for a component, or an empty text when it is not a secret.
    QString placeholderFor(QStringView component) const;

    // username, password, token
    std::array<Secret, 3> _secrets;
    bool _empty = true;
};

} // namespace kestro
