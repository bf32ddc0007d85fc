#include "core/network/content_decoder.h"

#include "ports/errors.h"

#include <zlib.h>

#include <utility>
#include <vector>

namespace kestro {

namespace {

constexpr qsizetype outputChunk = 64 * 1024;

enum class Wrapper { Gzip, Deflate };

} // namespace

struct ContentDecoder::Inflater {
    Wrapper wrapper;
    z_stream stream{};
    bool open = false;
    bool ended = false; // the last stream ended and no byte of a next one came yet
    QByteArray held;    // the first byte of a deflate body, until the second comes
    std::vector<unsigned char> out = std::vector<unsigned char>(outputChunk);

    explicit Inflater(Wrapper w) : wrapper(w) {}
    ~Inflater() { close(); }

    void close()
    {
        if (open)
            inflateEnd(&stream);
        open = false;
    }

    // "deflate" is meant as the zlib format, yet some servers send the bare deflate data: the first
    // two bytes tell which.
    void start(const unsigned char *first, qsizetype available)
    {
        close();
        stream = z_stream{};
        int windowBits = 16 + MAX_WBITS;
        if (wrapper == Wrapper::Deflate) {
            const bool zlibHeader = available >= 2 && (first[0] & 0x0F) == 8 && ((first[0] << 8) | first[1]) % 31 == 0;
            windowBits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
        }
        if (inflateInit2(&stream, windowBits) != Z_OK)
            throw FormatError(QStringLiteral("The compressed answer could not be read."));
        open = true;
        ended = false;
    }
};

ContentDecoder::ContentDecoder(const QByteArray &contentEncoding, Output output) : _output(std::move(output))
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return;
    if (encoding == "gzip" || encoding == "x-gzip")
        _inflater = std::make_unique<Inflater>(Wrapper::Gzip);
    else if (encoding == "deflate")
        _inflater = std::make_unique<Inflater>(Wrapper::Deflate);
    else
        throw FormatError(QStringLiteral("The answer came in an encoding that was not asked for."));
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::isComplete() const
{
    return !_inflater || _rawBytes == 0 || _inflater->ended;
}

void ContentDecoder::feed(const char *data, qsizetype size)
{
    if (size <= 0 || _stopped)
        return;
    _rawBytes += size;
    if (!_inflater) {
        _stopped = !_output(data, size);
        return;
    }
    inflate(data, size);
}

void ContentDecoder::inflate(const char *data, qsizetype size)
{
    Inflater &z = *_inflater;
    const auto *next = reinterpret_cast<const unsigned char *>(data);
    qsizetype left = size;
    if (!z.open) {
        // The kind of deflate data shows in its first two bytes, which may come one at a time.
        if (z.wrapper == Wrapper::Deflate && z.held.size() + left < 2) {
            z.held.append(data, left);
            return;
        }
        if (!z.held.isEmpty()) {
            QByteArray first = std::exchange(z.held, {});
            first.append(data, left);
            z.start(reinterpret_cast<const unsigned char *>(first.constData()), first.size());
            inflateFrom(reinterpret_cast<const unsigned char *>(first.constData()), first.size());
            return;
        }
        z.start(next, left);
    }
    inflateFrom(next, left);
}

void ContentDecoder::inflateFrom(const unsigned char *next, qsizetype left)
{
    Inflater &z = *_inflater;
    z.stream.next_in = const_cast<Bytef *>(next);
    z.stream.avail_in = static_cast<uInt>(left);
    for (;;) {
        if (z.ended) {
            if (z.stream.avail_in == 0)
                return;
            // Only gzip has members that follow each other; what follows a deflate stream, or
            // anything but a gzip header after a member, is not part of the body.
            if (z.wrapper != Wrapper::Gzip || z.stream.next_in[0] != 0x1F) {
                z.stream.avail_in = 0;
                return;
            }
            Bytef *rest = z.stream.next_in;
            const uInt restSize = z.stream.avail_in;
            z.start(rest, restSize);
            z.stream.next_in = rest;
            z.stream.avail_in = restSize;
        }
        z.stream.next_out = z.out.data();
        z.stream.avail_out = static_cast<uInt>(z.out.size());
        const int rc = ::inflate(&z.stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(z.out.size()) - qsizetype(z.stream.avail_out);
        if (rc == Z_BUF_ERROR && produced == 0) {
            if (z.stream.avail_in == 0)
                return; // wants more input
            throw FormatError(QStringLiteral("The compressed answer is corrupt."));
        }
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw FormatError(QStringLiteral("The compressed answer is corrupt."));
        if (rc == Z_STREAM_END)
            z.ended = true;
        if (produced > 0 && !_output(reinterpret_cast<const char *>(z.out.data()), produced)) {
            _stopped = true;
            return;
        }
        // A full output buffer may leave more inside zlib even when all input was taken.
        if (z.stream.avail_in == 0 && z.stream.avail_out != 0)
            return;
    }
}

} // namespace kestro
