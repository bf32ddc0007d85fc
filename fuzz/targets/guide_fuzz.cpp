// The guide body pipeline: byte budget, gzip detection and inflate, strict UTF-8 and the XMLTV reader,
// fed in pieces whose sizes come from the input.
//
// Invariants beyond "no crash":
// - a body gives the same result in one piece and in pieces: both fail, or both succeed with the
//   same channels and programmes;
// - the same body sent gzip-compressed gives the same result;
// - only the pipeline's own errors leave it (std::exception subclasses);
// - every programme kept has start < stop, now < stop, a title of at most 4096 UTF-16 units; every
//   channel has at most 16 names of at most 512 units each, none empty.

#include "fuzz_support.h"

#include "features/epg/data/guide_body_pipeline.h"
#include "features/epg/data/xmltv_reader.h"

#include <QString>

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

using namespace kestro;
using kestro::fuzz::check;

namespace {

constexpr std::int64_t kNow = 1704110400000; // 2024-01-01 12:00 UTC

struct Rows : XmltvSink {
    std::vector<std::string> rows;
    void channel(std::string_view id, const std::vector<std::string> &names) override
    {
        check(names.size() <= 16, "more than 16 display names");
        std::string row = "c|" + std::string(id);
        for (const std::string &name : names) {
            check(!name.empty(), "an empty display name");
            check(QString::fromUtf8(name.data(), qsizetype(name.size())).size() <= 512, "a display name beyond 512 units");
            row += "|" + name;
        }
        rows.push_back(row);
    }
    void programme(const XmltvProgramme &p) override
    {
        check(p.start < p.stop && kNow < p.stop, "a programme that ended or has no length");
        check(QString::fromUtf8(p.title.data(), qsizetype(p.title.size())).size() <= 4096, "a title beyond 4096 units");
        rows.push_back("p|" + std::string(p.channel) + "|" + std::to_string(p.start) + "|" + std::to_string(p.stop) + "|"
                       + std::string(p.title) + "|" + (p.hasCatchupId ? std::string(p.catchupId) : std::string("-")));
    }
};

// The rows of a body, or none when it fails.
std::optional<std::vector<std::string>> run(const std::string &body, const std::vector<size_t> &pieces)
{
    Rows sink;
    XmltvReader reader(sink, kNow);
    GuideBodyPipeline pipeline(reader, GuideBudget{});
    try {
        size_t at = 0;
        size_t next = 0;
        while (at < body.size()) {
            const size_t piece = pieces.empty() ? body.size() : std::min(pieces[next++ % pieces.size()], body.size() - at);
            pipeline.feed(body.data() + at, piece);
            at += piece;
        }
        pipeline.finish();
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return sink.rows;
}

std::string gzip(const std::string &body)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(body.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1 << 16)
        return 0;
    const uint8_t shape = data[0];
    const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
    // Piece sizes: a short cycle of small sizes from the shape byte.
    std::vector<size_t> pieces;
    for (int i = 0; i < 3; ++i)
        pieces.push_back(size_t(((shape >> (2 * i)) & 3) * 3 + 1));

    const auto whole = run(body, {});
    const auto cut = run(body, pieces);
    check(whole.has_value() == cut.has_value(), "pieces changed whether the guide reads");
    if (whole)
        check(*whole == *cut, "pieces changed the rows");

    const bool alreadyGzip = body.size() >= 2 && uint8_t(body[0]) == 0x1F && uint8_t(body[1]) == 0x8B;
    if ((shape & 0x80) && !alreadyGzip) {
        const std::string packed = gzip(body);
        const auto inflated = run(packed, pieces);
        check(whole.has_value() == inflated.has_value(), "gzip changed whether the guide reads");
        if (whole)
            check(*whole == *inflated, "gzip changed the rows");
    }
    return 0;
}
