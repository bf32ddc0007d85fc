#include "features/library/domain/artwork_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <array>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

namespace {

// Provider values nest a few levels at most; deeper input is hostile and yields nothing rather than
// recursing without bound.
constexpr int maxDepth = 16;

// The addresses found so far, in order. Most values hold one or two: those are compared in turn, and a
// set that tells repeats in constant time is built only once the list grows longer.
struct Found {
    static constexpr qsizetype listedOnly = 8;

    QStringList urls;
    QSet<QString> seen;

    void add(QString url)
    {
        if (urls.size() < listedOnly) {
            if (urls.contains(url))
                return;
        } else {
            if (seen.isEmpty())
                seen = QSet<QString>(urls.cbegin(), urls.cend());
            if (seen.contains(url))
                return;
            seen.insert(url);
        }
        urls.append(std::move(url));
    }
};

// A table of the ASCII characters that are lower-case letters, digits, `others`, and upper-case
// letters where asked.
constexpr std::array<bool, 128> asciiTable(std::string_view others, bool upperCase)
{
    std::array<bool, 128> table{};
    for (char c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = true;
    for (char c = 'A'; upperCase && c <= 'Z'; ++c)
        table[size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        table[size_t(c)] = true;
    for (const char c : others)
        table[size_t(c)] = true;
    return table;
}

// Characters of a plain host's labels: lower-case letters, digits and '-'.
constexpr std::array<bool, 128> labelCharacters = asciiTable("-", false);

// Where the host that starts at `from` ends (at the first '/' or '?', or at the text's end) when it
// is a host of plain lower-case labels ending in a name (not an IP address, not an encoded
// international name), without user, password or port; -1 otherwise.
qsizetype plainHostEnd(const char16_t *c, qsizetype from, qsizetype size)
{
    qsizetype labelStart = from;
    for (qsizetype i = from;; ++i) {
        const char16_t unit = i < size ? c[i] : u'/';
        if (unit < labelCharacters.size() && labelCharacters[unit])
            continue;
        if (unit != u'.' && unit != u'/' && unit != u'?')
            return -1;
        const char16_t *label = c + labelStart;
        const qsizetype length = i - labelStart;
        if (length == 0 || length > 63 || label[0] == u'-' || label[length - 1] == u'-'
            || (length >= 4 && label[0] == u'x' && label[1] == u'n' && label[2] == u'-' && label[3] == u'-'))
            return -1;
        if (unit != u'.') {
            if (i - from > 253 || !(label[0] >= u'a' && label[0] <= u'z'))
                return -1;
            return i;
        }
        labelStart = i + 1;
    }
}

// Characters of a path and query that the address parser keeps as they stand, by code (all below 128).
constexpr std::array<bool, 128> plainPathCharacters = asciiTable("-._~!$&()*+,;=:@/?", true);

bool isPlainPathCharacter(char16_t c) { return c < plainPathCharacters.size() && plainPathCharacters[c]; }

#if defined(__SSE2__)
// Whether the eight code units at `c` are all plain path characters (printable ASCII but for the
// fourteen a parser escapes); `ampersand` is set when one is '&'.
bool isPlainPathBlock(const char16_t *c, bool &ampersand)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    // Signed comparisons: code units from 0x8000 up read as negative, outside every range here.
    const auto within = [&](char16_t low, char16_t high) {
        return _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(short(low - 1))),
                             _mm_cmplt_epi16(units, _mm_set1_epi16(short(high + 1))));
    };
    const auto is = [&](char16_t unit) { return _mm_cmpeq_epi16(units, _mm_set1_epi16(short(unit))); };
    const __m128i escaped =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(within(u'"', u'#'), within(u'[', u'^')), _mm_or_si128(within(u'{', u'}'), is(u'%'))),
                     _mm_or_si128(_mm_or_si128(is(u'\''), is(u'<')), _mm_or_si128(is(u'>'), is(u'`'))));
    const __m128i plain = _mm_andnot_si128(escaped, within(u'!', u'~'));
    if (_mm_movemask_epi8(is(u'&')) != 0)
        ampersand = true;
    return _mm_movemask_epi8(plain) == 0xFFFF;
}
#endif

// Whether the text starts with the ASCII `prefix`.
bool startsWithAscii(QStringView text, std::string_view prefix)
{
    if (text.size() < qsizetype(prefix.size()))
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (text.utf16()[i] != char16_t(prefix[i]))
            return false;
    }
    return true;
}

// The text with the escapes of '&' ("&amp;", "&#38;") and of '/' ("\/") undone, also where they were
// escaped twice or more ("&amp;amp;"): one pass that undoes each escape as soon as it is complete, so
// that no escape is left that a second reading would undo.
QString withoutEscapes(QString text)
{
    if (!text.contains(QLatin1String("&amp;")) && !text.contains(QLatin1String("&#38;"))
        && !text.contains(QLatin1String("\\/")))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        out.append(c);
        for (;;) {
            if (out.endsWith(QLatin1String("&amp;")) || out.endsWith(QLatin1String("&#38;")))
                out.chop(4); // the '&' stays
            else if (out.endsWith(QLatin1String("\\/")))
                out.remove(out.size() - 2, 1);
            else
                break;
        }
    }
    return out;
}

// Whether a parsed address is one to hand on: http or https with a host.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void collect(const QJsonValue &value, const QUrl &baseUri, int depth, Found &found);

void collectList(const QJsonArray &array, const QUrl &baseUri, int depth, Found &found)
{
    for (const QJsonValue &element : array)
        collect(element, baseUri, depth + 1, found);
}

void collectText(QString text, const QUrl &baseUri, int depth, Found &found)
{
    text = text.trimmed();

    if (isPlainHttpAddress(text))
        return found.add(std::move(text));

    if (text.startsWith(u'[') && text.endsWith(u']')) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray())
            return collectList(document.array(), baseUri, depth, found);
        // Not JSON: a bracketed list of addresses separated by ", ".
        const QString inner = text.mid(1, text.size() - 2);
        QJsonArray pieces;
        for (const QString &piece : inner.split(QStringLiteral(", ")))
            pieces.append(piece);
        return collectList(pieces, baseUri, depth, found);
    }

    if (text.startsWith(u'"') && text.endsWith(u'"')) {
        // A JSON string literal: decode it by wrapping it in a list.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
        if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1
            || !document.array().at(0).isString())
            return;
        return collect(document.array().at(0), baseUri, depth + 1, found);
    }

    text = withoutEscapes(std::move(text));

    if (text.startsWith(QLatin1String("//"))) {
        const QString scheme = baseUri.isEmpty() || baseUri.scheme().isEmpty() ? QStringLiteral("https")
                                                                                : baseUri.scheme();
        text = scheme + u':' + text;
    }

    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return;
    if (url.scheme().isEmpty() && !baseUri.isEmpty() && !text.isEmpty() && text != QLatin1String("null")
        && text != QLatin1String("N/A") && text != QLatin1String("0")) {
        QUrl base = baseUri;
        base.setQuery(QString());
        base.setFragment(QString());
        base.setUserInfo(QString());
        url = base.resolved(url);
    }
    if (!isWebAddress(url))
        return;
    QString address = normalizedUrlText(url);
    // Decoding can bring an escape to light ("&am%70;" reads "&amp;"): it is undone too, so that the
    // address handed on reads back as it is.
    if (address.contains(QLatin1String("&amp;"))) {
        url = QUrl(withoutEscapes(std::move(address)), QUrl::TolerantMode);
        if (!isWebAddress(url))
            return;
        address = normalizedUrlText(url);
    }
    found.add(std::move(address));
}

void collect(const QJsonValue &value, const QUrl &baseUri, int depth, Found &found)
{
    if (depth > maxDepth)
        return;
    if (value.isArray())
        return collectList(value.toArray(), baseUri, depth, found);
    if (value.isString())
        collectText(value.toString(), baseUri, depth, found);
}

} // namespace

bool isPlainHttpAddress(QStringView text)
{
    qsizetype hostStart = 0;
    if (startsWithAscii(text, "http://"))
        hostStart = 7;
    else if (startsWithAscii(text, "https://"))
        hostStart = 8;
    else
        return false;
    const char16_t *c = text.utf16();
    const qsizetype size = text.size();
    const qsizetype hostEnd = plainHostEnd(c, hostStart, size);
    if (hostEnd < 0)
        return false;
    bool ampersand = false;
    qsizetype i = hostEnd;
#if defined(__SSE2__)
    for (; i + 8 <= size; i += 8) {
        if (!isPlainPathBlock(c + i, ampersand))
            return false;
    }
#endif
    for (; i < size; ++i) {
        if (!isPlainPathCharacter(c[i]))
            return false;
        ampersand = ampersand || c[i] == u'&';
    }
    // "&amp;" is read as "&" before the address is parsed.
    return !ampersand || !text.sliced(hostEnd).contains(QLatin1String("&amp;"));
}

QString normalizedUrlText(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") && url.port() == 80) || (scheme == QLatin1String("https") && url.port() == 443))
        url.setPort(-1);
    return url.toString(QUrl::FullyEncoded);
}

QStringList artworkUrls(const QJsonValue &value, const QUrl &baseUri)
{
    Found found;
    collect(value, baseUri, 0, found);
    return found.urls;
}

std::optional<QString> artworkUrl(const QJsonValue &value)
{
    const QStringList urls = artworkUrls(value);
    if (urls.isEmpty())
        return std::nullopt;
    return urls.first();
}

} // namespace kestro
