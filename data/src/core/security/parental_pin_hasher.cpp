/*
 * Derives a salted key from a PIN and packs it with its parameters into one text, which verify()
 * later takes apart to repeat the derivation and compare. The iteration count and salt come from
 * the stored text, so a hash made with another count still verifies. Stored text that does not
 * parse gives false, not an error.
 */
#include "core/security/parental_pin_hasher.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace kestro {

namespace {

const QString tag = QStringLiteral("pbkdf2-sha256");
constexpr int saltBytes = 16;
constexpr int keyBytes = 32;
// A stored count beyond this is not ours: refuse it rather than spin for minutes.
constexpr int maximumIterations = 10'000'000;

QByteArray derive(const QString &pin, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations, keyBytes);
}

bool isLegacyDigest(const QString &stored)
{
    // Lower-case hex only, matching what toHex() produces; the "$" separators keep the newer form
    // from being taken for this one.
    if (stored.size() != 64)
        return false;
    for (QChar c : stored) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Differences are gathered over the whole length with no early exit, so the time does not show
    // where the first mismatch lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QString ParentalPinHasher::hash(const QString &pin) const
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    // The generator fills whole 32-bit words, four for 16 bytes, so saltBytes must stay a multiple
    // of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray key = derive(pin, salt, _iterations);
    return QStringList{tag, QString::number(_iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool ParentalPinHasher::verify(const QString &pin, const QString &stored) const
{
    if (isLegacyDigest(stored)) {
        const QByteArray digest = QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Sha256).toHex();
        return constantTimeEquals(digest, stored.toLatin1());
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != tag)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > maximumIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // derive() yields 32 bytes, so a key of another length could not match and is refused before
    // the slow work.
    if (salt.isEmpty() || expected.size() != keyBytes)
        return false;
    return constantTimeEquals(derive(pin, salt, iterations), expected);
}

bool ParentalPinHasher::needsRehash(const QString &stored)
{
    // Reports the unsalted form only; a differing iteration count does not ask for a rehash.
    return isLegacyDigest(stored);
}

} // namespace kestro
