/*
 * Strips addresses and credentials from what goes into logs. Both text functions end in
 * redactAddress(), which rebuilds an address from its scheme, host, port and last path segment, so
 * user info, query, fragment and the rest of the path are left out. Exceptions are first turned
 * into text, then scanned for addresses. Headers are handled apart, by name.
 */
#include "core/network/log_redaction.h"

#include "ports/errors.h"

namespace kestro {

QString redactAddress(const QUrl &address)
{
    if (!address.isValid() || address.scheme().isEmpty())
        return QStringLiteral("<address>");
    QString out = address.scheme() + QStringLiteral("://") + address.host(QUrl::FullyEncoded);
    // port() is -1 when the address names none.
    if (address.port() >= 0)
        out += u':' + QString::number(address.port());
    const QString path = address.path(QUrl::FullyEncoded);
    const int slash = path.lastIndexOf(u'/');
    // "/api/v1/device" leaves "device"; a path that is empty or ends in a slash leaves nothing,
    // and the output ends in "/".
    const QString last = slash < 0 ? path : path.mid(slash + 1);
    out += u'/' + last;
    return out;
}

QString redactAddress(const QString &address) { return redactAddress(QUrl(address)); }

namespace {

bool isSchemeLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isSchemeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isSchemeLetter(c) || (u >= u'0' && u <= u'9') || u == u'+' || u == u'.' || u == u'-';
}

// Where an address quoted in a text ends: at white space or a quote (texts of Qt and of the media
// engine put addresses between quotes).
bool endsAddress(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r') || u == u'\'' || u == u'"';
}

} // namespace

// The error must not be null, as it is rethrown to learn its type. An exception of neither type
// gives an empty text.
QString redactedErrorText(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const KestroError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return redactAddressesInText(text);
}

QString redactAddressesInText(const QString &text)
{
    // Scanned by hand rather than with a pattern: the pattern engine refuses texts that are not
    // valid UTF-16 (a lone surrogate), and every address must go whatever surrounds it.
    QString out;
    const qsizetype size = text.size();
    // Everything before copied is already in out, while from is only where the next search starts,
    // so a skipped mark stays in the text to be copied later.
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype mark = text.indexOf(QLatin1StringView("://"), from);
        if (mark < 0)
            break;
        qsizetype begin = mark;
        while (begin > 0 && isSchemeCharacter(text.at(begin - 1)))
            --begin;
        // A scheme starts with a letter, so for "1https" before the mark the walk back stops at
        // the "1" and this step moves on to the "h"; the "1" remains ordinary text.
        while (begin < mark && !isSchemeLetter(text.at(begin)))
            ++begin;
        qsizetype end = mark + 3;
        while (end < size && !endsAddress(text.at(end)))
            ++end;
        if (begin == mark || end == mark + 3) {
            // With no scheme before the mark or nothing after it, the search moves on by one
            // character only, so an address starting right behind is still found.
            from = mark + 1;
            continue;
        }
        out += QStringView(text).mid(copied, begin - copied);
        // A piece that QUrl cannot parse is replaced by the placeholder, so it does not reach the
        // output either.
        out += redactAddress(QUrl(text.mid(begin, end - begin)));
        copied = end;
        from = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

bool isAuthorizationHeader(const QString &name)
{
    return name.compare(u"authorization", Qt::CaseInsensitive) == 0
        || name.compare(u"proxy-authorization", Qt::CaseInsensitive) == 0;
}

// Names, order and repeated headers are kept; only the authorization values are replaced.
HttpHeaders redactHeaders(const HttpHeaders &headers)
{
    HttpHeaders out;
    out.reserve(headers.size());
    for (const auto &[name, value] : headers)
        out.append({name, isAuthorizationHeader(name) ? QStringLiteral("<redacted>") : value});
    return out;
}

} // namespace kestro
