#include "features/library/domain/artwork_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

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
// international name), without user, password or port; -1 otherwise. `Char` is a UTF-16 code unit or
// a UTF-8 byte: every character that counts is ASCII, and anything beyond ASCII answers no in both.
template <typename Char>
qsizetype plainHostEnd(const Char *c, qsizetype from, qsizetype size)
{
    const auto at = [c](qsizetype i) { return char32_t(std::make_unsigned_t<Char>(c[i])); };
    qsizetype labelStart = from;
    for (qsizetype i = from;; ++i) {
        const char32_t unit = i < size ? at(i) : U'/';
        if (unit < labelCharacters.size() && labelCharacters[unit])
            continue;
        if (unit != U'.' && unit != U'/' && unit != U'?')
            return -1;
        const qsizetype label = labelStart;
        const qsizetype length = i - labelStart;
        if (length == 0 || length > 63 || at(label) == U'-' || at(label + length - 1) == U'-'
            || (length >= 4 && at(label) == U'x' && at(label + 1) == U'n' && at(label + 2) == U'-' && at(label + 3) == U'-'))
            return -1;
        if (unit != U'.') {
            if (i - from > 253 || !(at(label) >= U'a' && at(label) <= U'z'))
                return -1;
            return i;
        }
        labelStart = i + 1;
    }
}

// Characters of a path and query that the address parser keeps as they stand, by code (all below 128).
constexpr std::array<bool, 128> plainPathCharacters = asciiTable("-._~!$&()*+,;=:@/?", true);

bool isPlainPathCharacter(char32_t c) { return c < plainPathCharacters.size() && plainPathCharacters[c]; }

#if defined(__SSE2__)
// Whether the sixteen bytes at `units` (eight UTF-16 code units, or sixteen UTF-8 bytes, as `Lane`
// says) are all plain path characters (printable ASCII but for the fourteen a parser escapes);
// `ampersand` is set when one is '&'.
template <typename Lane>
bool isPlainPathBlock(__m128i units, bool &ampersand)
{
    // Signed comparisons: code units from 0x8000 up, and bytes from 0x80 up, read as negative,
    // outside every range here.
    const auto set = [](char c) { return sizeof(Lane) == 2 ? _mm_set1_epi16(short(c)) : _mm_set1_epi8(c); };
    const auto greater = [](__m128i a, __m128i b) { return sizeof(Lane) == 2 ? _mm_cmpgt_epi16(a, b) : _mm_cmpgt_epi8(a, b); };
    const auto equal = [](__m128i a, __m128i b) { return sizeof(Lane) == 2 ? _mm_cmpeq_epi16(a, b) : _mm_cmpeq_epi8(a, b); };
    const auto within = [&](char low, char high) {
        return _mm_and_si128(greater(units, set(char(low - 1))), greater(set(char(high + 1)), units));
    };
    const auto is = [&](char unit) { return equal(units, set(unit)); };
    const __m128i escaped =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(within('"', '#'), within('[', '^')), _mm_or_si128(within('{', '}'), is('%'))),
                     _mm_or_si128(_mm_or_si128(is('\''), is('<')), _mm_or_si128(is('>'), is('`'))));
    const __m128i plain = _mm_andnot_si128(escaped, within('!', '~'));
    if (_mm_movemask_epi8(is('&')) != 0)
        ampersand = true;
    return _mm_movemask_epi8(plain) == 0xFFFF;
}
#endif

// Whether `c` (UTF-16 code units or UTF-8 bytes) is an address isPlainHttpAddress takes.
template <typename Char>
bool isPlainAddress(const Char *c, qsizetype size)
{
    const auto startsWith = [&](std::string_view prefix) {
        if (size < qsizetype(prefix.size()))
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (c[i] != Char(prefix[i]))
                return false;
        }
        return true;
    };
    qsizetype hostStart = 0;
    if (startsWith("http://"))
        hostStart = 7;
    else if (startsWith("https://"))
        hostStart = 8;
    else
        return false;
    const qsizetype hostEnd = plainHostEnd(c, hostStart, size);
    if (hostEnd < 0)
        return false;
    bool ampersand = false;
    qsizetype i = hostEnd;
#if defined(__SSE2__)
    constexpr qsizetype perBlock = 16 / sizeof(Char);
    const auto plainBlock = [&](qsizetype at) {
        return isPlainPathBlock<Char>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c + at)), ampersand);
    };
    if (size - i >= perBlock) {
        for (; i + perBlock <= size; i += perBlock) {
            if (!plainBlock(i))
                return false;
        }
        // The rest is read as the block that ends the text: what it reads again before the rest (the
        // scheme, the host, the path) is plain too.
        if (i < size && !plainBlock(size - perBlock))
            return false;
        i = size;
    }
#endif
    for (; i < size; ++i) {
        const char32_t unit = std::make_unsigned_t<Char>(c[i]);
        if (!isPlainPathCharacter(unit))
            return false;
        ampersand = ampersand || unit == U'&';
    }
    if (!ampersand)
        return true;
    // "&amp;" is read as "&" before the address is parsed.
    static constexpr std::string_view escapedAmpersand = "&amp;";
    for (qsizetype at = hostEnd; at + qsizetype(escapedAmpersand.size()) <= size; ++at) {
        if (std::equal(escapedAmpersand.begin(), escapedAmpersand.end(), c + at,
                       [](char a, Char b) { return Char(a) == b; }))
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

bool isPlainHttpAddress(QStringView text) { return isPlainAddress(text.utf16(), text.size()); }

bool isPlainHttpAddress(std::string_view utf8) { return isPlainAddress(utf8.data(), qsizetype(utf8.size())); }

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
