#include "core/network/log_redaction.h"

namespace kestro {

QString redactAddress(const QUrl &address)
{
    if (!address.isValid() || address.scheme().isEmpty())
        return QStringLiteral("<address>");
    QString out = address.scheme() + QStringLiteral("://") + address.host(QUrl::FullyEncoded);
    if (address.port() >= 0)
        out += u':' + QString::number(address.port());
    const QString path = address.path(QUrl::FullyEncoded);
    const int slash = path.lastIndexOf(u'/');
    const QString last = slash < 0 ? path : path.mid(slash + 1);
    out += u'/' + last;
    return out;
}

QString redactAddress(const QString &address) { return redactAddress(QUrl(address)); }

bool isAuthorizationHeader(const QString &name)
{
    return name.compare(u"authorization", Qt::CaseInsensitive) == 0
        || name.compare(u"proxy-authorization", Qt::CaseInsensitive) == 0;
}

HttpHeaders redactHeaders(const HttpHeaders &headers)
{
    HttpHeaders out;
    out.reserve(headers.size());
    for (const auto &[name, value] : headers)
        out.append({name, isAuthorizationHeader(name) ? QStringLiteral("<redacted>") : value});
    return out;
}

} // namespace kestro
