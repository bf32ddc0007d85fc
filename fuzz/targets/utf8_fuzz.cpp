// The streaming UTF-8 validator of guide bodies.
//
// Invariants beyond "no crash": the verdict is that of a strict whole-text validator (no overlong
// forms, no surrogates, nothing beyond U+10FFFF, no cut-off sequence at the end), and it does not
// depend on where the text is cut into pieces.

#include "fuzz_support.h"

#include "features/epg/data/utf8_stream_validator.h"

#include <simdjson.h>

using namespace kestro;
using kestro::fuzz::check;

namespace {

bool validate(const char *text, size_t size, size_t piece)
{
    Utf8StreamValidator validator;
    for (size_t at = 0; at < size; at += piece) {
        if (!validator.feed(text + at, std::min(piece, size - at)))
            return false;
    }
    return validator.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0] % 7) + 1;
    const char *text = reinterpret_cast<const char *>(data) + 1;
    const size_t length = size - 1;
    const bool strict = simdjson::validate_utf8(text, length);
    check(validate(text, length, length + 1) == strict, "the verdict differs from a strict validator");
    check(validate(text, length, piece) == strict, "pieces changed the verdict");
    return 0;
}
