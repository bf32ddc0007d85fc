/*
 * Checks header names character by character against the HTTP token set and strips line breaks
 * from header values.
 */
#include "core/network/request_headers.h"

#include <QStringView>

namespace kestro {

bool isHeaderName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

QByteArray headerValue(const QString &value)
{
    QString clean = value;
    // Both characters are removed, not replaced: "a\r\nb" is sent as "ab".
    clean.remove(u'\r');
    clean.remove(u'\n');
    return clean.toUtf8();
}

} // namespace kestro
