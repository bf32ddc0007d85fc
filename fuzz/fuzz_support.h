#pragma once

// Shared pieces of the fuzz targets: the entry points libFuzzer calls, a reader that splits one input
// into the values a target needs, and the check that stops a run when an invariant breaks.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace kestro::fuzz {

// Stops the run with a message when an invariant does not hold; the input that did it is kept by
// libFuzzer (or named by the replay runner).
[[noreturn]] inline void fail(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char *what, const std::string &detail = {})
{
    if (!holds)
        fail(what, detail);
}

inline std::string show(const QString &text) { return text.toStdString(); }
inline std::string show(const QByteArray &bytes) { return bytes.toStdString(); }

// A strict check of JSON text (RFC 8259, valid UTF-8 assumed): no control characters in strings,
// only the standard escapes, \u surrogates in pairs, numbers by the grammar, lists and objects nested
// at most 1024 deep. Big and tiny numbers are JSON too.
class StrictJson {
public:
    static bool valid(std::string_view text)
    {
        StrictJson p(text);
        p.space();
        if (!p.value(0))
            return false;
        p.space();
        return p._pos == text.size();
    }

private:
    explicit StrictJson(std::string_view text) : _t(text) {}

    bool more() const { return _pos < _t.size(); }
    char peek() const { return more() ? _t[_pos] : '\0'; }
    void space()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++_pos;
    }
    bool literal(std::string_view word)
    {
        if (_t.substr(_pos, word.size()) != word)
            return false;
        _pos += word.size();
        return true;
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static int hex(char c)
    {
        if (digit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    bool unit(unsigned &out)
    {
        if (!literal("\\u") || _pos + 4 > _t.size())
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(_t[_pos++]);
            if (h < 0)
                return false;
            out = out * 16 + unsigned(h);
        }
        return true;
    }
    bool string()
    {
        ++_pos; // the opening quote
        while (more()) {
            const auto c = static_cast<unsigned char>(_t[_pos]);
            if (c == '"') {
                ++_pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                ++_pos;
                continue;
            }
            if (_pos + 1 >= _t.size())
                return false;
            const char e = _t[_pos + 1];
            if (e == 'u') {
                unsigned u = 0;
                if (!unit(u))
                    return false;
                if (u >= 0xDC00 && u <= 0xDFFF)
                    return false;
                if (u >= 0xD800 && u <= 0xDBFF) {
                    unsigned low = 0;
                    if (!unit(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                }
                continue;
            }
            if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
                return false;
            _pos += 2;
        }
        return false;
    }
    bool number()
    {
        if (peek() == '-')
            ++_pos;
        if (peek() == '0') {
            ++_pos;
        } else if (digit(peek())) {
            while (digit(peek()))
                ++_pos;
        } else {
            return false;
        }
        if (peek() == '.') {
            ++_pos;
            if (!digit(peek()))
                return false;
            while (digit(peek()))
                ++_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++_pos;
            if (peek() == '+' || peek() == '-')
                ++_pos;
            if (!digit(peek()))
                return false;
            while (digit(peek()))
                ++_pos;
        }
        return true;
    }
    bool value(int depth)
    {
        switch (peek()) {
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        case '[':
        case '{': {
            if (depth >= 1024)
                return false;
            const bool object = peek() == '{';
            const char close = object ? '}' : ']';
            ++_pos;
            space();
            if (peek() == close) {
                ++_pos;
                return true;
            }
            for (;;) {
                if (object) {
                    if (peek() != '"' || !string())
                        return false;
                    space();
                    if (peek() != ':')
                        return false;
                    ++_pos;
                    space();
                }
                if (!value(depth + 1))
                    return false;
                space();
                if (peek() == ',') {
                    ++_pos;
                    space();
                    continue;
                }
                if (peek() != close)
                    return false;
                ++_pos;
                return true;
            }
        }
        default:
            return number();
        }
    }

    std::string_view _t;
    size_t _pos = 0;
};

// Takes values from the front of an input: small numbers and texts cut at a separator byte, so that
// seeds stay readable ("field\x1Ffield\x1Frest").
class Input {
public:
    Input(const uint8_t *data, size_t size) : _data(reinterpret_cast<const char *>(data)), _size(size) {}

    size_t remaining() const { return _size - _pos; }

    uint8_t byte()
    {
        return _pos < _size ? static_cast<uint8_t>(_data[_pos++]) : 0;
    }

    // A number from the next (up to) eight bytes, little-endian.
    uint64_t number(int bytes = 8)
    {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t(byte()) << (8 * i);
        return value;
    }

    // The bytes up to the next unit separator (0x1F), or to the end.
    std::string_view field()
    {
        const size_t begin = _pos;
        while (_pos < _size && _data[_pos] != '\x1F')
            ++_pos;
        const std::string_view out(_data + begin, _pos - begin);
        if (_pos < _size)
            ++_pos;
        return out;
    }

    QString textField()
    {
        const std::string_view bytes = field();
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    std::string_view rest()
    {
        const std::string_view out(_data + _pos, _size - _pos);
        _pos = _size;
        return out;
    }

private:
    const char *_data;
    size_t _size;
    size_t _pos = 0;
};

} // namespace kestro::fuzz
