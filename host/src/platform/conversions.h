#pragma once

// Pure conversions of the host, shared by every window-system layer. Standard C++ only: the Win32
// layer is compiled without Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro::host {

// The longest command-line element converted to UTF-8; longer ones are cut to this many units.
inline constexpr std::size_t maxArgumentUnits = 32767;

// Strict UTF-16 to UTF-8: none when the text holds an unpaired surrogate.
std::optional<std::string> utf16ToUtf8Strict(std::u16string_view text);
// Lenient UTF-16 to UTF-8: unpaired surrogates become U+FFFD.
std::string utf16ToUtf8Lenient(std::u16string_view text);

// One entry argument: the first 32767 units converted strictly; a failed conversion gives an
// empty text (which stays in the argument list).
std::string entryArgumentToUtf8(std::u16string_view element);

// A logical length (96 per inch) in physical pixels for a monitor DPI: scaled by DPI / 96 and
// truncated toward zero.
int scaleForDpi(int logical, unsigned dpi);

// The initial colour of the colour dialog from an ARGB argument: red in the low byte, then green,
// then blue; alpha is ignored.
std::uint32_t argbToColorRef(std::int64_t argb);
// The reply of the colour dialog: always opaque, 0xFF000000 + red * 65536 + green * 256 + blue.
std::int64_t colorRefToArgb(std::uint32_t colorRef);

} // namespace kestro::host
