#include "features/epg/data/guide_body_pipeline.h"

#include "features/epg/data/xmltv_reader.h"
#include "ports/errors.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace kestro {

namespace {

std::int64_t nanosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void overBudget()
{
    throw FormatError(QStringLiteral("Guide exceeds budget"));
}

// The longest start of a guide that is looked at for its XML declaration.
constexpr std::size_t kDeclarationLimit = 1024;

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The single-byte encodings that guides declare besides UTF-8, by their usual names.
GuideBodyPipeline::Charset charsetNamed(std::string_view name)
{
    std::string lower;
    for (const char c : name)
        lower += lowered(c);
    for (const char *latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "cp819", "ibm819"})
        if (lower == latin1)
            return GuideBodyPipeline::Charset::Latin1;
    for (const char *windows : {"windows-1252", "cp1252", "x-cp1252"})
        if (lower == windows)
            return GuideBodyPipeline::Charset::Windows1252;
    return GuideBodyPipeline::Charset::Utf8;
}

// The encoding a guide declares in its first bytes; none while the declaration may still be coming.
// Without a declaration, or with one that names no encoding, the guide is UTF-8.
std::optional<GuideBodyPipeline::Charset> declaredCharset(std::string_view head, bool complete)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    constexpr std::string_view opening = "<?xml";
    // Only the first bytes count, however the body was cut into pieces.
    std::string_view rest = head.substr(0, std::min(head.size(), kDeclarationLimit));
    if (rest.substr(0, std::min(rest.size(), bom.size())) == bom.substr(0, std::min(rest.size(), bom.size()))) {
        // A UTF-8 byte-order mark says UTF-8, whatever a declaration says after it.
        if (rest.size() >= bom.size())
            return GuideBodyPipeline::Charset::Utf8;
        return complete ? std::optional(GuideBodyPipeline::Charset::Utf8) : std::nullopt;
    }
    const std::size_t compared = std::min(rest.size(), opening.size());
    if (rest.substr(0, compared) != opening.substr(0, compared))
        return GuideBodyPipeline::Charset::Utf8;
    const std::size_t end = rest.find("?>");
    if (end == std::string_view::npos)
        return complete || head.size() >= kDeclarationLimit ? std::optional(GuideBodyPipeline::Charset::Utf8) : std::nullopt;
    const std::string_view declaration = rest.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return GuideBodyPipeline::Charset::Utf8;
    std::size_t at = key + 8;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' || declaration[at] == '\r'
                                       || declaration[at] == '\n' || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return GuideBodyPipeline::Charset::Utf8;
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return GuideBodyPipeline::Charset::Utf8;
    return charsetNamed(declaration.substr(at + 1, close - at - 1));
}

// Windows-1252 where it differs from Latin-1 (0x80..0x9F); its five unassigned bytes stay the
// control characters of Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Single-byte text as UTF-8.
void transcode(GuideBodyPipeline::Charset charset, const char *data, std::size_t size, std::string &out)
{
    out.clear();
    out.reserve(size + size / 4);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        char16_t unit = byte;
        if (charset == GuideBodyPipeline::Charset::Windows1252 && byte >= 0x80 && byte < 0xA0)
            unit = kWindows1252High[byte - 0x80];
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
}

} // namespace

GuideBodyPipeline::GuideBodyPipeline(XmltvReader &reader, GuideBudget budget)
    : _reader(reader), _budget(budget),
      _decompressor([this](const char *data, std::size_t size) { decoded(data, size); })
{
}

void GuideBodyPipeline::feed(const char *data, std::size_t size)
{
    _rawBytes += static_cast<std::int64_t>(size);
    if (_rawBytes > _budget.maxRawBytes)
        overBudget();
    const auto started = std::chrono::steady_clock::now();
    const std::int64_t readBefore = _timing.readNanos;
    _decompressor.feed(data, size);
    // What the decompressor spent beyond handing text to the reader is inflating (or copying).
    _timing.inflateNanos += nanosSince(started) - (_timing.readNanos - readBefore);
}

void GuideBodyPipeline::finish()
{
    _decompressor.finish();
    if (_charset == Charset::Undecided) {
        _charset = *declaredCharset(_head, true);
        const std::string head = std::move(_head);
        text(head.data(), head.size());
    }
    if (!_utf8.finish())
        throw FormatError(QStringLiteral("Guide is not valid UTF-8"));
    const auto started = std::chrono::steady_clock::now();
    _reader.finish();
    _timing.readNanos += nanosSince(started);
}

void GuideBodyPipeline::decoded(const char *data, std::size_t size)
{
    _decodedBytes += static_cast<std::int64_t>(size);
    if (_decodedBytes > _budget.maxDecodedBytes)
        overBudget();
    if (_charset == Charset::Undecided) {
        // The encoding is read from the declaration, so the first bytes wait until it is whole.
        _head.append(data, size);
        const std::optional<Charset> charset = declaredCharset(_head, false);
        if (!charset)
            return;
        _charset = *charset;
        const std::string head = std::move(_head);
        _head = {};
        text(head.data(), head.size());
        return;
    }
    text(data, size);
}

void GuideBodyPipeline::text(const char *data, std::size_t size)
{
    const auto started = std::chrono::steady_clock::now();
    if (_charset == Charset::Utf8) {
        if (!_utf8.feed(data, size))
            throw FormatError(QStringLiteral("Guide is not valid UTF-8"));
        _reader.feed(data, size);
    } else {
        // Every byte is a character: the UTF-8 made of them needs no check.
        transcode(_charset, data, size, _transcoded);
        _reader.feed(_transcoded.data(), _transcoded.size());
    }
    _timing.readNanos += nanosSince(started);
}

} // namespace kestro
