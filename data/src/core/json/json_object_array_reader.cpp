#include "core/json/json_object_array_reader.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// A text from the input as a QString. Most catalogue texts are ASCII: those are widened sixteen bytes
// at a time where the processor can (a text of sixteen bytes or more ends with a block that overlaps
// the one before); anything else (and the empty text) takes Qt's decoder.
QString fromUtf8(std::string_view text)
{
    const char *bytes = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    if (size >= 16) {
        const auto block = [bytes](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)); };
        __m128i any = block(size - 16);
        for (size_t i = 0; i + 16 <= size; i += 16)
            any = _mm_or_si128(any, block(i));
        if (_mm_movemask_epi8(any) != 0)
            return QString::fromUtf8(bytes, qsizetype(size));
        QString wide(qsizetype(size), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(wide.data());
        const __m128i zero = _mm_setzero_si128();
        const auto widen = [&](size_t at) {
            const __m128i b = block(at);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at + 8), _mm_unpackhi_epi8(b, zero));
        };
        for (size_t i = 0; i + 16 <= size; i += 16)
            widen(i);
        widen(size - 16);
        return wide;
    }
#endif
    unsigned high = 0;
    for (size_t i = 0; i < size; ++i)
        high |= static_cast<unsigned char>(bytes[i]) & 0x80u;
    if (high != 0 || size == 0)
        return QString::fromUtf8(bytes, qsizetype(size));
    QString wide(qsizetype(size), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(wide.data());
    for (size_t i = 0; i < size; ++i)
        out[i] = char16_t(static_cast<unsigned char>(bytes[i]));
    return wide;
}

} // namespace

std::optional<QString> JsonMember::text() const
{
    switch (kind) {
    case Kind::Absent:
        return std::nullopt;
    case Kind::String:
        return utf8.data() ? fromUtf8(utf8) : unescaped;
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
    auto value = text();
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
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

// Where the first quote or backslash at or after `pos` lies in text[0, size); `size` when there is none.
// Looked at sixteen bytes at a time where the processor can, as long as a whole block lies in the text.
size_t quoteOrBackslash(const char *text, size_t pos, size_t size)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; pos + 16 <= size; pos += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
        const unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash))));
        if (mask != 0)
            return pos + size_t(std::countr_zero(mask));
    }
#endif
    while (pos < size && text[pos] != '"' && text[pos] != '\\')
        ++pos;
    return pos;
}

// The text from begin up to its closing quote when it holds no escape (and the quote comes before end).
std::optional<std::string_view> unescapedUntilQuote(const char *begin, const char *end)
{
    const size_t size = size_t(end - begin);
    const size_t hit = quoteOrBackslash(begin, 0, size);
    if (hit == size || begin[hit] != '"')
        return std::nullopt;
    return std::string_view(begin, hit);
}

// The characters of a string token between its quotes when it holds no escape; none otherwise. The
// token lies in a text that ends at `end`.
std::optional<std::string_view> plainString(std::string_view token, const char *end)
{
    if (token.empty() || token.front() != '"')
        return std::nullopt;
    return unescapedUntilQuote(token.data() + 1, end);
}

// Provider values nest a few levels at most; deeper input is checked but not kept.
constexpr int maxDepth = 32;
// Qt's parser refuses lists and objects nested deeper than this; so does this reader.
constexpr int maxNesting = 1024;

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

// The text of a number value, without the white space the parser leaves behind it.
std::string_view numberToken(od::value &value)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty() && isJsonSpace(token.back()))
        token.remove_suffix(1);
    return token;
}

// A whole number of at most fifteen digits without fraction or exponent (most catalogue numbers are
// ids and counters), read straight from its text: the double is exact. None for any other text.
std::optional<double> shortWholeNumber(std::string_view token)
{
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 15 || (digits.front() == '0' && digits.size() > 1))
        return std::nullopt;
    std::int64_t whole = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        whole = whole * 10 + (c - '0');
    }
    // -0 is the double -0.0, as the parser reads it.
    return negative ? -double(whole) : double(whole);
}

// A number as the text gives it. The parser misreads numbers of twenty digits and more
// (0.95000000000000000000 came out as 0.027...) or refuses them (an exponent written with many
// zeros): those are read from their text, exactly.
double readNumber(od::value &value)
{
    const std::string_view token = numberToken(value);
    if (const std::optional<double> whole = shortWholeNumber(token))
        return *whole;
    if (token.size() < 20
        || std::count_if(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }) < 20)
        return take(value.get_double());
    double exact = 0;
    if (!isJsonNumber(token))
        throw SyntaxError{};
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), exact);
    if (error != std::errc() || end != token.data() + token.size())
        throw SyntaxError{};
    return exact;
}

// A number inside a list or an object, kept as Qt's parser keeps it: a whole number written without
// fraction or exponent that fits in 64 bits stays exact (its text form shows every digit of an id
// beyond 2^53); any other number whose value is whole and within 64 bits is that integer too
// (21234560000000000.016 and 2.123456e16 read as 21234560000000000, not as the double 2.123456e+16);
// the rest are doubles.
QJsonValue compositeNumber(od::value &value)
{
    const std::string_view token = numberToken(value);
    const double number = readNumber(value); // checks the grammar too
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

// The type of a value is told by its first letter: "nul" is a syntax error, not null.
void expectNull(od::value &value)
{
    if (!take(value.is_null()))
        throw SyntaxError{};
}

// Checks a value that nobody reads: the parser would otherwise pass over it unseen, and a text such
// as [{"x":nil}] would count as JSON.
void check(od::value value)
{
    switch (take(value.type())) {
    case od::json_type::null:
        expectNull(value);
        return;
    case od::json_type::string: {
        // Only escapes can be wrong in a string the first pass accepted.
        const std::string_view token = value.raw_json_token();
        if (std::memchr(token.data(), '\\', token.size()))
            take(value.get_string());
        return;
    }
    case od::json_type::number:
        readNumber(value);
        return;
    case od::json_type::boolean:
        take(value.get_bool());
        return;
    case od::json_type::array:
        for (auto element : take(value.get_array()))
            check(take(std::move(element)));
        return;
    case od::json_type::object:
        for (auto entry : take(value.get_object())) {
            od::field field = take(std::move(entry));
            take(field.unescaped_key());
            check(field.value());
        }
        return;
    }
    throw SyntaxError{};
}

QJsonValue toQJson(od::value &value, int depth)
{
    switch (take(value.type())) {
    case od::json_type::null:
        expectNull(value);
        return QJsonValue(QJsonValue::Null);
    case od::json_type::string:
        return fromUtf8(take(value.get_string()));
    case od::json_type::number:
        return compositeNumber(value);
    case od::json_type::boolean:
        return take(value.get_bool());
    case od::json_type::array: {
        QJsonArray array;
        for (auto element : take(value.get_array())) {
            od::value item = take(std::move(element));
            if (depth < maxDepth)
                array.append(toQJson(item, depth + 1));
            else
                check(item);
        }
        return array;
    }
    case od::json_type::object: {
        QJsonObject object;
        for (auto entry : take(value.get_object())) {
            od::field field = take(std::move(entry));
            const QString name = fromUtf8(take(field.unescaped_key()));
            if (depth < maxDepth)
                object.insert(name, toQJson(field.value(), depth + 1));
            else
                check(field.value());
        }
        return object;
    }
    }
    throw SyntaxError{};
}

// Reads a value into a member that is absent (as every member is before its object is read), without
// building a new member: most are plain texts and numbers, whose other parts stay empty.
void readMember(od::value value, const char *end, JsonMember &member)
{
    switch (take(value.type())) {
    case od::json_type::null:
        expectNull(value);
        break;
    case od::json_type::string: {
        member.kind = JsonMember::Kind::String;
        // Most catalogue texts have no escapes: take them straight from the input.
        if (const auto plain = plainString(value.raw_json_token(), end)) {
            member.utf8 = plain->data() ? *plain : std::string_view("", 0);
        } else {
            member.utf8 = {};
            member.unescaped = fromUtf8(take(value.get_string()));
        }
        break;
    }
    case od::json_type::number:
        member.kind = JsonMember::Kind::Number;
        member.number = readNumber(value);
        break;
    case od::json_type::boolean:
        member.kind = JsonMember::Kind::Bool;
        member.boolean = take(value.get_bool());
        break;
    case od::json_type::array:
    case od::json_type::object:
        member.kind = JsonMember::Kind::Composite;
        member.composite = toQJson(value, 0);
        break;
    }
}

// Makes a member read from an object absent again, for the next object.
void clearMember(JsonMember &member)
{
    if (member.kind == JsonMember::Kind::String && !member.utf8.data())
        member.unescaped = QString();
    else if (member.kind == JsonMember::Kind::Composite)
        member.composite = QJsonValue();
    member.kind = JsonMember::Kind::Absent;
    member.utf8 = {};
    member.number = 0;
    member.boolean = false;
}

// Whether two texts of the same length are the same, compared eight bytes at a time, the last eight
// (or four) overlapping those before (member names are short: a library call would cost more than
// the comparison).
bool sameBytes(const char *a, const char *b, size_t size)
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

// The index of a member name among the keys; found by its length first, since most names a
// catalogue entry has differ in length from all but a few of the keys.
class KeyIndex {
public:
    explicit KeyIndex(const QList<std::string_view> &keys) : _keys(keys.cbegin(), keys.cend())
    {
        for (size_t i = 0; i < _keys.size(); ++i) {
            if (_keys[i].size() < _byLength.size())
                _byLength[_keys[i].size()].push_back(int(i));
            else
                _long.push_back(int(i));
        }
    }
    // -1 when the name is none of the keys. The first of equal keys wins, as in the list.
    int operator()(std::string_view name) const
    {
        const std::vector<int> &candidates = name.size() < _byLength.size() ? _byLength[name.size()] : _long;
        for (const int i : candidates) {
            const std::string_view key = _keys[size_t(i)];
            if (key.size() == name.size() && sameBytes(key.data(), name.data(), name.size()))
                return i;
        }
        return -1;
    }

private:
    std::vector<std::string_view> _keys;
    std::array<std::vector<int>, 32> _byLength;
    std::vector<int> _long;
};

// A member name without escapes, straight from the input (which ends at `end`); none otherwise.
std::optional<std::string_view> plainKey(const od::raw_json_string &key, const char *end)
{
    return unescapedUntilQuote(reinterpret_cast<const char *>(key.raw()), end);
}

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

// Starts reading a padded text; false when it is not even the start of JSON.
bool open(od::parser &parser, od::document &document, const char *text, size_t size, size_t capacity)
{
    return !parser.iterate(simdjson::padded_string_view(text, size, capacity)).get(document);
}

bool open(od::parser &parser, od::document &document, const QByteArray &text)
{
    return open(parser, document, text.constData(), size_t(text.size()), size_t(text.capacity()));
}

// A top-level list cut between elements into pieces of about `pieceBytes`, so that the parser's index
// (several bytes per byte of text) covers one piece at a time rather than the whole catalogue.
struct ListPieces {
    bool isList = false;
    std::vector<std::string_view> pieces; // the element texts of each piece, commas between them
    qsizetype elements = 0;
};

// Where the string opening at `open` ends: the next quote not escaped (a backslash escapes the
// character after it); npos when the string is cut off.
size_t closingQuote(std::string_view text, size_t open)
{
    size_t pos = open + 1;
    for (;;) {
        pos = quoteOrBackslash(text.data(), pos, text.size());
        if (pos >= text.size())
            return std::string_view::npos;
        if (text[pos] == '"')
            return pos;
        pos += 2; // the backslash and the character it escapes
    }
}

// The grammar of JSON at the level of its structure, followed token by token: strings, brackets,
// braces, commas, colons and the runs of other characters between them (numbers and literals, whose
// text the parser checks). The parser alone lets some wrong structures pass (["a":] reads as a list of
// one text). When the whole text is a list, its elements are counted and the places where it can be
// cut between them marked.
class ListScan {
public:
    ListScan(std::string_view text, size_t pieceBytes) : _text(text), _pieceBytes(pieceBytes) {}

    // The tokens at `at` plus each set bit of `tokens`, in order: a string's opening quote, a bracket,
    // a brace, a comma, a colon, or the first character of a number or literal. False when the
    // structure is wrong at one of them.
    bool tokens(size_t at, std::uint64_t tokens)
    {
        const char *text = _text.data();
        State state = _state;
        for (; tokens != 0; tokens &= tokens - 1) {
            const size_t pos = at + size_t(std::countr_zero(tokens));
            const Token token = tokenOf[static_cast<unsigned char>(text[pos])];
            const State next = transitions[size_t(state) * TokenCount + token];
            if (next < Special) [[likely]] {
                state = next;
                continue;
            }
            _state = state;
            if (next == Wrong || !slowToken(token, pos))
                return false;
            state = _state;
        }
        _state = state;
        return true;
    }

    // The list's pieces once every token has been seen; none when the text ends where the structure
    // does not.
    std::optional<ListPieces> finish()
    {
        if (_state != TopAfter)
            return std::nullopt;
        if (_list.isList)
            _list.pieces.push_back(_text.substr(_pieceStart, _listEnd - _pieceStart));
        return std::move(_list);
    }

private:
    // Where the scan stands: in which kind of value (the top, a list inside the text, an object, or
    // the top-level list, whose elements are counted) and what may come next.
    enum State : unsigned char {
        TopValue, TopAfter,
        ArrayValueOrClose, ArrayValue, ArrayAfter,
        ObjectKeyOrClose, ObjectKey, ObjectColon, ObjectValue, ObjectAfter,
        ListValueOrClose, ListValue, ListAfter,
        StateCount,
        Special = 0xFE, // the transition needs the open brackets, or counts or cuts the list
        Wrong = 0xFF,
    };
    enum Token : unsigned char { String, Atom, OpenObject, OpenArray, CloseObject, CloseArray, Comma, Colon, TokenCount };

    static constexpr auto tokenOf = [] {
        std::array<Token, 256> table{};
        table.fill(Atom);
        table['"'] = String;
        table['{'] = OpenObject;
        table['['] = OpenArray;
        table['}'] = CloseObject;
        table[']'] = CloseArray;
        table[','] = Comma;
        table[':'] = Colon;
        return table;
    }();

    // The transitions inside objects and inner lists, which need no more than the state; all others
    // are Special or Wrong.
    // (state, token) at state * TokenCount + token.
    static constexpr auto transitions = [] {
        std::array<State, size_t(StateCount) * TokenCount> table{};
        table.fill(Wrong);
        const auto at = [&](State state, Token token) -> State & { return table[size_t(state) * TokenCount + token]; };
        for (int state = 0; state < StateCount; ++state) {
            for (const Token bracket : {OpenObject, OpenArray, CloseObject, CloseArray})
                at(State(state), bracket) = Special;
        }
        for (const State value : {TopValue, ListValueOrClose, ListValue})
            at(value, String) = at(value, Atom) = Special;
        at(ListAfter, Comma) = Special;
        for (const State value : {ArrayValueOrClose, ArrayValue})
            at(value, String) = at(value, Atom) = ArrayAfter;
        at(ArrayAfter, Comma) = ArrayValue;
        at(ObjectKeyOrClose, String) = at(ObjectKey, String) = ObjectColon;
        at(ObjectColon, Colon) = ObjectValue;
        at(ObjectValue, String) = at(ObjectValue, Atom) = ObjectAfter;
        at(ObjectAfter, Comma) = ObjectKey;
        return table;
    }();

    bool valueExpected() const
    {
        return _state == TopValue || _state == ArrayValueOrClose || _state == ArrayValue || _state == ObjectValue
            || _state == ListValueOrClose || _state == ListValue;
    }
    // The state after a value inside what is open.
    State afterValue() const
    {
        if (_open.empty())
            return TopAfter;
        if (_open.back() == '{')
            return ObjectAfter;
        return _open.size() == 1 ? ListAfter : ArrayAfter;
    }

    bool slowToken(Token token, size_t pos)
    {
        const bool inList = _state == ListValueOrClose || _state == ListValue;
        switch (token) {
        case String:
        case Atom:
            if (!valueExpected())
                return false;
            _list.elements += inList;
            _state = afterValue();
            return true;
        case OpenObject:
        case OpenArray:
            if (!valueExpected() || _open.size() >= size_t(maxNesting))
                return false;
            _list.elements += inList;
            _open.push_back(token == OpenObject ? '{' : '[');
            if (token == OpenObject) {
                _state = ObjectKeyOrClose;
            } else if (_open.size() == 1) {
                _list.isList = true;
                _pieceStart = pos + 1;
                _state = ListValueOrClose;
            } else {
                _state = ArrayValueOrClose;
            }
            return true;
        case CloseObject:
        case CloseArray: {
            const bool object = token == CloseObject;
            if (_open.empty() || _open.back() != (object ? '{' : '['))
                return false;
            const bool emptyClose = object ? _state == ObjectKeyOrClose
                                           : _state == ArrayValueOrClose || _state == ListValueOrClose;
            if (!emptyClose && _state != (object ? ObjectAfter : _open.size() == 1 ? ListAfter : ArrayAfter))
                return false;
            _open.pop_back();
            _state = afterValue();
            if (_list.isList && _open.empty())
                _listEnd = pos;
            return true;
        }
        case Comma:
            // Only the top-level list's commas come here.
            if (pos - _pieceStart >= _pieceBytes) {
                _list.pieces.push_back(_text.substr(_pieceStart, pos - _pieceStart));
                _pieceStart = pos + 1;
            }
            _state = ListValue;
            return true;
        case Colon:
        case TokenCount:
            break;
        }
        return false;
    }

    std::string_view _text;
    size_t _pieceBytes;
    State _state = TopValue;
    std::vector<char> _open;
    ListPieces _list;
    size_t _pieceStart = 0;
    size_t _listEnd = 0;
};

// The character classes of the structure: 0 for part of a number or literal, 1 for white space, 2 for
// a quote and the punctuation of lists and objects.
const std::array<unsigned char, 256> &characterClasses()
{
    static const auto classes = [] {
        std::array<unsigned char, 256> table{};
        for (const unsigned char c : std::string_view(" \t\n\r"))
            table[c] = 1;
        for (const unsigned char c : std::string_view("\"{}[],:"))
            table[c] = 2;
        return table;
    }();
    return classes;
}

// The structure scan one character at a time, strings passed over whole.
std::optional<ListPieces> scanStructureByCharacters(std::string_view text, size_t pieceBytes)
{
    const std::array<unsigned char, 256> &classes = characterClasses();
    ListScan scan(text, pieceBytes);
    bool inAtom = false;
    const char *data = text.data();
    const size_t size = text.size();
    for (size_t pos = 0; pos < size; ++pos) {
        const char c = data[pos];
        const unsigned char kind = classes[static_cast<unsigned char>(c)];
        if (kind == 0) {
            if (!inAtom) {
                if (!scan.tokens(pos, 1))
                    return std::nullopt;
                inAtom = true;
            }
            continue;
        }
        inAtom = false;
        if (kind == 1)
            continue;
        if (!scan.tokens(pos, 1))
            return std::nullopt;
        if (c == '"') {
            pos = closingQuote(text, pos);
            if (pos == std::string_view::npos)
                return std::nullopt;
        }
    }
    return scan.finish();
}

#if defined(__SSE2__)
// One block of 64 characters as bit masks, bit i for character i.
struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t punctuation = 0; // {}[],:
    std::uint64_t space = 0;
};

// The masks of `count` blocks of 64 characters, looked at 16 characters at a time.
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
    for (size_t i = 0; i < count; ++i) {
        BlockMasks masks;
        for (int part = 0; part < 4; ++part) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 64 * i + 16 * part));
            const __m128i folded = _mm_or_si128(c, lower);
            const __m128i punctuation =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)),
                             _mm_or_si128(_mm_cmpeq_epi8(c, comma), _mm_cmpeq_epi8(c, colon)));
            const __m128i space =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, lower), _mm_cmpeq_epi8(c, tab)),
                             _mm_or_si128(_mm_cmpeq_epi8(c, newline), _mm_cmpeq_epi8(c, carriageReturn)));
            const int shift = 16 * part;
            masks.quote |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, quote)))) << shift;
            masks.backslash |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, backslash)))) << shift;
            masks.punctuation |= std::uint64_t(unsigned(_mm_movemask_epi8(punctuation))) << shift;
            masks.space |= std::uint64_t(unsigned(_mm_movemask_epi8(space))) << shift;
        }
        out[i] = masks;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRO_JSON_AVX2 1
// The same 32 characters at a time, on processors that have AVX2.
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
    for (size_t i = 0; i < count; ++i) {
        BlockMasks masks;
        for (int part = 0; part < 2; ++part) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blocks + 64 * i + 32 * part));
            const __m256i folded = _mm256_or_si256(c, lower);
            const __m256i punctuation =
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(folded, open), _mm256_cmpeq_epi8(folded, close)),
                                _mm256_or_si256(_mm256_cmpeq_epi8(c, comma), _mm256_cmpeq_epi8(c, colon)));
            const __m256i space =
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c, lower), _mm256_cmpeq_epi8(c, tab)),
                                _mm256_or_si256(_mm256_cmpeq_epi8(c, newline), _mm256_cmpeq_epi8(c, carriageReturn)));
            const int shift = 32 * part;
            masks.quote |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, quote)))) << shift;
            masks.backslash |= std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, backslash)))) << shift;
            masks.punctuation |= std::uint64_t(unsigned(_mm256_movemask_epi8(punctuation))) << shift;
            masks.space |= std::uint64_t(unsigned(_mm256_movemask_epi8(space))) << shift;
        }
        out[i] = masks;
    }
}
#endif

using BlockMaskKernel = void (*)(const char *blocks, size_t count, BlockMasks *out);

// The widest kernel this processor runs.
BlockMaskKernel blockMaskKernel()
{
#ifdef KESTRO_JSON_AVX2
    static const BlockMaskKernel kernel = __builtin_cpu_supports("avx2") ? blockMasksAvx2 : blockMasks;
    return kernel;
#else
    return blockMasks;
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

// The structure scan 64 characters at a time: quotes, backslashes, punctuation and white space as bit
// masks, strings found by the parity of the quotes before each character. A backslash outside a string
// (never JSON) makes the scan start over one character at a time, where it stands for itself.
std::optional<ListPieces> scanStructureByBlocks(std::string_view text, size_t pieceBytes)
{
    ListScan scan(text, pieceBytes);
    const char *data = text.data();
    const size_t size = text.size();
    std::uint64_t escapeCarry = 0; // the next block's first character is escaped
    std::uint64_t inStringCarry = 0; // all ones when the last block ended inside a string
    std::uint64_t atomCarry = 0; // the last block ended in a number or literal
    const BlockMaskKernel kernel = blockMaskKernel();
    constexpr size_t chunkBlocks = 16;
    std::array<BlockMasks, chunkBlocks> chunk;
    char tail[64];
    for (size_t chunkAt = 0; chunkAt < size; chunkAt += 64 * chunkBlocks) {
        size_t blocks = std::min(chunkBlocks, (size - chunkAt) / 64);
        kernel(data + chunkAt, blocks, chunk.data());
        if (blocks < chunkBlocks && chunkAt + 64 * blocks < size) {
            // The last characters, the rest of their block white space.
            const size_t rest = size - chunkAt - 64 * blocks;
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, data + chunkAt + 64 * blocks, rest);
            kernel(tail, 1, chunk.data() + blocks);
            ++blocks;
        }
        for (size_t i = 0; i < blocks; ++i) {
            const BlockMasks &masks = chunk[i];
            const std::uint64_t quotes = masks.quote & ~escapedCharacters(masks.backslash, escapeCarry);
            // Strings from their opening quote up to, not including, their closing one.
            const std::uint64_t inString = prefixXor(quotes) ^ inStringCarry;
            inStringCarry = std::uint64_t(std::int64_t(inString) >> 63);
            if ((masks.backslash & ~inString) != 0)
                return scanStructureByCharacters(text, pieceBytes);
            const std::uint64_t atoms = ~(masks.punctuation | masks.space | masks.quote | inString);
            const std::uint64_t atomStarts = atoms & ~((atoms << 1) | atomCarry);
            atomCarry = atoms >> 63;
            if (!scan.tokens(chunkAt + 64 * i, (quotes & inString) | (masks.punctuation & ~inString) | atomStarts))
                return std::nullopt;
        }
    }
    // A string cut off.
    if (inStringCarry != 0)
        return std::nullopt;
    return scan.finish();
}
#endif

// Checks the structure of a whole text (one value, white space around it) and, when the value is a
// list, where it can be cut between elements; none when the structure is not JSON. Strings are
// passed over whole; what they hold, and numbers and literals, are checked when pieces are parsed.
std::optional<ListPieces> scanStructure(std::string_view text, size_t pieceBytes)
{
#if defined(__SSE2__)
    return scanStructureByBlocks(text, pieceBytes);
#else
    return scanStructureByCharacters(text, pieceBytes);
#endif
}

// Visits the objects of one piece of the list, given as the list "[piece]" of `size` characters with
// room for `capacity` behind `list`; false on a syntax error.
bool readPiece(od::parser &parser, const char *list, size_t size, size_t capacity, const KeyIndex &keys,
               std::vector<JsonMember> &members, std::vector<int> &read,
               const std::function<void(const JsonMember *members)> &visit)
{
    od::document document;
    if (!open(parser, document, list, size, capacity))
        return false;
    const char *end = list + size;
    try {
        od::array array = take(document.get_array());
        for (auto element : array) {
            od::value value = take(std::move(element));
            if (take(value.type()) != od::json_type::object) {
                check(value);
                continue;
            }
            // Only the members the last object set need clearing.
            for (const int i : read)
                clearMember(members[size_t(i)]);
            read.clear();
            od::object object = take(value.get_object());
            for (auto entry : object) {
                od::field field = take(std::move(entry));
                // Keys are compared raw unless they hold an escape.
                std::optional<std::string_view> name = plainKey(field.key(), end);
                if (!name)
                    name = take(field.unescaped_key());
                const int i = keys(*name);
                if (i >= 0) {
                    JsonMember &member = members[size_t(i)];
                    // The last one wins when a name repeats.
                    if (member.kind != JsonMember::Kind::Absent)
                        clearMember(member);
                    else
                        read.push_back(i);
                    readMember(field.value(), end, member);
                } else {
                    check(field.value());
                }
            }
            visit(members.data());
        }
    } catch (const SyntaxError &) {
        return false;
    } catch (const simdjson::simdjson_error &) {
        // The parser's own exceptions (conversions that were not checked) never leave the reader.
        return false;
    }
    // Anything after the list's end makes the text something other than JSON.
    const char *rest = nullptr;
    return document.current_location().get(rest);
}

// Whether the numbers, literals and strings of a text whose structure is JSON are JSON too: read as
// the list "[text]", which must then hold exactly one element.
bool isSingleJsonValue(std::string_view text)
{
    std::string buffer;
    buffer.reserve(text.size() + 2 + simdjson::SIMDJSON_PADDING);
    buffer.push_back('[');
    buffer.append(text);
    buffer.push_back(']');
    od::parser parser;
    od::document document;
    if (!open(parser, document, buffer.data(), buffer.size(), buffer.capacity()))
        return false;
    try {
        int elements = 0;
        for (auto element : take(document.get_array())) {
            check(take(std::move(element)));
            ++elements;
        }
        const char *rest = nullptr;
        return elements == 1 && document.current_location().get(rest);
    } catch (const SyntaxError &) {
        return false;
    } catch (const simdjson::simdjson_error &) {
        return false;
    }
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

JsonArrayOutcome readList(QByteArray body, const QList<std::string_view> &keys,
                          const std::function<void(const JsonMember *members)> &visit,
                          const std::function<void(qsizetype elements)> &expect, size_t pieceBytes)
{
    std::string_view text(body.constData(), size_t(body.size()));
    // Some servers put a UTF-8 byte-order mark before the list.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const auto first = std::find_if_not(text.begin(), text.end(), isJsonSpace);
    if (first == text.end())
        return JsonArrayOutcome::NotJson;
    const std::optional<ListPieces> list = scanStructure(text, pieceBytes);
    if (!list)
        return JsonArrayOutcome::NotJson;
    if (!list->isList) {
        // Small in practice (an error object): its values are checked as those of a list are.
        return isSingleJsonValue(text) ? JsonArrayOutcome::NotArray : JsonArrayOutcome::NotJson;
    }
    if (expect)
        expect(list->elements);
    od::parser parser;
    std::string buffer;
    std::vector<JsonMember> members(size_t(keys.size()));
    std::vector<int> read; // the members the current object has set
    const KeyIndex keyIndex(keys);
    // A text shared with the caller stays as it is.
    const bool own = body.isDetached() && body.capacity() > 0;
    // A text of its own is read where it stands: the comma or bracket before each piece becomes '['
    // and the one after it ']', as long as the parser's padding fits behind.
    char *writable = own ? body.data() + (text.data() - body.constData()) : nullptr;
    const size_t room = own ? size_t(body.capacity()) - size_t(text.data() - body.constData()) : 0;
    for (const std::string_view piece : list->pieces) {
        const size_t begin = size_t(piece.data() - text.data()) - 1;
        const size_t size = piece.size() + 2;
        bool ok = false;
        if (own && begin + size + simdjson::SIMDJSON_PADDING <= room) {
            writable[begin] = '[';
            writable[begin + size - 1] = ']';
            ok = readPiece(parser, writable + begin, size, room - begin, keyIndex, members, read, visit);
        } else {
            buffer.clear();
            buffer.reserve(size + simdjson::SIMDJSON_PADDING);
            buffer.push_back('[');
            buffer.append(piece);
            buffer.push_back(']');
            ok = readPiece(parser, buffer.data(), buffer.size(), buffer.capacity(), keyIndex, members, read, visit);
        }
        if (!ok)
            return JsonArrayOutcome::NotJson;
        if (own)
            release(piece);
    }
    return JsonArrayOutcome::Array;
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
    return readList(validUtf8(std::move(body)), keys, visit, expect, size_t(1) << 18);
}

JsonArrayOutcome readJsonObjectArrayInPieces(QByteArray body, const QList<std::string_view> &keys,
                                             const std::function<void(const JsonMember *members)> &visit,
                                             size_t pieceBytes)
{
    return readList(validUtf8(std::move(body)), keys, visit, {}, std::max<size_t>(pieceBytes, 1));
}

} // namespace kestro
