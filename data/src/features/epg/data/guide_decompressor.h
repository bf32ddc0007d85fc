#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kestro {

// Passes a guide body on unchanged, or inflates it when it is a gzip file (".xml.gz" served as is):
// the first two bytes decide, so pieces are held back until two bytes have arrived. Concatenated
// gzip members are read one after the other; zero bytes after a member are padding, and other bytes
// that do not start a member end the stream (logged; what was decoded stays). Corrupt or cut gzip
// data throws FormatError.
class GuideDecompressor {
public:
    using Output = std::function<void(const char *data, std::size_t size)>;

    explicit GuideDecompressor(Output output);
    ~GuideDecompressor();
    GuideDecompressor(const GuideDecompressor &) = delete;
    GuideDecompressor &operator=(const GuideDecompressor &) = delete;

    void feed(const char *data, std::size_t size);
    // The body ended: flushes what was held back; throws when a gzip stream is incomplete.
    void finish();

    bool isGzip() const { return _mode == Mode::Gzip; }

private:
    enum class Mode { Undecided, Plain, Gzip };
    struct Inflater;

    void inflate(const char *data, std::size_t size);
    void ignoreTrailer();

    Output _output;
    Mode _mode = Mode::Undecided;
    std::vector<char> _held;
    std::unique_ptr<Inflater> _inflater;
    bool _trailerIgnored = false;
};

} // namespace kestro
