#include "core/network/log_redaction.h"

#include <QRegularExpression>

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

QString redactAddressesInText(const QString &text)
{
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"]+)"));
    QString out = text;
    qsizetype from = 0;
    for (;;) {
        const auto match = address.match(out, from);
        if (!match.hasMatch())
            break;
        const QString shown = redactAddress(QUrl(match.captured(0)));
        out.replace(match.capturedStart(0), match.capturedLength(0), shown);
        from = match.capturedStart(0) + shown.size();
    }
    return out;
}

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
