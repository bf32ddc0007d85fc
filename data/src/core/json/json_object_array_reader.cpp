#include "core/json/json_object_array_reader.h"

#include "core/json/json_fields.h"
#include "core/text/ascii_narrowing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kestro {

namespace od = simdjson::ondemand;

namespace {

// How a byte-order mark at a text's start is read. Qt's parser keeps a string written without escapes
// as UTF-8 and decodes it when asked, dropping such a mark as its decoder does; a string written with
// escapes it decodes character by character, keeping it.
enum class LeadingMark { Dropped, Kept };

LeadingMark leadingMark(bool escaped) { return escaped ? LeadingMark::Kept : LeadingMark::Dropped; }

bool startsWithMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

// UTF-8 as a QString by Qt's decoder.
QString decodedUtf8(const char *bytes, size_t size, LeadingMark mark)
{
    if (mark == LeadingMark::Kept && startsWithMark(std::string_view(bytes, size))) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(bytes, qsizetype(size)));
    }
    return QString::fromUtf8(bytes, qsizetype(size));
}

// A text from the input as a QString. Most catalogue texts are ASCII: those are widened; anything else
// (and the empty text) takes Qt's decoder.
QString fromUtf8(std::string_view text, LeadingMark mark = LeadingMark::Dropped)
{
    if (text.empty() || !isAscii(text.data(), qsizetype(text.size())))
        return decodedUtf8(text.data(), text.size(), mark);
    QString wide(qsizetype(text.size()), Qt::Uninitialized);
    widenAscii(text.data(), qsizetype(text.size()), reinterpret_cast<char16_t *>(wide.data()));
    return wide;
}

// ASCII's white space, which trimming drops.
bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without the ASCII white space at its ends.
std::string_view withoutAsciiSpace(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<QString> JsonMember::text() const
{
    switch (kind) {
    case Kind::Absent:
        return std::nullopt;
    case Kind::String:
        return fromUtf8(utf8, leadingMark(escaped));
    case Kind::Number:
        return json::numberText(number);
    case Kind::Bool:
        return boolean ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Composite:
        return json::textForm(composite);
    }
    return std::nullopt;
}

std::optional<QString> JsonMember::trimmedText() const
{
    if (kind == Kind::String) {
        // The white space of ASCII is dropped before the text is made; where a character beyond ASCII is
        // left at either end (it may be one of Unicode's spaces), QString's trimming does it all.
        const std::string_view trimmed = withoutAsciiSpace(utf8);
        if (trimmed.empty())
            return std::nullopt;
        if (static_cast<unsigned char>(trimmed.front()) < 0x80 && static_cast<unsigned char>(trimmed.back()) < 0x80)
            return fromUtf8(trimmed);
    }
    auto value = text();
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<std::string_view> JsonMember::asciiText() const
{
    if (kind != Kind::String || utf8.empty() || !isAscii(utf8.data(), qsizetype(utf8.size())))
        return std::nullopt;
    return utf8;
}

std::optional<std::string_view> JsonMember::asciiTrimmedText() const
{
    if (kind != Kind::String)
        return std::nullopt;
    const std::string_view trimmed = withoutAsciiSpace(utf8);
    if (trimmed.empty() || !isAscii(trimmed.data(), qsizetype(trimmed.size())))
        return std::nullopt;
    return trimmed;
}

QJsonValue JsonMember::toJson() const
{
    switch (kind) {
    case Kind::Absent:
        return QJsonValue(QJsonValue::Undefined);
    case Kind::String:
        return *text();
    case Kind::Number:
        return number;
    case Kind::Bool:
        return boolean;
    case Kind::Composite:
        return composite;
    }
    return QJsonValue(QJsonValue::Undefined);
}

namespace {

struct SyntaxError {};

template <typename T>
T take(simdjson::simdjson_result<T> &&result)
{
    T value;
    if (std::move(result).get(value))
        throw SyntaxError{};
    return value;
}

// Qt's parser refuses lists and objects nested deeper than this; so does this reader.
constexpr int maxNesting = 1024;
// Provider values nest a few levels at most; deeper input is checked but not kept.
constexpr int maxDepth = 32;

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The number grammar of JSON: an optional minus, an integer without leading zeros, an optional
// fraction and an optional exponent.
bool isJsonNumber(std::string_view t)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-')
        ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == t.size();
}

// A number of at most fifteen digits without exponent (most catalogue numbers are ids, counters and
// ratings such as 3.65), read straight from its text: the digits make an exact integer below 2^53 and
// a fraction's power of ten is exact too, so one division gives the nearest double. None for any other
// text.
std::optional<double> shortNumber(std::string_view token)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view number = token.substr(negative ? 1 : 0);
    if (number.empty() || number.size() > 16)
        return std::nullopt;
    std::int64_t digits = 0;
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            continue;
        }
        if (c != '.' || point != std::string_view::npos)
            return std::nullopt;
        point = i;
    }
    const size_t wholeDigits = point == std::string_view::npos ? number.size() : point;
    const size_t fractionDigits = point == std::string_view::npos ? 0 : number.size() - point - 1;
    if (wholeDigits == 0 || (number.front() == '0' && wholeDigits > 1)
        || (point != std::string_view::npos && fractionDigits == 0) || wholeDigits + fractionDigits > 15)
        return std::nullopt;
    // -0 is the double -0.0, as the parser reads it.
    const double value = double(digits) / powersOfTen[fractionDigits];
    return negative ? -value : value;
}

// A number beyond the range of a double as the JSON library reads it: too large is an error, too
// small is zero (of the number's sign).
double outOfRangeNumber(std::string_view token)
{
    std::string buffer;
    buffer.reserve(token.size() + simdjson::SIMDJSON_PADDING);
    buffer.append(token);
    od::parser parser;
    od::document document;
    if (parser.iterate(simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity())).get(document))
        throw SyntaxError{};
    return take(document.get_double());
}

// A number as its text gives it, the nearest double. Numbers of fewer than twenty digits beyond the
// range of a double read as the JSON library reads them; longer ones are refused then (the library
// misreads numbers of twenty digits and more, so those have always been read from their text).
double readNumber(std::string_view token)
{
    if (const std::optional<double> number = shortNumber(token))
        return *number;
    if (!isJsonNumber(token))
        throw SyntaxError{};
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc() && end == token.data() + token.size())
        return value;
    if (error == std::errc::result_out_of_range
        && (token.size() < 20
            || std::count_if(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }) < 20))
        return outOfRangeNumber(token);
    throw SyntaxError{};
}

// A number inside a list or an object, kept as Qt's parser keeps it: a whole number written without
// fraction or exponent that fits in 64 bits stays exact (its text form shows every digit of an id
// beyond 2^53); any other number whose value is whole and within 64 bits is that integer too
// (21234560000000000.016 and 2.123456e16 read as 21234560000000000, not as the double 2.123456e+16);
// the rest are doubles.
QJsonValue compositeNumber(std::string_view token)
{
    const double number = readNumber(token); // checks the grammar too
    if (token.find_first_of(".eE") == std::string_view::npos) {
        qint64 whole = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), whole);
        if (error == std::errc() && end == token.data() + token.size())
            return QJsonValue(whole);
    }
    if (number >= -0x1p63 && number < 0x1p63 && number == std::trunc(number))
        return QJsonValue(qint64(number));
    return number;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits of a \u escape at text[at]; -1 when they are not four such digits.
long hexQuad(std::string_view text, size_t at)
{
    if (at + 4 > text.size())
        return -1;
    long value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Writes a code point as UTF-8 at `to`; where the writing ends.
char *appendUtf8(char *to, std::uint32_t code)
{
    if (code < 0x80) {
        *to++ = char(code);
    } else if (code < 0x800) {
        *to++ = char(0xC0 | (code >> 6));
        *to++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *to++ = char(0xE0 | (code >> 12));
        *to++ = char(0x80 | ((code >> 6) & 0x3F));
        *to++ = char(0x80 | (code & 0x3F));
    } else {
        *to++ = char(0xF0 | (code >> 18));
        *to++ = char(0x80 | ((code >> 12) & 0x3F));
        *to++ = char(0x80 | ((code >> 6) & 0x3F));
        *to++ = char(0x80 | (code & 0x3F));
    }
    return to;
}

// The characters of a string written with escapes (what lies between its quotes), written into
// `buffer`; none when an escape is not one of JSON's. A \u escape of the first half of a surrogate
// pair must be followed by one of the second half; a second half alone is refused.
std::optional<std::string_view> unescape(std::string_view raw, std::string &buffer)
{
    // Undoing escapes never lengthens a text; the room behind takes the last block copied whole.
    if (buffer.size() < raw.size() + 16)
        buffer.resize(raw.size() + 16);
    char *const start = buffer.data();
    char *to = start;
    const char *from = raw.data();
    const char *const end = from + raw.size();
    for (;;) {
        // The characters up to the next backslash, copied sixteen at a time where the processor can.
#if defined(__SSE2__)
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - from >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), block);
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)));
            if (mask != 0) {
                from += std::countr_zero(mask);
                to += std::countr_zero(mask);
                break;
            }
            from += 16;
            to += 16;
        }
#endif
        while (from < end && *from != '\\')
            *to++ = *from++;
        if (from == end)
            break;
        if (end - from < 2)
            return std::nullopt;
        const char escape = from[1];
        from += 2;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            *to++ = escape;
            continue;
        case 'b':
            *to++ = '\b';
            continue;
        case 'f':
            *to++ = '\f';
            continue;
        case 'n':
            *to++ = '\n';
            continue;
        case 'r':
            *to++ = '\r';
            continue;
        case 't':
            *to++ = '\t';
            continue;
        case 'u':
            break;
        default:
            return std::nullopt;
        }
        const std::string_view rest(from, size_t(end - from));
        long code = hexQuad(rest, 0);
        if (code < 0)
            return std::nullopt;
        from += 4;
        if (code >= 0xD800 && code < 0xDC00) {
            const long low = rest.substr(4, 2) == "\\u" ? hexQuad(rest, 6) : -1;
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            code = (((code - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
            from += 6;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::nullopt;
        }
        // Six characters of escape give at most three bytes, twelve at most four.
        to = appendUtf8(to, std::uint32_t(code));
    }
    return std::string_view(start, size_t(to - start));
}

// The bits set in a mask (the baseline processor has no instruction for it, and the library's
// function is a call).
int bitCount(std::uint64_t bits)
{
    bits = bits - ((bits >> 1) & 0x5555555555555555ull);
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((bits * 0x0101010101010101ull) >> 56);
}

// Whether two texts of the same length are the same, compared eight bytes at a time, the last eight
// (or four) overlapping those before (member names are short: a library call would cost more than
// the comparison).
[[gnu::always_inline]] inline bool sameBytes(const char *a, const char *b, size_t size)
{
    const auto same = [&]<typename Word>(Word, size_t at) {
        Word x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x == y;
    };
    if (size >= 8) {
        for (size_t at = 0; at + 8 < size; at += 8) {
            if (!same(std::uint64_t(), at))
                return false;
        }
        return same(std::uint64_t(), size - 8);
    }
    if (size >= 4)
        return same(std::uint32_t(), 0) && same(std::uint32_t(), size - 4);
    for (size_t at = 0; at < size; ++at) {
        if (a[at] != b[at])
            return false;
    }
    return true;
}

// The index of a member name among the keys. Most names a catalogue entry has are told apart by their
// length and three of their letters: a table by those gives the one key to compare with; where keys
// share a place in it, those of the name's length are compared one by one.
class KeyIndex {
public:
    explicit KeyIndex(const QList<std::string_view> &keys) : _keys(keys.cbegin(), keys.cend())
    {
        _slots.fill(none);
        for (size_t i = 0; i < _keys.size(); ++i) {
            const std::string_view key = _keys[i];
            if (key.size() < _byLength.size())
                _byLength[key.size()].push_back(int(i));
            else
                _long.push_back(int(i));
            int &slot = _slots[slotOf(key)];
            if (slot == none)
                slot = int(i);
            else if (slot != shared && _keys[size_t(slot)] != key)
                slot = shared;
        }
    }
    // -1 when the name is none of the keys. The first of equal keys wins, as in the list.
    int operator()(std::string_view name) const
    {
        const int slot = _slots[slotOf(name)];
        if (slot == none)
            return -1;
        if (slot != shared) {
            const std::string_view key = _keys[size_t(slot)];
            return key.size() == name.size() && sameBytes(key.data(), name.data(), name.size()) ? slot : -1;
        }
        const std::vector<int> &candidates = name.size() < _byLength.size() ? _byLength[name.size()] : _long;
        for (const int i : candidates) {
            const std::string_view key = _keys[size_t(i)];
            if (key.size() == name.size() && sameBytes(key.data(), name.data(), name.size()))
                return i;
        }
        return -1;
    }

private:
    static constexpr int none = -1;
    static constexpr int shared = -2;
    static constexpr size_t slotCount = 1024;

    static size_t slotOf(std::string_view name)
    {
        if (name.empty())
            return 0;
        const auto letter = [&](size_t at) { return size_t(static_cast<unsigned char>(name[at])); };
        return (name.size() + letter(0) * 4 + letter(name.size() > 1 ? 1 : 0) * 32 + letter(name.size() - 1) * 2)
            & (slotCount - 1);
    }

    std::vector<std::string_view> _keys;
    std::array<int, slotCount> _slots;
    std::array<std::vector<int>, 32> _byLength;
    std::vector<int> _long;
};

// The text as valid UTF-8, malformed sequences replaced.
QByteArray validUtf8(QByteArray body)
{
    if (!simdjson::validate_utf8(body.constData(), size_t(body.size()))) {
        QByteArray repaired = QString::fromUtf8(body).toUtf8();
        body = std::move(repaired);
    }
    return body;
}

// The text as simdjson needs it: valid UTF-8 with padding behind it.
QByteArray padded(QByteArray body)
{
    body = validUtf8(std::move(body));
    body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return body;
}

bool open(od::parser &parser, od::document &document, const QByteArray &text)
{
    return !parser.iterate(simdjson::padded_string_view(text.constData(), size_t(text.size()), size_t(text.capacity())))
                .get(document);
}

// One block of 64 characters as bit masks, bit i for character i.
struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t punctuation = 0; // {}[],:
    std::uint64_t space = 0;       // the white space of JSON
    std::uint64_t control = 0;     // characters below U+0020, never allowed raw in a string
};

// What a kernel finds: every mask, or (for counting objects) only the quotes, the backslashes and the
// opening braces (in `punctuation`).
enum class MaskSet { Structure, Objects };

#if defined(__SSE2__)
// The masks of `count` blocks of 64 characters, looked at 16 characters at a time.
template <MaskSet set>
void blockMasks(const char *blocks, size_t count, BlockMasks *out)
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // '[' and ']' differ from '{' and '}' by the bit 0x20 alone.
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    for (size_t i = 0; i < count; ++i) {
        BlockMasks masks;
#pragma GCC unroll 4
        for (int part = 0; part < 4; ++part) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 64 * i + 16 * part));
            const int shift = 16 * part;
            masks.quote |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, quote)))) << shift;
            masks.backslash |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, backslash)))) << shift;
            if constexpr (set == MaskSet::Objects) {
                masks.punctuation |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, open)))) << shift;
            } else {
                const __m128i folded = _mm_or_si128(c, lower);
                const __m128i punctuation =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)),
                                 _mm_or_si128(_mm_cmpeq_epi8(c, comma), _mm_cmpeq_epi8(c, colon)));
                const __m128i space =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, lower), _mm_cmpeq_epi8(c, tab)),
                                 _mm_or_si128(_mm_cmpeq_epi8(c, newline), _mm_cmpeq_epi8(c, carriageReturn)));
                const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(c, lastControl), lastControl);
                masks.punctuation |= std::uint64_t(unsigned(_mm_movemask_epi8(punctuation))) << shift;
                masks.space |= std::uint64_t(unsigned(_mm_movemask_epi8(space))) << shift;
                masks.control |= std::uint64_t(unsigned(_mm_movemask_epi8(control))) << shift;
            }
        }
        out[i] = masks;
    }
}
#else
// The masks one character at a time, where the processor has no vector instructions this code knows.
template <MaskSet set>
void blockMasks(const char *blocks, size_t count, BlockMasks *out)
{
    for (size_t i = 0; i < count; ++i) {
        BlockMasks masks;
        for (unsigned bit = 0; bit < 64; ++bit) {
            const char c = blocks[64 * i + bit];
            const std::uint64_t at = std::uint64_t(1) << bit;
            masks.quote |= c == '"' ? at : 0;
            masks.backslash |= c == '\\' ? at : 0;
            if constexpr (set == MaskSet::Objects) {
                masks.punctuation |= c == '{' ? at : 0;
            } else {
                masks.punctuation |= std::string_view("{}[],:").find(c) != std::string_view::npos && c ? at : 0;
                masks.space |= isJsonSpace(c) ? at : 0;
                masks.control |= static_cast<unsigned char>(c) < 0x20 ? at : 0;
            }
        }
        out[i] = masks;
    }
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRO_JSON_AVX2 1
// The same 32 characters at a time, on processors that have AVX2. (One template for both widths is
// refused: a vector argument's calling convention changes without the wider instructions.)
template <MaskSet set>
__attribute__((target("avx2"))) void blockMasksAvx2(const char *blocks, size_t count, BlockMasks *out)
{
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i lower = _mm256_set1_epi8(0x20);
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i colon = _mm256_set1_epi8(':');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    const __m256i lastControl = _mm256_set1_epi8(0x1F);
    for (size_t i = 0; i < count; ++i) {
        BlockMasks masks;
#pragma GCC unroll 2
        for (int part = 0; part < 2; ++part) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blocks + 64 * i + 32 * part));
            const int shift = 32 * part;
            masks.quote |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, quote)))) << shift;
            masks.backslash |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, backslash)))) << shift;
            if constexpr (set == MaskSet::Objects) {
                masks.punctuation |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, open)))) << shift;
            } else {
                const __m256i folded = _mm256_or_si256(c, lower);
                const __m256i punctuation = _mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi8(folded, open), _mm256_cmpeq_epi8(folded, close)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(c, comma), _mm256_cmpeq_epi8(c, colon)));
                const __m256i space = _mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi8(c, lower), _mm256_cmpeq_epi8(c, tab)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(c, newline), _mm256_cmpeq_epi8(c, carriageReturn)));
                const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(c, lastControl), lastControl);
                masks.punctuation |= std::uint64_t(unsigned(_mm256_movemask_epi8(punctuation))) << shift;
                masks.space |= std::uint64_t(unsigned(_mm256_movemask_epi8(space))) << shift;
                masks.control |= std::uint64_t(unsigned(_mm256_movemask_epi8(control))) << shift;
            }
        }
        out[i] = masks;
    }
}
#endif

using BlockMaskKernel = void (*)(const char *blocks, size_t count, BlockMasks *out);

// The widest kernel of a mask set this processor runs.
template <MaskSet set>
BlockMaskKernel blockMaskKernel()
{
#ifdef KESTRO_JSON_AVX2
    static const BlockMaskKernel kernel = __builtin_cpu_supports("avx2") ? blockMasksAvx2<set> : blockMasks<set>;
    return kernel;
#else
    return blockMasks<set>;
#endif
}

// The characters escaped by a backslash (the one after each backslash that is not escaped itself),
// given the block's backslashes; `carry` says whether the block's first character is escaped and is
// set for the next block.
std::uint64_t escapedCharacters(std::uint64_t backslash, std::uint64_t &carry)
{
    if (backslash == 0) {
        const std::uint64_t escaped = carry;
        carry = 0;
        return escaped;
    }
    constexpr std::uint64_t oddBits = 0xAAAAAAAAAAAAAAAAull;
    // Backslashes that start an escape or a run of them; an escaped one starts nothing.
    const std::uint64_t starts = backslash & ~carry;
    // Adding a run's first bit to it carries past the run: the parity of the run's length decides
    // whether the character after it is escaped.
    const std::uint64_t escapeAndTerminal = (((starts << 1) | oddBits) - starts) ^ oddBits;
    const std::uint64_t escaped = escapeAndTerminal ^ (backslash | carry);
    carry = (escapeAndTerminal & backslash) >> 63;
    return escaped;
}

// Bit i set when an odd number of the bits 0..i are set.
std::uint64_t prefixXor(std::uint64_t bits)
{
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// A text's blocks of 64 characters, mask by mask, a chunk of blocks at a time; the last block is
// filled up with white space.
class BlockReader {
public:
    BlockReader(std::string_view text, BlockMaskKernel kernel) : _text(text), _kernel(kernel) {}

    // The masks of the next blocks, at most `most`; none at the end of the text. `first` is the
    // position of the first block's first character.
    std::span<const BlockMasks> next(size_t most, size_t &first)
    {
        most = std::min(most, _chunk.size());
        first = _at;
        if (_at >= _text.size())
            return {};
        size_t blocks = std::min(most, (_text.size() - _at) / 64);
        _kernel(_text.data() + _at, blocks, _chunk.data());
        _at += 64 * blocks;
        if (blocks < most && _at < _text.size()) {
            char tail[64];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, _text.data() + _at, _text.size() - _at);
            _kernel(tail, 1, _chunk.data() + blocks);
            ++blocks;
            _at = _text.size();
        }
        return {_chunk.data(), blocks};
    }

private:
    std::string_view _text;
    BlockMaskKernel _kernel;
    size_t _at = 0;
    std::array<BlockMasks, 16> _chunk;
};

#ifdef KESTRO_JSON_AVX2
// The same by one carry-less multiplication with all ones, on processors that have it. (Not forced
// inline, which only a caller built for such processors may do: the kernels built for them take it in
// whole.)
__attribute__((target("pclmul"))) inline std::uint64_t prefixXorCarryless(std::uint64_t bits)
{
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, std::int64_t(bits)), _mm_set1_epi8(char(0xFF)), 0);
    return std::uint64_t(_mm_cvtsi128_si64(product));
}
#endif

// Where each block's strings lie: from their opening quote up to, not including, their closing one.
class StringTracker {
public:
    // The block's quotes that open or close a string; `inString` gets the block's string characters.
    // With `carryless`, the caller is built for a processor with carry-less multiplication.
    template <bool carryless = false>
    std::uint64_t quotes(const BlockMasks &masks, std::uint64_t &escaped, std::uint64_t &inString)
    {
        escaped = escapedCharacters(masks.backslash, _escapeCarry);
        const std::uint64_t quotes = masks.quote & ~escaped;
#ifdef KESTRO_JSON_AVX2
        if constexpr (carryless)
            inString = prefixXorCarryless(quotes) ^ _inStringCarry;
        else
#endif
            inString = prefixXor(quotes) ^ _inStringCarry;
        _inStringCarry = std::uint64_t(std::int64_t(inString) >> 63);
        return quotes;
    }
    // The last block ended inside a string.
    bool open() const { return _inStringCarry != 0; }

private:
    std::uint64_t _escapeCarry = 0;   // the next block's first character is escaped
    std::uint64_t _inStringCarry = 0; // all ones when the last block ended inside a string
};

#ifdef KESTRO_JSON_AVX2
// Whether this processor counts and finds bits in one instruction and multiplies without carries.
bool hasBitInstructions()
{
    static const bool has =
        __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("pclmul");
    return has;
}
#endif

// The opening braces outside strings among the blocks of `chunk`. `bitInstructions` as for
// writePlaces below.
template <bool bitInstructions>
[[gnu::always_inline]] inline qsizetype countObjects(StringTracker &strings, std::span<const BlockMasks> chunk)
{
    qsizetype count = 0;
    for (const BlockMasks &masks : chunk) {
        std::uint64_t escaped, inString;
        strings.quotes<bitInstructions>(masks, escaped, inString);
        const std::uint64_t braces = masks.punctuation & ~inString;
        if constexpr (bitInstructions) {
            count += std::popcount(braces);
        } else {
            // Objects are few to the block: counted one by one.
            for (std::uint64_t left = braces; left != 0; left &= left - 1)
                ++count;
        }
    }
    return count;
}

using ObjectKernel = qsizetype (*)(StringTracker &strings, std::span<const BlockMasks> chunk);

qsizetype countObjectsBaseline(StringTracker &strings, std::span<const BlockMasks> chunk)
{
    return countObjects<false>(strings, chunk);
}

#ifdef KESTRO_JSON_AVX2
__attribute__((target("popcnt,bmi,pclmul"), flatten)) qsizetype
countObjectsWithBitInstructions(StringTracker &strings, std::span<const BlockMasks> chunk)
{
    return countObjects<true>(strings, chunk);
}
#endif

// How many objects a text holds at most: its opening braces outside strings. Reserving that much
// for the records never reserves more than the text could hold. With `checkUtf8`, the text is checked
// to be UTF-8 piece by piece as it is counted (while the piece is in the cache), and none is the
// answer when it is not.
std::optional<qsizetype> objectsAtMost(std::string_view text, bool checkUtf8)
{
#ifdef KESTRO_JSON_AVX2
    const ObjectKernel kernel = hasBitInstructions() ? countObjectsWithBitInstructions : countObjectsBaseline;
#else
    const ObjectKernel kernel = countObjectsBaseline;
#endif
    // Pieces checked end before the first byte of a character: a character is never cut in two. Where
    // three bytes back still do not reach one, four continuation bytes stand in a row, which the next
    // piece's check refuses.
    constexpr size_t checkedPiece = size_t(1) << 16;
    size_t checked = checkUtf8 ? 0 : text.size();
    const auto checkUpTo = [&](size_t end) {
        while (checked < std::min(end, text.size())) {
            size_t cut = std::min(text.size(), checked + checkedPiece);
            const auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
            for (int back = 0; back < 3 && cut < text.size() && continues(cut); ++back)
                --cut;
            if (!simdjson::validate_utf8(text.data() + checked, cut - checked))
                return false;
            checked = cut;
        }
        return true;
    };
    BlockReader blocks(text, blockMaskKernel<MaskSet::Objects>());
    StringTracker strings;
    qsizetype count = 0;
    size_t first = 0;
    for (;;) {
        const std::span<const BlockMasks> chunk = blocks.next(16, first);
        if (chunk.empty())
            return count;
        if (!checkUpTo(first + 64 * chunk.size()))
            return std::nullopt;
        count += kernel(strings, chunk);
    }
}

// How a chunk of blocks turns into places: the carries from block to block, and where the places go.
struct PlaceWriter {
    StringTracker strings;
    std::uint64_t atomCarry = 0; // the last block ended in a number or literal
};

// Writes the places of `chunk` (its first character at `first`) behind `out[count]`, moving `count` on;
// false, with the places up to the fault written, when a block shows the text cannot be JSON. With
// `bitInstructions`, the caller is built for a processor that counts and finds bits in one instruction
// and multiplies without carries.
template <bool bitInstructions>
[[gnu::always_inline]] inline bool writePlaces(PlaceWriter &writer, std::span<const BlockMasks> chunk, size_t first,
                                               size_t *out, size_t &count)
{
    for (const BlockMasks &masks : chunk) {
        std::uint64_t escaped, inString;
        const std::uint64_t quotes = writer.strings.quotes<bitInstructions>(masks, escaped, inString);
        if ((masks.backslash & ~inString) != 0 || (masks.control & inString) != 0)
            return false;
        const std::uint64_t atoms = ~(masks.punctuation | masks.space | masks.quote | inString);
        const std::uint64_t atomStarts = atoms & ~((atoms << 1) | writer.atomCarry);
        writer.atomCarry = atoms >> 63;
        std::uint64_t places =
            (quotes & inString) | (masks.punctuation & ~inString) | atomStarts | (masks.backslash & ~escaped);
        // Written four at a time whatever their number (the room behind takes what is too many), so
        // that how many a block has costs no guess.
        const size_t many = bitInstructions ? size_t(std::popcount(places)) : size_t(bitCount(places));
        size_t *to = out + count;
        for (size_t written = 0; written < many; written += 4) {
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                // Without the instruction, the top bit set keeps the count of an empty mask defined
                // (and cheap).
                const std::uint64_t bits = bitInstructions ? places : places | (std::uint64_t(1) << 63);
                to[written + size_t(i)] = first + size_t(unsigned(std::countr_zero(bits)));
                places &= places - 1;
            }
        }
        count += many;
        first += 64;
    }
    return true;
}

using PlaceKernel = bool (*)(PlaceWriter &writer, std::span<const BlockMasks> chunk, size_t first, size_t *out,
                             size_t &count);

bool writePlacesBaseline(PlaceWriter &writer, std::span<const BlockMasks> chunk, size_t first, size_t *out,
                         size_t &count)
{
    return writePlaces<false>(writer, chunk, first, out, count);
}

#ifdef KESTRO_JSON_AVX2
__attribute__((target("popcnt,bmi,pclmul"), flatten)) bool
writePlacesWithBitInstructions(PlaceWriter &writer, std::span<const BlockMasks> chunk, size_t first, size_t *out,
                               size_t &count)
{
    return writePlaces<true>(writer, chunk, first, out, count);
}
#endif

// The place writer this processor runs best.
PlaceKernel placeKernel()
{
#ifdef KESTRO_JSON_AVX2
    return hasBitInstructions() ? writePlacesWithBitInstructions : writePlacesBaseline;
#else
    return writePlacesBaseline;
#endif
}

// The places of a text's structure, in order: each string's opening quote and the backslash of each
// of its escapes, each bracket, brace, comma and colon outside strings, and the first character of
// each number or literal. After the last place comes the text's end, its size, again and again. A
// text that cannot be JSON whatever its structure (a string cut off, a character below U+0020 inside
// a string, a backslash outside one) ends where that is found, and is `wrong`.
class StructureIndex {
public:
    StructureIndex(std::string_view text, size_t chunkBlocks)
        : _blocks(text, blockMaskKernel<MaskSet::Structure>()), _places(placeKernel()), _size(text.size()),
          _chunkBlocks(chunkBlocks)
    {
    }

    size_t next()
    {
        if (_read == _count)
            fill();
        return _found[_read++];
    }
    size_t peek()
    {
        if (_read == _count)
            fill();
        return _found[_read];
    }
    bool wrong() const { return _wrong; }

private:
    void fill()
    {
        _read = 0;
        _count = 0;
        while (_count == 0) {
            size_t first = 0;
            const std::span<const BlockMasks> chunk =
                _ended ? std::span<const BlockMasks>() : _blocks.next(_chunkBlocks, first);
            if (chunk.empty()) {
                if (!_ended && _writer.strings.open())
                    _wrong = true;
                _ended = true;
                _found[_count++] = _size;
                return;
            }
            if (!_places(_writer, chunk, first, _found.data(), _count)) {
                _wrong = true;
                _ended = true;
            }
        }
    }

    BlockReader _blocks;
    PlaceKernel _places;
    PlaceWriter _writer;
    size_t _size;
    size_t _chunkBlocks;
    bool _wrong = false;
    bool _ended = false;
    // A chunk's places, up to three written past them, and the end.
    std::array<size_t, 16 * 64 + 4> _found;
    size_t _count = 0;
    size_t _read = 0;
};

// Makes a member read from an object absent again, for the next object.
void clearMember(JsonMember &member)
{
    if (member.kind == JsonMember::Kind::Composite)
        member.composite = QJsonValue();
    member.kind = JsonMember::Kind::Absent;
    member.utf8 = {};
    member.escaped = false;
    member.number = 0;
    member.boolean = false;
}

// Gives the memory of a part of the text back to the system once it has been read: a catalogue's text
// is as large as everything decoded from it. Only whole pages inside the part are given back, and only
// of a text this reader alone holds; their bytes read as zero afterwards and are never looked at again.
void release([[maybe_unused]] std::string_view part)
{
#ifdef __linux__
    static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(part.data()) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(part.data()) + part.size()) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#endif
}

// Reads one JSON text, structure place by structure place, checking every value it passes over as
// strictly as one it keeps. The text must be followed by a zero byte (a QByteArray's is).
class Reader {
public:
    Reader(std::string_view text, size_t chunkBlocks, const KeyIndex &keys, size_t keyCount)
        : _text(text.data()), _size(text.size()), _index(text, chunkBlocks), _keys(keys), _members(keyCount),
          _texts(keyCount)
    {
    }

    // The whole text: a list whose object elements are visited, or any other value, only checked.
    // `element` is told where each element of a list begins, before it is read.
    JsonArrayOutcome read(const std::function<void(const JsonMember *members)> &visit,
                          const std::function<void(size_t at)> &element)
    {
        try {
            size_t at = _index.next();
            if (_text[at] != '[') {
                check(at);
                return ended() ? JsonArrayOutcome::NotArray : JsonArrayOutcome::NotJson;
            }
            enter();
            elements(']', [&](size_t at) {
                element(at);
                if (_text[at] == '{')
                    readObject(visit);
                else
                    check(at);
            });
            return ended() ? JsonArrayOutcome::Array : JsonArrayOutcome::NotJson;
        } catch (const SyntaxError &) {
            return JsonArrayOutcome::NotJson;
        }
    }

private:
    // Nothing but white space after the value, and nothing wrong found in the text.
    bool ended() { return _index.next() == _size && !_index.wrong(); }

    void enter()
    {
        if (++_depth > maxNesting)
            throw SyntaxError{};
    }

    // The elements of a list or the members of an object up to `close`, its opening passed: `each` gets
    // where each one begins and reads it. `_closedAt` is told where `close` stands.
    template <typename Each>
    [[gnu::always_inline]] void elements(char close, Each each)
    {
        size_t at = _index.next();
        if (_text[at] != close) {
            for (;;) {
                each(at);
                at = _index.next();
                if (_text[at] == ',') {
                    at = _index.next();
                    continue;
                }
                if (_text[at] != close)
                    throw SyntaxError{};
                break;
            }
        }
        _closedAt = at;
    }

    // The characters between the quotes of the string opening at `open`; `escaped` when any escape
    // lies among them.
    [[gnu::always_inline]] std::string_view string(size_t open, bool &escaped)
    {
        escaped = false;
        size_t after = _index.peek();
        while (_text[after] == '\\') {
            escaped = true;
            _index.next();
            after = _index.peek();
        }
        // The closing quote is no place of its own: only white space lies between it and the next place
        // (most often none).
        size_t end = after;
        if (_text[end - 1] != '"') {
            while (end > open + 1 && isJsonSpace(_text[end - 1]))
                --end;
            if (_text[end - 1] != '"')
                throw SyntaxError{};
        }
        if (end <= open + 1)
            throw SyntaxError{};
        return {_text + open + 1, end - open - 2};
    }

    // The string opening at `open` as its characters, the escapes undone (into `buffer` when it has any);
    // `wasEscaped`, when given, is told whether it had any.
    [[gnu::always_inline]] std::string_view text(size_t open, std::string &buffer, bool *wasEscaped = nullptr)
    {
        bool escaped = false;
        const std::string_view raw = string(open, escaped);
        if (wasEscaped)
            *wasEscaped = escaped;
        if (!escaped)
            return raw;
        const std::optional<std::string_view> text = unescape(raw, buffer);
        if (!text)
            throw SyntaxError{};
        return *text;
    }

    // The number or literal starting at `at`, without the white space behind it.
    std::string_view atom(size_t at)
    {
        size_t end = _index.peek();
        while (end > at && isJsonSpace(_text[end - 1]))
            --end;
        return {_text + at, end - at};
    }

    enum class Literal { None, True, False, Null };
    static Literal literalOf(std::string_view atom)
    {
        if (atom == "true")
            return Literal::True;
        if (atom == "false")
            return Literal::False;
        if (atom == "null")
            return Literal::Null;
        return Literal::None;
    }

    static bool isPunctuation(char c)
    {
        return c == ',' || c == ':' || c == ']' || c == '}' || c == '\0';
    }

    // Checks a value that nobody keeps, starting at `at`.
    void check(size_t at)
    {
        switch (_text[at]) {
        case '"':
            text(at, _scratch);
            return;
        case '[':
            enter();
            elements(']', [&](size_t element) { check(element); });
            --_depth;
            return;
        case '{':
            enter();
            elements('}', [&](size_t member) { check(key(member, _scratch)); });
            --_depth;
            return;
        default: {
            if (isPunctuation(_text[at]) || at >= _size)
                throw SyntaxError{};
            const std::string_view token = atom(at);
            if (literalOf(token) == Literal::None)
                readNumber(token);
            return;
        }
        }
    }

    // Reads the member name at `at` (into `name`) and the colon after it; the place of the value.
    [[gnu::always_inline]] size_t key(size_t at, std::string &buffer, std::string_view *name = nullptr,
                                      bool *escaped = nullptr)
    {
        if (_text[at] != '"')
            throw SyntaxError{};
        const std::string_view read = text(at, buffer, escaped);
        if (name)
            *name = read;
        if (_text[_index.next()] != ':')
            throw SyntaxError{};
        return _index.next();
    }

    // The value starting at `at` as Qt's parser would hold it; what lies deeper than maxDepth inside
    // it is checked, not kept.
    QJsonValue toQJson(size_t at, int depth)
    {
        switch (_text[at]) {
        case '"':
        {
            bool escaped = false;
            const std::string_view read = text(at, _scratch, &escaped);
            return fromUtf8(read, leadingMark(escaped));
        }
        case '[': {
            enter();
            QJsonArray array;
            elements(']', [&](size_t element) {
                if (depth < maxDepth)
                    array.append(toQJson(element, depth + 1));
                else
                    check(element);
            });
            --_depth;
            return array;
        }
        case '{': {
            enter();
            QJsonObject object;
            elements('}', [&](size_t member) {
                std::string_view name;
                bool escaped = false;
                const size_t value = key(member, _scratch, &name, &escaped);
                // Qt's object sorts such a name by its mark and shows it without: see readMember.
                _nameWithMark = _nameWithMark || (!escaped && startsWithMark(name));
                const QString nameText = fromUtf8(name, leadingMark(escaped));
                if (depth < maxDepth)
                    object.insert(nameText, toQJson(value, depth + 1));
                else
                    check(value);
            });
            --_depth;
            return object;
        }
        default:
            break;
        }
        if (isPunctuation(_text[at]) || at >= _size)
            throw SyntaxError{};
        const std::string_view token = atom(at);
        switch (literalOf(token)) {
        case Literal::True:
            return true;
        case Literal::False:
            return false;
        case Literal::Null:
            return QJsonValue(QJsonValue::Null);
        case Literal::None:
            break;
        }
        return compositeNumber(token);
    }

    // Reads a value into a member that is absent (as every member is before its object is read).
    void readMember(size_t at, JsonMember &member, std::string &buffer)
    {
        switch (_text[at]) {
        case '"':
            member.kind = JsonMember::Kind::String;
            member.utf8 = text(at, buffer, &member.escaped);
            return;
        case '[':
        case '{':
            member.kind = JsonMember::Kind::Composite;
            _nameWithMark = false;
            member.composite = toQJson(at, 0);
            // A name that starts with a byte-order mark orders the members of Qt's object by the mark it
            // does not show: only Qt's parser holds such a value as it does. The text was checked already.
            if (_nameWithMark) {
                const QByteArray list = "[" + QByteArray(_text + at, qsizetype(_closedAt + 1 - at)) + "]";
                member.composite = QJsonDocument::fromJson(list).array().first();
            }
            return;
        default:
            break;
        }
        if (isPunctuation(_text[at]) || at >= _size)
            throw SyntaxError{};
        const std::string_view token = atom(at);
        switch (literalOf(token)) {
        case Literal::True:
        case Literal::False:
            member.kind = JsonMember::Kind::Bool;
            member.boolean = literalOf(token) == Literal::True;
            return;
        case Literal::Null:
            return;
        case Literal::None:
            break;
        }
        member.kind = JsonMember::Kind::Number;
        member.number = readNumber(token);
    }

    // Reads an element that is an object (its brace already passed) and visits its members.
    void readObject(const std::function<void(const JsonMember *members)> &visit)
    {
        enter();
        // Only the members the last object set need clearing.
        for (const int i : _read)
            clearMember(_members[size_t(i)]);
        _read.clear();
        elements('}', [&](size_t at) {
            std::string_view name;
            const size_t value = key(at, _name, &name);
            const int i = _keys(name);
            if (i >= 0) {
                JsonMember &member = _members[size_t(i)];
                // The last one wins when a name repeats.
                if (member.kind != JsonMember::Kind::Absent)
                    clearMember(member);
                else
                    _read.push_back(i);
                readMember(value, member, _texts[size_t(i)]);
            } else {
                check(value);
            }
        });
        --_depth;
        visit(_members.data());
    }

    const char *_text;
    size_t _size;
    StructureIndex _index;
    const KeyIndex &_keys;
    std::vector<JsonMember> _members;
    std::vector<std::string> _texts; // the texts of members written with escapes, unescaped
    std::vector<int> _read;          // the members the current object has set
    std::string _name;               // a member name written with escapes, unescaped
    std::string _scratch;            // texts only checked or copied at once
    int _depth = 0;
    size_t _closedAt = 0;            // where the last list or object read ended
    bool _nameWithMark = false;      // a composite being read has a name starting with a byte-order mark
};

// The text of a list, without the UTF-8 byte-order mark some servers put before it.
std::string_view listText(const QByteArray &body)
{
    std::string_view text(body.constData(), size_t(body.size()));
    if (startsWithMark(text))
        text.remove_prefix(3);
    return text;
}

bool opensList(std::string_view text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isJsonSpace);
    return first != text.end() && *first == '[';
}

// The body is taken as it came: text that is not UTF-8 is read repaired.
JsonArrayOutcome readList(QByteArray body, const QList<std::string_view> &keys,
                          const std::function<void(const JsonMember *members)> &visit,
                          const std::function<void(qsizetype elements)> &expect, size_t pieceBytes)
{
    // A list's objects are counted as its text is checked; any other text is only checked.
    std::optional<qsizetype> objects;
    if (expect && opensList(listText(body)))
        objects = objectsAtMost(listText(body), true);
    if (!objects) {
        body = validUtf8(std::move(body));
        if (expect && opensList(listText(body)))
            objects = objectsAtMost(listText(body), false);
    }
    if (objects)
        expect(*objects);
    const std::string_view text = listText(body);
    const KeyIndex keyIndex(keys);
    Reader reader(text, std::clamp<size_t>(pieceBytes / 64, 1, 16), keyIndex, size_t(keys.size()));
    // A text of its own is given back to the system piece by piece as it is read.
    const bool own = body.isDetached() && body.capacity() > 0;
    size_t released = 0;
    return reader.read(visit, [&](size_t at) {
        if (own && at - released >= pieceBytes) {
            release(text.substr(released, at - released));
            released = at;
        }
    });
}

std::optional<QStringList> memberNames(const QByteArray &text, std::string_view member)
{
    od::parser parser;
    od::document document;
    if (!open(parser, document, text))
        return std::nullopt;
    od::object top;
    if (document.get_object().get(top))
        return std::nullopt;
    od::object inner;
    if (top.find_field_unordered(member).get_object().get(inner))
        return std::nullopt;
    QStringList names;
    for (auto entry : inner) {
        od::field field;
        std::string_view name;
        if (std::move(entry).get(field) || field.unescaped_key().get(name))
            return std::nullopt;
        const QString text = fromUtf8(name);
        if (!names.contains(text))
            names.append(text);
    }
    return names;
}

} // namespace

std::optional<QStringList> jsonMemberNamesInOrder(QByteArray text, std::string_view member)
{
    try {
        return memberNames(padded(std::move(text)), member);
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    }
}

JsonArrayOutcome readJsonObjectArray(QByteArray body, const QList<std::string_view> &keys,
                                     const std::function<void(const JsonMember *members)> &visit,
                                     const std::function<void(qsizetype elements)> &expect)
{
    // The text is held once: its repaired form, if any, replaces it.
    return readList(std::move(body), keys, visit, expect, size_t(1) << 18);
}

JsonArrayOutcome readJsonObjectArrayInPieces(QByteArray body, const QList<std::string_view> &keys,
                                             const std::function<void(const JsonMember *members)> &visit,
                                             size_t pieceBytes)
{
    return readList(std::move(body), keys, visit, {}, std::max<size_t>(pieceBytes, 1));
}

} // namespace kestro
