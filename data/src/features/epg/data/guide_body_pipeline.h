#pragma once

#include "features/epg/data/guide_decompressor.h"
#include "features/epg/data/utf8_stream_validator.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro {

class XmltvReader;

// Limits of one guide download.
struct GuideBudget {
    std::int64_t maxRawBytes = 536870912;      // 512 MiB as received
    std::int64_t maxDecodedBytes = 1073741824; // 1 GiB after inflating
};

// The chain a guide body runs through, piece by piece: raw byte budget, gzip detection and inflate,
// decoded byte budget, strict UTF-8 (or the single-byte encoding the guide declares, ISO-8859-1 or
// windows-1252, turned into UTF-8), then the XMLTV reader. Nothing of the body is kept beyond the
// piece being handled. Failures throw (FormatError "Guide exceeds budget", a UTF-8 or XML error, or
// what the reader's sink throws).
class GuideBodyPipeline {
public:
    // Time spent per stage, for the benchmarks (the reader's time includes its sink's).
    struct Timing {
        std::int64_t inflateNanos = 0;
        std::int64_t readNanos = 0;
    };

    GuideBodyPipeline(XmltvReader &reader, GuideBudget budget);

    void feed(const char *data, std::size_t size);
    // The body ended: flushes and checks that the guide is complete.
    void finish();

    std::int64_t rawBytes() const { return _rawBytes; }
    std::int64_t decodedBytes() const { return _decodedBytes; }
    bool isGzip() const { return _decompressor.isGzip(); }
    const Timing &timing() const { return _timing; }

    // The text encoding of the guide: UTF-8 unless its XML declaration names a single-byte one.
    enum class Charset { Undecided, Utf8, Latin1, Windows1252 };

private:
    void decoded(const char *data, std::size_t size);
    void text(const char *data, std::size_t size);

    XmltvReader &_reader;
    GuideBudget _budget;
    GuideDecompressor _decompressor;
    Utf8StreamValidator _utf8;
    Charset _charset = Charset::Undecided;
    std::string _head;       // the first bytes, until the declaration has been read
    std::string _transcoded; // a piece of single-byte text as UTF-8
    std::int64_t _rawBytes = 0;
    std::int64_t _decodedBytes = 0;
    Timing _timing;
};

} // namespace kestro
