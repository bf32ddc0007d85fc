#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

// Writes the UTF-16 units as bytes, which is their UTF-8 form when they are all ASCII; false when one
// is outside ASCII (what was written is then of no use). Most stored texts are ASCII, and this is
// their whole encoding.
inline bool narrowAscii(const char16_t *units, qsizetype size, char *to)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen units at a time: checked for bits above 0x7F, then packed into sixteen bytes.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, _mm_setzero_si128())) != 0xFFFF)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(a, b));
    }
#endif
    char16_t any = 0;
    for (; i < size; ++i) {
        any |= units[i];
        to[i] = char(units[i]);
    }
    return any < 0x80;
}

} // namespace kestro
