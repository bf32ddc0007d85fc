#include "core/database/secret_reference_codec.h"

#include "core/network/query_encoding.h"
#include "core/text/ascii_narrowing.h"
#include "ports/errors.h"

#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace kestro {

namespace {

constexpr QChar marker(u'\u0001');
constexpr char16_t rawForm = u'r';     // the secret as given
constexpr char16_t encodedForm = u'e'; // the secret percent-encoded
constexpr char16_t segmentForm = u'p'; // the secret as one path segment
constexpr char16_t formForm = u'f';    // the secret form-encoded ("+" for a space)
// Any other encoding: the reference is followed by one letter per UTF-8 byte of the secret, saying
// how the address wrote that byte.
constexpr char16_t maskedForm = u'm';
constexpr char16_t escapedMarker = u'0';

// The letters of a masked token.
constexpr char16_t literalByte = u'0'; // the byte as it is (part of a character written as it is)
constexpr char16_t plusByte = u'1';    // a space written as "+"
constexpr char16_t escapeByte = u'4';  // "%XX", plus 2 for a lower-case first digit, plus 1 for a second

QString token(char16_t form, const QString &ref)
{
    return QString(marker) + QChar(form) + ref;
}

// The secret in the encoding a token's form letter names; none for a masked token.
std::optional<QString> encodedAs(char16_t form, const QString &secret)
{
    switch (form) {
    case rawForm:
        return secret;
    case encodedForm:
        return QString::fromLatin1(QUrl::toPercentEncoding(secret));
    case segmentForm:
        return QString::fromLatin1(encodePathSegment(secret));
    case formForm:
        return QString::fromLatin1(formEncodeValue(secret));
    default:
        return std::nullopt;
    }
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The secret written with the escapes of a masked token's letters (one per UTF-8 byte); none when the
// letters do not fit the secret.
std::optional<QString> maskedAs(const QString &secret, QStringView mask)
{
    const QByteArray bytes = secret.toUtf8();
    if (mask.size() != bytes.size())
        return std::nullopt;
    static constexpr char upper[] = "0123456789ABCDEF";
    static constexpr char lower[] = "0123456789abcdef";
    QString out;
    QByteArray literal;
    const auto flush = [&] {
        out += QString::fromUtf8(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const char16_t letter = mask[i].unicode();
        if (letter == literalByte) {
            literal += char(byte);
            continue;
        }
        flush();
        if (letter == plusByte && byte == ' ') {
            out += u'+';
        } else if (letter >= escapeByte && letter <= escapeByte + 3) {
            const int cases = letter - escapeByte;
            out += u'%';
            out += QLatin1Char((cases & 2 ? lower : upper)[byte >> 4]);
            out += QLatin1Char((cases & 1 ? lower : upper)[byte & 0xf]);
        } else {
            return std::nullopt;
        }
    }
    flush();
    return out;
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
        // A secret without a reference has an empty token: it must not be written at all. Of forms
        // that are the same text, the earlier wins: the secret as given first.
        for (const char16_t form : {rawForm, encodedForm, segmentForm, formForm}) {
            const QString component = *encodedAs(form, entry.raw);
            if (!tokenByComponent.contains(component))
                tokenByComponent.insert(component, entry.ref.isEmpty() ? QString() : token(form, entry.ref));
            componentLengths.insert(component.size());
        }
        refByValue.insert(entry.raw, entry.ref);
        valueUtf8Lengths.insert(entry.raw.toUtf8().size());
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
    QString token;
};
using SecretHits = QVarLengthArray<SecretHit, 8>;

// The number of UTF-8 bytes the component decodes to, or -1 when it holds no escape (nor, with
// `plusIsSpace`, a "+"): then only its exact text can be a secret.
qsizetype decodedUtf8Size(QStringView component, bool plusIsSpace)
{
    qsizetype bytes = 0;
    bool escaped = false;
    for (qsizetype i = 0; i < component.size(); ++i) {
        const char16_t c = component[i].unicode();
        if (c == u'%' && i + 2 < component.size() && hexValue(component[i + 1].unicode()) >= 0
            && hexValue(component[i + 2].unicode()) >= 0) {
            escaped = true;
            i += 2;
            ++bytes;
        } else if (c == u'+' && plusIsSpace) {
            escaped = true;
            ++bytes;
        } else if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < component.size() && QChar::isLowSurrogate(component[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return escaped ? bytes : -1;
}

// The token of a component that decodes to a secret in an encoding of no form letter; none when it
// decodes to none.
std::optional<QString> decodedToken(const SecretTable &table, QStringView component, bool plusIsSpace)
{
    const qsizetype expected = decodedUtf8Size(component, plusIsSpace);
    if (expected < 0 || !table.valueUtf8Lengths.contains(expected))
        return std::nullopt;
    QByteArray bytes;
    QString mask;
    bytes.reserve(expected);
    mask.reserve(expected);
    for (qsizetype i = 0; i < component.size(); ++i) {
        const char16_t c = component[i].unicode();
        const int high = i + 2 < component.size() ? hexValue(component[i + 1].unicode()) : -1;
        const int low = i + 2 < component.size() ? hexValue(component[i + 2].unicode()) : -1;
        if (c == u'%' && high >= 0 && low >= 0) {
            bytes += char(high * 16 + low);
            const bool lowerHigh = component[i + 1] >= u'a';
            const bool lowerLow = component[i + 2] >= u'a';
            mask += QChar(char16_t(escapeByte + (lowerHigh ? 2 : 0) + (lowerLow ? 1 : 0)));
            i += 2;
        } else if (c == u'+' && plusIsSpace) {
            bytes += ' ';
            mask += QChar(plusByte);
        } else {
            const qsizetype units = QChar::isHighSurrogate(c) && i + 1 < component.size() ? 2 : 1;
            const QByteArray utf8 = component.sliced(i, units).toUtf8();
            bytes += utf8;
            mask += QString(utf8.size(), QChar(literalByte));
            i += units - 1;
        }
    }
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) // not UTF-8: no secret
        return std::nullopt;
    const auto found = table.refByValue.constFind(decoded);
    if (found == table.refByValue.cend())
        return std::nullopt;
    if (found->isEmpty())
        return QString();
    return token(maskedForm, *found) + mask;
}

// The components of the address that are secrets, in order: found first, so an address without any
// (most logo and guide addresses) is not rebuilt at all. One pass of plain loops over the units up to
// the fragment ('#'): addresses are short, and a search call per part costs more than the part.
void findSecrets(const SecretTable &table, QStringView text, SecretHits &hits)
{
    const auto *c = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    // In a query value "+" may stand for a space; elsewhere it is itself.
    const auto consider = [&](qsizetype start, qsizetype end, bool plusIsSpace = false) {
        const QStringView component(c + start, end - start);
        if (const QString *token = table.tokenFor(component)) {
            hits.append({start, end - start, *token});
            return;
        }
        std::optional<QString> token = decodedToken(table, component, false);
        if (!token && plusIsSpace)
            token = decodedToken(table, component, true);
        if (token)
            hits.append({start, end - start, std::move(*token)});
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
                consider(equals + 1, i, true);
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
        if (hit.token.isEmpty())
            throw StateError(QStringLiteral("A playlist secret cannot be stored without the secure store"));
        size += hit.token.size() - hit.size;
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
        out += hit.token;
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
        narrowAscii(reinterpret_cast<const char16_t *>(hit.token.utf16()), hit.token.size(), to);
        to += hit.token.size();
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
        if ((form == rawForm || form == encodedForm || form == segmentForm || form == formForm || form == maskedForm)
            && i + 2 + refLength <= text.size()) {
            const QString ref = text.sliced(i + 2, refLength).toString();
            if (const std::optional<QString> secret = secretFor(ref)) {
                qsizetype used = 2 + refLength;
                std::optional<QString> written = encodedAs(form, *secret);
                if (form == maskedForm) {
                    const qsizetype letters = secret->toUtf8().size();
                    if (i + used + letters <= text.size())
                        written = maskedAs(*secret, text.sliced(i + used, letters));
                    used += letters;
                }
                if (written) {
                    out += *written;
                    i += used;
                    continue;
                }
            }
        }
        // A reference the secure store no longer holds: kept, the address cannot be rebuilt.
        out += marker;
        ++i;
    }
}

void SecretReferenceCodec::collectReferences(QStringView stored, QSet<QString> &refs)
{
    for (qsizetype i = stored.indexOf(marker); i >= 0 && i + 1 < stored.size(); i = stored.indexOf(marker, i)) {
        const char16_t form = stored[i + 1].unicode();
        if (form == escapedMarker) {
            i += 2;
            continue;
        }
        const bool known = form == rawForm || form == encodedForm || form == segmentForm || form == formForm
            || form == maskedForm;
        if (known && i + 2 + refLength <= stored.size()) {
            const QStringView ref = stored.sliced(i + 2, refLength);
            if (std::all_of(ref.begin(), ref.end(), [](QChar c) { return hexValue(c.unicode()) >= 0; }))
                refs.insert(ref.toString());
        }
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
