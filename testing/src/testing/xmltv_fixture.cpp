/*
 * Produces XMLTV guide files of a chosen size for tests, as a plain file, a gzip file or bytes in
 * memory. One generator builds the text and passes it on in pieces to a callback, so a large guide
 * need not be in memory at once when it goes to a file. The content follows from the options
 * alone, and the id, title and time helpers let a test work out what to expect. gzipBytes() stands
 * apart and compresses bytes the caller already has.
 */
#include "testing/xmltv_fixture.h"

#include <QDateTime>
#include <QFile>

#include <zlib.h>

#include <functional>
#include <stdexcept>

namespace kestro::testing {

namespace {

// Streams the guide text to write(), in pieces of a few hundred kilobytes.
void generate(const XmltvFixtureOptions &options, const std::function<void(const QByteArray &)> &write,
              XmltvFixtureResult &result)
{
    QByteArray out;
    out.reserve(512 * 1024);
    // Called after each whole channel or programme, so a piece ends between elements and is at
    // most one element longer than it was just under 256 KiB. The forced call at the end passes on
    // the rest.
    auto flush = [&](bool force) {
        if (force || out.size() >= 256 * 1024) {
            write(out);
            out.clear();
        }
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"fixture\">\n";
    for (int c = 0; c < options.channels; ++c) {
        // The programme loop below must build the ids the same way in both modes, or programmes
        // would point to channels that were not declared.
        const QByteArray id = options.compact ? "ch" + QByteArray::number(c) : xmltvFixtureChannelId(c).toUtf8();
        out += "  <channel id=\"" + id + "\">\n";
        // The first name is plain and later ones are numbered: channel 4 with two names gets
        // "Channel 4" and "Channel 4 Alt 1".
        for (int n = 0; n < options.displayNamesPerChannel; ++n)
            out += "    <display-name lang=\"en\">Channel " + QByteArray::number(c) + (n ? " Alt " + QByteArray::number(n) : "")
                   + "</display-name>\n";
        out += "    <icon src=\"http://logos.example/" + id + ".png\"/>\n  </channel>\n";
        ++result.channels;
        flush(false);
    }
    const QByteArray filler(options.descriptionBytes, 'x');
    // Widened before multiplying, so that the start times below are worked out in 64 bits.
    // Programmes follow without gaps: at 30 minutes the step is 1,800,000 ms, and each stop is the
    // next one's start.
    const std::int64_t step = std::int64_t(options.programmeMinutes) * 60'000;
    // Guides usually list programmes channel by channel.
    for (int c = 0; c < options.channels; ++c) {
        const QByteArray id = xmltvFixtureChannelId(c).toUtf8();
        const QByteArray shortId = "ch" + QByteArray::number(c);
        for (int p = 0; p < options.programmesPerChannel; ++p) {
            const std::int64_t start = options.firstStartMillis + p * step;
            // Compact mode writes a title only, so the description size and `withCatchupIds` have
            // no effect in it.
            if (options.compact) {
                out += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + step)
                       + "\" channel=\"" + shortId + "\"><title>Show " + QByteArray::number(p) + "</title></programme>\n";
                ++result.programmes;
                flush(false);
                continue;
            }
            out += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + step)
                   + "\" channel=\"" + id + "\"";
            // Channel 3's first programme gets "3-0", which is unique within the guide.
            if (options.withCatchupIds)
                out += " catchup-id=\"" + QByteArray::number(c) + "-" + QByteArray::number(p) + "\"";
            // A parser reads the escaped title as "Show 2 of channel 1 & more", so a test has to
            // add " & more" to what xmltvFixtureTitle() returns.
            out += ">\n    <title lang=\"en\">" + xmltvFixtureTitle(c, p).toUtf8()
                   + " &amp; more</title>\n    <desc lang=\"en\">" + filler
                   + "</desc>\n    <category lang=\"en\">News</category>\n  </programme>\n";
            ++result.programmes;
            flush(false);
        }
    }
    out += "</tv>\n";
    flush(true);
}

} // namespace

QString xmltvFixtureChannelId(int channel)
{
    return QStringLiteral("Channel%1.example").arg(channel);
}

QString xmltvFixtureTitle(int channel, int programme)
{
    // The programme fills the first place although it is the second parameter: channel 1,
    // programme 2 gives "Show 2 of channel 1".
    return QStringLiteral("Show %1 of channel %2").arg(programme).arg(channel);
}

QByteArray xmltvTime(std::int64_t utcMillis)
{
    // Formatted in UTC to agree with the fixed "+0000", whatever the machine's time zone.
    // Milliseconds are dropped; 0 gives "19700101000000 +0000".
    return QDateTime::fromMSecsSinceEpoch(utcMillis, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
           + " +0000";
}

XmltvFixtureResult writeXmltvFixture(const QString &path, const XmltvFixtureOptions &options, bool gzip)
{
    XmltvFixtureResult result;
    result.path = path;
    if (gzip) {
        // Mode "wb6" is binary writing at compression level 6, the level gzipBytes() uses too.
        gzFile file = gzopen(QFile::encodeName(path).constData(), "wb6");
        if (!file)
            throw std::runtime_error("cannot write the guide fixture");
        generate(options, [&](const QByteArray &piece) {
            if (gzwrite(file, piece.constData(), static_cast<unsigned>(piece.size())) != piece.size())
                throw std::runtime_error("cannot write the guide fixture");
        }, result);
        gzclose(file);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the guide fixture");
        generate(options, [&](const QByteArray &piece) {
            if (file.write(piece) != piece.size())
                throw std::runtime_error("cannot write the guide fixture");
        }, result);
    }
    // Read after either branch has closed its file, so buffered data is counted. With gzip this is
    // the compressed size.
    result.bytes = QFile(path).size();
    return result;
}

QByteArray xmltvFixture(const XmltvFixtureOptions &options)
{
    XmltvFixtureResult result;
    QByteArray all;
    generate(options, [&](const QByteArray &piece) { all += piece; }, result);
    return all;
}

QByteArray gzipBytes(const QByteArray &bytes)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out;
    // Room for the worst case, so that a single deflate() call can finish the stream without a
    // loop.
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // Comes before the result is tested, so zlib's memory is released on failure as well.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    // Cuts the buffer from the worst-case size down to the bytes really written.
    out.resize(static_cast<qsizetype>(stream.total_out));
    return out;
}

} // namespace kestro::testing
