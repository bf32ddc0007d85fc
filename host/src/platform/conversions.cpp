/*
 * Converts text, lengths and colours between the forms the window system and the application use.
 * Both UTF-16 functions share one loop, convert, and differ in what an unpaired surrogate does.
 * The functions keep no state, so they can be called in any order.
 */
#include "platform/conversions.h"

#include <cmath>

namespace kestro::host {

namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendCodePoint(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Converts; an unpaired surrogate is replaced, or fails the conversion when `strict`.
bool convert(std::u16string_view text, bool strict, std::string &out)
{
    // Three bytes per unit is the worst case: a surrogate pair takes four bytes for two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            appendCodePoint(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // The text converted so far stays in out; the strict caller discards it.
            if (strict)
                return false;
            appendCodePoint(out, 0xFFFD);
        } else {
            appendCodePoint(out, unit);
        }
    }
    return true;
}

} // namespace

std::optional<std::string> utf16ToUtf8Strict(std::u16string_view text)
{
    std::string out;
    if (!convert(text, true, out))
        return std::nullopt;
    return out;
}

std::string utf16ToUtf8Lenient(std::u16string_view text)
{
    std::string out;
    convert(text, false, out);
    return out;
}

std::string entryArgumentToUtf8(std::u16string_view element)
{
    return utf16ToUtf8Strict(element.substr(0, maxArgumentUnits)).value_or(std::string());
}

int scaleForDpi(int logical, unsigned dpi)
{
    const double scale = dpi / 96.0;
    // 15 at 120 DPI is 18.75 and gives 18; -5 is -6.25 and gives -6.
    return int(std::trunc(logical * scale));
}

std::uint32_t argbToColorRef(std::int64_t argb)
{
    // Unsigned, so shifting a negative argument is well defined. 0xFF336699 gives 0x00996633.
    const auto value = std::uint64_t(argb);
    const std::uint32_t red = (value >> 16) & 0xFF;
    const std::uint32_t green = (value >> 8) & 0xFF;
    const std::uint32_t blue = value & 0xFF;
    return red | (green << 8) | (blue << 16);
}

std::int64_t colorRefToArgb(std::uint32_t colorRef)
{
    const std::int64_t red = colorRef & 0xFF;
    const std::int64_t green = (colorRef >> 8) & 0xFF;
    const std::int64_t blue = (colorRef >> 16) & 0xFF;
    // 64-bit arithmetic keeps the opaque result positive: 0x00996633 gives 0xFF336699, which is
    // 4281558681.
    return 0xFF000000LL + red * 65536 + green * 256 + blue;
}

} // namespace kestro::host
