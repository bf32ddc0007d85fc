#include "features/epg/data/guide_body_pipeline.h"

#include "features/epg/data/xmltv_reader.h"
#include "ports/errors.h"

#include <chrono>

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
    const auto started = std::chrono::steady_clock::now();
    if (!_utf8.feed(data, size))
        throw FormatError(QStringLiteral("Guide is not valid UTF-8"));
    _reader.feed(data, size);
    _timing.readNanos += nanosSince(started);
}

} // namespace kestro
