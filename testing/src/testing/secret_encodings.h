#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace kestro::testing {

// Passwords of every character class an address treats differently: reserved and unreserved
// characters, spaces, "/", "%", quotes, letters outside ASCII, emoji, and words that are path
// segments of the provider's own addresses.
inline const QList<QString> &passwordsOfEveryClass()
{
    static const QList<QString> passwords{
        QStringLiteral("Zq7+Kp/9 x!w"),
        QStringLiteral("s!$&'()*+,;=:@b"),
        QStringLiteral("q?#[]x/y"),
        QStringLiteral("Abc-._~123"),
        QStringLiteral("two words  here"),
        QStringLiteral("a/b/c"),
        QStringLiteral("100%25%off%"),
        QStringLiteral("it's \"quoted\"`"),
        QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e-\xC3\x91" "and\xC3\xBA"),
        QString::fromUtf8("\xF0\x9F\x93\xBA" "pass\xF0\x9F\x94\x91"),
        QStringLiteral("live"),
        QStringLiteral("back\\slash<>^{|}"),
    };
    return passwords;
}

// Every form in which a secret can stand in a stored text: as given, percent-encoded with upper- and
// lower-case digits (everything escaped, or only what a path segment or a query value must escape),
// and with "+" for a space.
inline QList<QByteArray> encodingsOf(const QString &secret)
{
    QSet<QByteArray> forms;
    const auto add = [&forms](const QByteArray &encoded) {
        forms.insert(encoded);
        // The same escapes in lower case.
        QByteArray lower = encoded;
        for (qsizetype i = 0; i + 2 < lower.size(); ++i) {
            if (lower[i] == '%') {
                lower[i + 1] = char(QChar::toLower(uchar(lower[i + 1])));
                lower[i + 2] = char(QChar::toLower(uchar(lower[i + 2])));
            }
        }
        forms.insert(lower);
        QByteArray plus = encoded;
        forms.insert(plus.replace("%20", "+"));
    };
    forms.insert(secret.toUtf8());
    add(QUrl::toPercentEncoding(secret));
    add(QUrl::toPercentEncoding(secret, "!$&'()*+,;=:@"));
    add(QUrl::toPercentEncoding(secret, "!$&'()*+,;=:@/?"));
    add(QUrl::toPercentEncoding(secret, " "));
    QUrl url;
    url.setPath(QStringLiteral("/") + secret);
    add(url.path(QUrl::FullyEncoded).mid(1).toUtf8());
    return QList<QByteArray>(forms.cbegin(), forms.cend());
}

// The first form of the secret that the bytes hold, or the empty text.
inline QByteArray foundEncoding(const QByteArray &bytes, const QString &secret)
{
    for (const QByteArray &form : encodingsOf(secret)) {
        if (bytes.contains(form))
            return form;
    }
    return {};
}

} // namespace kestro::testing
