#pragma once

#include <cstddef>
#include <cstdint>

namespace kestro {

// Strict UTF-8 check of a byte stream that arrives in pieces: overlong forms, surrogates, code points
// above U+10FFFF and sequences cut at the end of the stream are errors. A sequence may be split
// between two pieces.
class Utf8StreamValidator {
public:
    // False as soon as the bytes seen so far cannot be UTF-8.
    bool feed(const char *data, std::size_t size);
    // False when the stream ended inside a sequence.
    bool finish() const { return _state == 0; }

private:
    std::uint32_t _state = 0;
};

} // namespace kestro
