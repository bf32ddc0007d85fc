/*
 * Turns text into the encoded pieces of a request address or form body, with encodeQuery and
 * withQuery both resting on encodeQueryValue.
 */
#include "core/network/query_encoding.h"

namespace kestro {

QByteArray encodeQueryValue(const QString &value) { return QUrl::toPercentEncoding(value); }

QByteArray encodeQuery(const HttpQuery &query)
{
    QByteArray out;
    for (const auto &[name, value] : query) {
        if (!out.isEmpty())
            out += '&';
        out += encodeQueryValue(name);
        out += '=';
        out += encodeQueryValue(value);
    }
    return out;
}

QByteArray encodePathSegment(const QString &value) { return QUrl::toPercentEncoding(value, "!$&()*+,;=:@"); }

QByteArray formEncodeValue(const QString &value)
{
    // Spaces are left alone first, so only they turn into "+"; a typed plus is already "%2B" by
    // then: "a+b c" gives "a%2Bb+c".
    return QUrl::toPercentEncoding(value, QByteArrayLiteral(" ")).replace(' ', '+');
}

QUrl withQuery(const QUrl &address, const HttpQuery &query)
{
    if (query.isEmpty())
        return address;
    // Both halves are in encoded form before they are joined: "a=1" with b = "x y" becomes
    // "a=1&b=x%20y".
    QByteArray raw = address.query(QUrl::FullyEncoded).toLatin1();
    if (!raw.isEmpty())
        raw += '&';
    raw += encodeQuery(query);
    QUrl out = address;
    out.setQuery(QString::fromLatin1(raw), QUrl::StrictMode);
    return out;
}

bool isHttpAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == u"http" || scheme == u"https") && !address.host().isEmpty();
}

} // namespace kestro
