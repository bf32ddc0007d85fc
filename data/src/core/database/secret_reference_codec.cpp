#include "core/database/secret_reference_codec.h"

#include "core/text/ascii_narrowing.h"
#include "ports/errors.h"

#include <QUrl>
#include <QVarLengthArray>

#include <cstring>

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

namespace {

// A whole component of an address that is a secret, and the token that stands for it.
struct SecretHit {
    qsizetype start, size;
    const QString *token;
};
using SecretHits = QVarLengthArray<SecretHit, 8>;

// The components of the address that are secrets, in order: found first, so an address without any
// (most logo and guide addresses) is not rebuilt at all. One pass of plain loops over the units up to
// the fragment ('#'): addresses are short, and a search call per part costs more than the part.
void findSecrets(const SecretTable &table, QStringView text, SecretHits &hits)
{
    const auto *c = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    const auto consider = [&](qsizetype start, qsizetype end) {
        if (const QString *token = table.tokenFor(QStringView(c + start, end - start)))
            hits.append({start, end - start, token});
    };

    // The first "://" ends the scheme.
    qsizetype pos = 0;
    for (qsizetype i = 0; i + 2 < size && c[i] != u'#'; ++i) {
        if (c[i] == u':' && c[i + 1] == u'/' && c[i + 2] == u'/') {
            pos = i + 3;
            break;
        }
    }
    if (pos > 0) {
        // [user[:password]@]host[:port]: the user information ends at the last '@', the user name at
        // the first ':' before it.
        qsizetype firstColon = -1;
        qsizetype lastAt = -1;
        qsizetype i = pos;
        for (; i < size; ++i) {
            const char16_t unit = c[i];
            if (unit == u'/' || unit == u'?' || unit == u'#')
                break;
            if (unit == u'@')
                lastAt = i;
            else if (unit == u':' && firstColon < 0)
                firstColon = i;
        }
        if (lastAt >= 0) {
            if (firstColon >= 0 && firstColon < lastAt) {
                consider(pos, firstColon);
                consider(firstColon + 1, lastAt);
            } else {
                consider(pos, lastAt);
            }
        }
        pos = i;
    }

    // Path segments up to the query.
    qsizetype segment = pos;
    qsizetype i = pos;
    for (; i < size; ++i) {
        const char16_t unit = c[i];
        if (unit == u'?' || unit == u'#')
            break;
        if (unit == u'/') {
            consider(segment, i);
            segment = i + 1;
        }
    }
    if (segment < i)
        consider(segment, i);
    if (i >= size || c[i] != u'?')
        return;

    // Query values: what follows the first '=' of each part between '&'s.
    qsizetype equals = -1;
    for (++i; i <= size; ++i) {
        const char16_t unit = i < size ? c[i] : u'#';
        if (unit == u'&' || unit == u'#') {
            if (equals >= 0)
                consider(equals + 1, i);
            if (unit == u'#')
                break;
            equals = -1;
        } else if (unit == u'=' && equals < 0) {
            equals = i;
        }
    }
}

// The size of the address once its secrets are replaced. A secret without a reference (an empty
// token) must not be written at all.
qsizetype redactedSize(QStringView text, const SecretHits &hits)
{
    qsizetype size = text.size();
    for (const SecretHit &hit : hits) {
        if (hit.token->isEmpty())
            throw StateError(QStringLiteral("A playlist secret cannot be stored without the secure store"));
        size += hit.token->size() - hit.size;
    }
    return size;
}

// Narrows ASCII units that hold no marker; false when the units hold anything else.
bool narrowPlain(QStringView units, char *to)
{
    const qsizetype size = units.size();
    if (size == 0)
        return true;
    return narrowAscii(reinterpret_cast<const char16_t *>(units.utf16()), size, to) && std::memchr(to, marker.unicode(), size_t(size)) == nullptr;
}

} // namespace

bool SecretReferenceCodec::redactEscaped(QStringView text, QString &out) const
{
    SecretHits hits;
    findSecrets(*_table, text, hits);
    if (hits.isEmpty())
        return false;
    out.reserve(out.size() + redactedSize(text, hits));
    qsizetype from = 0;
    for (const SecretHit &hit : hits) {
        out += text.sliced(from, hit.start - from);
        out += *hit.token;
        from = hit.start + hit.size;
    }
    out += text.sliced(from);
    return true;
}

size_t SecretReferenceCodec::redactUtf8(QStringView address, std::vector<char> &out) const
{
    SecretHits hits;
    if (!_table->tokenByComponent.isEmpty())
        findSecrets(*_table, address, hits);
    // An ASCII address without a marker (the usual one) is narrowed piece by piece between its
    // secrets, the tokens (ASCII themselves) in their places. A marker anywhere, also inside a
    // secret's place, needs the escaping of the general way.
    bool plain = true;
    for (const SecretHit &hit : hits) {
        for (qsizetype i = hit.start; i < hit.start + hit.size; ++i)
            plain = plain && address[i] != marker;
    }
    const size_t size = size_t(plain ? redactedSize(address, hits) : address.size());
    if (out.size() < size)
        out.resize(size);
    char *to = out.data();
    qsizetype from = 0;
    for (const SecretHit &hit : hits) {
        if (!plain)
            break;
        plain = narrowPlain(address.sliced(from, hit.start - from), to);
        to += hit.start - from;
        narrowAscii(reinterpret_cast<const char16_t *>(hit.token->utf16()), hit.token->size(), to);
        to += hit.token->size();
        from = hit.start + hit.size;
    }
    if (plain && narrowPlain(address.sliced(from), to))
        return size;
    // Anything else takes the general way: markers escaped first, the whole text encoded.
    const QByteArray utf8 = redact(address.toString()).toUtf8();
    if (out.size() < size_t(utf8.size()))
        out.resize(size_t(utf8.size()));
    if (!utf8.isEmpty())
        std::memcpy(out.data(), utf8.constData(), size_t(utf8.size()));
    return size_t(utf8.size());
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
