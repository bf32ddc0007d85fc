#pragma once

#include <QString>

namespace kestro {

// The parental PIN is kept as "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and key in base64): a
// salted, slow PBKDF2-HMAC-SHA256 derivation, so that a four-digit PIN cannot be read back from the
// database by trying all ten thousand. Comparisons take the same time whatever the input.
class ParentalPinHasher {
public:
    static constexpr int defaultIterations = 100'000;

    explicit ParentalPinHasher(int iterations = defaultIterations) : _iterations(iterations) {}

    // A new random salt every time.
    QString hash(const QString &pin) const;
    // True when `pin` matches the stored text. Also accepts the older unsalted form (64 hex digits of
    // SHA-256), which needsRehash() then reports.
    bool verify(const QString &pin, const QString &stored) const;
    static bool needsRehash(const QString &stored);

private:
    int _iterations;
};

// Equality of two byte strings in time that depends only on their lengths.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace kestro
