#include "features/epg/data/guide_decompressor.h"

#include "ports/errors.h"

#include <QLoggingCategory>

#include <zlib.h>

namespace kestro {

namespace {
constexpr std::size_t kOutputChunk = 256 * 1024;
Q_LOGGING_CATEGORY(lcGuideGzip, "kestro.epg")
}

struct GuideDecompressor::Inflater {
    z_stream stream{};
    bool open = false;
    bool memberEnded = false; // the last member ended and no byte of a next one arrived yet
    bool magicHeld = false;   // after the member, a 0x1F ended the last piece
    std::vector<unsigned char> out = std::vector<unsigned char>(kOutputChunk);

    void start()
    {
        stream = z_stream{};
        // 16 + MAX_WBITS: a gzip wrapper, not a zlib one.
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
            throw FormatError(QStringLiteral("Cannot start guide decompression"));
        open = true;
        memberEnded = false;
        magicHeld = false;
    }

    ~Inflater()
    {
        if (open)
            inflateEnd(&stream);
    }
};

GuideDecompressor::GuideDecompressor(Output output) : _output(std::move(output)) {}

GuideDecompressor::~GuideDecompressor() = default;

void GuideDecompressor::feed(const char *data, std::size_t size)
{
    if (size == 0)
        return;
    if (_mode == Mode::Undecided) {
        _held.insert(_held.end(), data, data + size);
        if (_held.size() < 2)
            return;
        const auto b0 = static_cast<unsigned char>(_held[0]);
        const auto b1 = static_cast<unsigned char>(_held[1]);
        std::vector<char> held;
        held.swap(_held);
        if (b0 == 0x1F && b1 == 0x8B) {
            _mode = Mode::Gzip;
            _inflater = std::make_unique<Inflater>();
            _inflater->start();
            inflate(held.data(), held.size());
        } else {
            _mode = Mode::Plain;
            _output(held.data(), held.size());
        }
        return;
    }
    if (_mode == Mode::Plain)
        _output(data, size);
    else if (!_trailerIgnored)
        inflate(data, size);
}

void GuideDecompressor::ignoreTrailer()
{
    // Some servers append bytes that are not part of the file (a signature, an error page): what was
    // decoded up to the end of the last member stays, and the rest of the body is not read.
    _trailerIgnored = true;
    qCWarning(lcGuideGzip) << "ignoring data after the end of the compressed guide";
}

void GuideDecompressor::inflate(const char *data, std::size_t size)
{
    Inflater &z = *_inflater;
    z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.stream.avail_in = static_cast<uInt>(size);
    for (;;) {
        if (z.memberEnded) {
            // What follows a member: zero bytes that pad the file (skipped, as gzip(1) does), another
            // member, or anything else, which ends the stream where the last member ended.
            while (!z.magicHeld && z.stream.avail_in > 0 && *z.stream.next_in == 0) {
                ++z.stream.next_in;
                --z.stream.avail_in;
            }
            if (z.stream.avail_in == 0)
                return;
            const bool magicHeld = z.magicHeld;
            if (!magicHeld && *z.stream.next_in == 0x1F && z.stream.avail_in == 1) {
                // The first byte of what may be a next member: the next piece tells.
                z.magicHeld = true;
                return;
            }
            const Bytef second = magicHeld ? z.stream.next_in[0] : z.stream.next_in[1];
            if ((!magicHeld && *z.stream.next_in != 0x1F) || second != 0x8B) {
                ignoreTrailer();
                return;
            }
            // Another member follows the one that ended.
            Bytef *next = z.stream.next_in;
            const uInt left = z.stream.avail_in;
            inflateEnd(&z.stream);
            z.open = false;
            z.start();
            if (magicHeld) {
                // The member's first byte came with the previous piece: zlib takes it on its own.
                Bytef first = 0x1F;
                z.stream.next_in = &first;
                z.stream.avail_in = 1;
                z.stream.next_out = z.out.data();
                z.stream.avail_out = static_cast<uInt>(z.out.size());
                if (::inflate(&z.stream, Z_NO_FLUSH) != Z_OK || z.stream.avail_in != 0)
                    throw FormatError(QStringLiteral("Corrupt compressed guide"));
            }
            z.stream.next_in = next;
            z.stream.avail_in = left;
        }
        z.stream.next_out = z.out.data();
        z.stream.avail_out = static_cast<uInt>(z.out.size());
        const int rc = ::inflate(&z.stream, Z_NO_FLUSH);
        const std::size_t produced = z.out.size() - z.stream.avail_out;
        if (rc == Z_BUF_ERROR && produced == 0) {
            if (z.stream.avail_in == 0)
                return; // needs more input
            throw FormatError(QStringLiteral("Corrupt compressed guide"));
        }
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw FormatError(QStringLiteral("Corrupt compressed guide"));
        if (produced > 0)
            _output(reinterpret_cast<const char *>(z.out.data()), produced);
        if (rc == Z_STREAM_END)
            z.memberEnded = true;
        // A full output buffer may leave more output inside zlib even when all input was taken.
        if (z.stream.avail_in == 0 && z.stream.avail_out != 0)
            return;
    }
}

void GuideDecompressor::finish()
{
    if (_mode == Mode::Undecided) {
        // A body shorter than two bytes cannot be gzip.
        _mode = Mode::Plain;
        if (!_held.empty())
            _output(_held.data(), _held.size());
        _held.clear();
        return;
    }
    if (_mode == Mode::Gzip && !_trailerIgnored) {
        // Drain what zlib still holds, then the last member must have ended.
        Inflater &z = *_inflater;
        if (z.magicHeld) {
            ignoreTrailer(); // a single 0x1F is no member
            return;
        }
        while (!z.memberEnded) {
            z.stream.next_in = nullptr;
            z.stream.avail_in = 0;
            z.stream.next_out = z.out.data();
            z.stream.avail_out = static_cast<uInt>(z.out.size());
            const int rc = ::inflate(&z.stream, Z_FINISH);
            const std::size_t produced = z.out.size() - z.stream.avail_out;
            if (produced > 0)
                _output(reinterpret_cast<const char *>(z.out.data()), produced);
            if (rc == Z_STREAM_END)
                z.memberEnded = true;
            else if (produced == 0)
                throw FormatError(QStringLiteral("Compressed guide ends early"));
        }
    }
}

} // namespace kestro
