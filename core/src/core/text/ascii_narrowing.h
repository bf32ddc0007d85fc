#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro {

// ASCII texts between UTF-16 and UTF-8, where both forms are the same characters.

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

// Whether the bytes are all ASCII, looked at sixteen at a time where the processor can (a text of
// sixteen bytes or more ends with a block that overlaps the one before).
inline bool isAscii(const char *bytes, qsizetype size)
{
#if defined(__SSE2__)
    if (size >= 16) {
        __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + size - 16));
        for (qsizetype i = 0; i + 16 <= size; i += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)));
        return _mm_movemask_epi8(any) == 0;
    }
#endif
    unsigned high = 0;
    for (qsizetype i = 0; i < size; ++i)
        high |= static_cast<unsigned char>(bytes[i]) & 0x80u;
    return high == 0;
}

// Widens ASCII bytes into as many UTF-16 units, their characters.
inline void widenAscii(const char *bytes, qsizetype size, char16_t *to)
{
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i zero = _mm_setzero_si128();
        const auto widen = [&](qsizetype at) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at + 8), _mm_unpackhi_epi8(b, zero));
        };
        for (qsizetype i = 0; i + 16 <= size; i += 16)
            widen(i);
        widen(size - 16);
        return;
    }
#endif
    for (qsizetype i = 0; i < size; ++i)
        to[i] = char16_t(static_cast<unsigned char>(bytes[i]));
}

} // namespace kestro
