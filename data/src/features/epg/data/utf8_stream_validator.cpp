/*
 * Checks a byte stream for valid UTF-8 one piece at a time. feed() walks the bytes through the two
 * tables below and keeps the automaton's state in _state between calls, so a character may start
 * in one piece and end in the next. finish(), asked after the last piece, tells whether the stream
 * stopped between characters.
 */
#include "features/epg/data/utf8_stream_validator.h"

#include <cstring>

namespace kestro {

namespace {

// A table-driven UTF-8 automaton: bytes map to classes, (state, class) to the next state.
// State 0 accepts, state 12 rejects; the others wait for continuation bytes.
constexpr std::uint8_t kReject = 12;

constexpr std::uint8_t kClass[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// States are row offsets, multiples of 12, so state + class is the index itself: nine rows of
// twelve classes make the 108 entries.
constexpr std::uint8_t kTransition[108] = {
    0, 12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 0, 12, 12, 12, 12, 12, 0, 12, 0, 12, 12, 12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12, 12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
    12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
};

} // namespace

bool Utf8StreamValidator::feed(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    std::uint32_t state = _state;
    while (p < end) {
        // Guides are mostly ASCII: skip eight plain bytes at a time between sequences.
        if (state == 0) {
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // The mask picks the top bit of each of the eight bytes; one set bit hands over to
                // the table. Byte order does not matter here.
                if (word & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            // Without this the lookup below would read past the end when the skipped words used up
            // the piece.
            if (p == end)
                break;
        }
        state = kTransition[state + kClass[*p++]];
        if (state == kReject) {
            // The reject row leads only to itself, so bytes fed later fail again and finish()
            // stays false.
            _state = kReject;
            return false;
        }
    }
    _state = state;
    return true;
}

} // namespace kestro
