#include "core/database/secret_reference_codec.h"

#include "ports/errors.h"

#include <QUrl>
#include <QVarLengthArray>

namespace kestro {

namespace {

constexpr QChar marker(u'\u0001');
constexpr char16_t rawForm = u'r';     // the secret as given
constexpr char16_t encodedForm = u'e'; // the secret percent-encoded
constexpr char16_t escapedMarker = u'0';

QString token(char16_t form, const QString &ref)
{
    return QString(marker) + QChar(form) + ref;
}

QString escapeMarkers(const QString &text)
{
    if (!text.contains(marker))
        return text;
    QString escaped = text;
    return escaped.replace(marker, QString(marker) + QChar(escapedMarker));
}

bool isJsonDocument(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        return c == u'{' || c == u'[';
    }
    return false;
}

} // namespace

SecretTable::SecretTable(const QList<Entry> &entries, const QHash<QString, QString> &refs) : valueByRef(refs)
{
    for (const Entry &entry : entries) {
        if (entry.raw.isEmpty())
            continue;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(entry.raw));
        // A secret without a reference has an empty token: it must not be written at all.
        if (!tokenByComponent.contains(encoded))
            tokenByComponent.insert(encoded, entry.ref.isEmpty() ? QString() : token(encodedForm, entry.ref));
        // The secret as given wins where both forms are the same text.
        tokenByComponent.insert(entry.raw, entry.ref.isEmpty() ? QString() : token(rawForm, entry.ref));
        componentLengths.insert(encoded.size());
        componentLengths.insert(entry.raw.size());
        if (!entry.ref.isEmpty())
            valueByRef.insert(entry.ref, entry.raw);
    }
    for (auto it = tokenByComponent.cbegin(); it != tokenByComponent.cend(); ++it) {
        _components.append({it.key(), it.value()});
        if (it.key().size() < 64)
            _shortLengths |= quint64(1) << it.key().size();
    }
}

void SecretReferenceCodec::setTable(std::shared_ptr<const SecretTable> table)
{
    if (table)
        _table = std::move(table);
}

bool SecretReferenceCodec::redactEscaped(QStringView text, QString &out) const
{
    // The components that are secrets, in order: found first, so an address without any (most logo
    // and guide addresses) is not rebuilt at all.
    struct Hit {
        qsizetype start, size;
        const QString *token;
    };
    QVarLengthArray<Hit, 8> hits;
    const auto consider = [&](qsizetype start, qsizetype size) {
        if (const QString *token = _table->tokenFor(text.sliced(start, size))) {
            if (token->isEmpty())
                throw StateError(QStringLiteral("A playlist secret cannot be stored without the secure store"));
            hits.append({start, size, token});
        }
    };

    // One pass of plain loops over the units: addresses are short, and a search call per part
    // costs more than the part.
    const char16_t *c = text.utf16();
    const qsizetype size = text.size();
    const auto find = [c](char16_t unit, qsizetype from, qsizetype to) {
        while (from < to && c[from] != unit)
            ++from;
        return from;
    };
    const qsizetype end = find(u'#', 0, size);

    qsizetype pos = 0;
    qsizetype schemeEnd = -1;
    for (qsizetype i = 0; i + 2 < end; ++i) {
        if (c[i] == u':' && c[i + 1] == u'/' && c[i + 2] == u'/') {
            schemeEnd = i;
            break;
        }
    }
    if (schemeEnd >= 0) {
        // scheme://[user[:password]@]host[:port]
        pos = schemeEnd + 3;
        qsizetype authorityEnd = pos;
        while (authorityEnd < end && c[authorityEnd] != u'/' && c[authorityEnd] != u'?')
            ++authorityEnd;
        qsizetype at = authorityEnd - 1;
        while (at >= pos && c[at] != u'@')
            --at;
        if (at >= pos) {
            const qsizetype colon = find(u':', pos, at);
            if (colon < at) {
                consider(pos, colon - pos);
                consider(colon + 1, at - colon - 1);
            } else {
                consider(pos, at - pos);
            }
        }
        pos = authorityEnd;
    }

    // Path segments up to the query.
    const qsizetype queryStart = find(u'?', pos, end);
    while (pos < queryStart) {
        const qsizetype slash = find(u'/', pos, queryStart);
        consider(pos, slash - pos);
        pos = slash + 1;
    }
    pos = queryStart;

    // Query values.
    if (pos < end) {
        ++pos;
        while (pos <= end) {
            const qsizetype amp = find(u'&', pos, end);
            const qsizetype equals = find(u'=', pos, amp);
            if (equals < amp)
                consider(equals + 1, amp - equals - 1);
            pos = amp + 1;
        }
    }

    if (hits.isEmpty())
        return false;
    qsizetype redactedSize = size;
    for (const Hit &hit : hits)
        redactedSize += hit.token->size() - hit.size;
    out.reserve(out.size() + redactedSize);
    qsizetype from = 0;
    for (const Hit &hit : hits) {
        out += text.sliced(from, hit.start - from);
        out += *hit.token;
        from = hit.start + hit.size;
    }
    out += text.sliced(from);
    return true;
}

QString SecretReferenceCodec::redact(const QString &address) const
{
    const QString text = escapeMarkers(address);
    if (_table->tokenByComponent.isEmpty())
        return text;
    QString out;
    return redactEscaped(text, out) ? out : text;
}

std::optional<QString> SecretReferenceCodec::redact(const std::optional<QString> &address) const
{
    if (!address)
        return std::nullopt;
    return redact(*address);
}

QString SecretReferenceCodec::redactText(const QString &text) const
{
    if (_table->tokenByComponent.isEmpty() || !isJsonDocument(text))
        return redact(text);
    const QString escaped = escapeMarkers(text);
    QString out;
    out.reserve(escaped.size());
    qsizetype pos = 0;
    while (pos < escaped.size()) {
        const qsizetype open = escaped.indexOf(u'"', pos);
        if (open < 0) {
            out += QStringView(escaped).mid(pos);
            break;
        }
        out += QStringView(escaped).mid(pos, open + 1 - pos);
        qsizetype close = open + 1;
        bool plain = true; // no escape sequence: the literal's text is the string itself
        while (close < escaped.size() && escaped[close] != u'"') {
            if (escaped[close] == u'\\') {
                plain = false;
                ++close;
            }
            ++close;
        }
        const QStringView content = QStringView(escaped).mid(open + 1, std::min(close, escaped.size()) - open - 1);
        if (!plain || !redactEscaped(content, out))
            out += content;
        if (close < escaped.size())
            out += u'"';
        pos = close + 1;
    }
    return out;
}

std::optional<QString> SecretReferenceCodec::secretFor(const QString &ref)
{
    if (const auto known = _table->valueByRef.constFind(ref); known != _table->valueByRef.cend())
        return *known;
    if (const auto resolved = _resolved.constFind(ref); resolved != _resolved.cend())
        return *resolved;
    if (!_resolver)
        return std::nullopt;
    std::optional<QString> value = _resolver(ref);
    if (value)
        _resolved.insert(ref, *value);
    return value;
}

QString SecretReferenceCodec::restore(const QString &stored)
{
    if (!stored.contains(marker))
        return stored;
    QString out;
    out.reserve(stored.size() + 32);
    restoreInto(stored, out);
    return out;
}

void SecretReferenceCodec::restoreInto(QStringView text, QString &out)
{
    qsizetype i = 0;
    while (i < text.size()) {
        // The text up to the next marker as it stands.
        qsizetype next = text.indexOf(marker, i);
        if (next < 0)
            next = text.size();
        out += text.sliced(i, next - i);
        i = next;
        if (i >= text.size())
            break;
        if (i + 1 >= text.size()) {
            out += marker;
            break;
        }
        const char16_t form = text[i + 1].unicode();
        if (form == escapedMarker) {
            out += marker;
            i += 2;
            continue;
        }
        if ((form == rawForm || form == encodedForm) && i + 2 + refLength <= text.size()) {
            const QString ref = text.sliced(i + 2, refLength).toString();
            if (const std::optional<QString> secret = secretFor(ref)) {
                out += form == rawForm ? *secret : QString::fromLatin1(QUrl::toPercentEncoding(*secret));
                i += 2 + refLength;
                continue;
            }
        }
        // A reference the secure store no longer holds: kept, the address cannot be rebuilt.
        out += marker;
        ++i;
    }
}

std::optional<QString> SecretReferenceCodec::restore(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    return restore(*stored);
}

} // namespace kestro
