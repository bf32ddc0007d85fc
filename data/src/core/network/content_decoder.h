#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

namespace kestro {

// The body of an answer undone from its Content-Encoding, piece by piece. Requests ask for gzip and
// deflate themselves, so the network layer hands the raw body on with its announced length, and the
// inflater here can tell whether a compressed body reached its end: a connection that closes early
// can otherwise pass for a whole, shorter body. A body without an encoding ("identity") passes as it
// is; an encoding nobody asked for cannot be read and fails (FormatError), as does corrupt data.
class ContentDecoder {
public:
    // Gets each decoded piece (at most 64 KiB at a time, so that a budget is kept while a small
    // compressed piece inflates); returning false stops decoding (the rest of the body is dropped).
    using Output = std::function<bool(const char *data, qsizetype size)>;

    ContentDecoder(const QByteArray &contentEncoding, Output output);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &piece) { feed(piece.constData(), piece.size()); }

    bool isCompressed() const { return _inflater != nullptr; }
    // The raw bytes fed so far.
    qint64 rawBytes() const { return _rawBytes; }
    // Whether the body as fed so far is whole as far as its encoding tells: a compressed body once
    // its last stream ended (or when nothing of it came), any other at every point.
    bool isComplete() const;

private:
    struct Inflater;
    void inflate(const char *data, qsizetype size);
    void inflateFrom(const unsigned char *next, qsizetype size);

    Output _output;
    std::unique_ptr<Inflater> _inflater;
    qint64 _rawBytes = 0;
    bool _stopped = false;
};

} // namespace kestro
