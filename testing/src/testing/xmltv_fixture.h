#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kestro::testing {

// Generated XMLTV guides for tests and benchmarks, written piece by piece so that a guide of
// hundreds of megabytes never sits in memory. Programmes run back to back per channel.
struct XmltvFixtureOptions {
    int channels = 10;
    int programmesPerChannel = 10;
    std::int64_t firstStartMillis = 1'700'000'000'000; // UTC
    int programmeMinutes = 30;
    int displayNamesPerChannel = 2;
    int descriptionBytes = 40; // filler text in <desc>, so that sizes resemble real guides
    bool withCatchupIds = true;
    // One short line per programme (no description, no indentation): about 115 bytes each, the
    // density of large provider guides.
    bool compact = false;
};

struct XmltvFixtureResult {
    QString path;
    std::int64_t bytes = 0; // size of the file as written (compressed when gzip)
    std::int64_t programmes = 0;
    std::int64_t channels = 0;
};

// The channel id and programme title the generator uses (for checking what was read back).
QString xmltvFixtureChannelId(int channel);
QString xmltvFixtureTitle(int channel, int programme);

// Writes the guide to path; gzip compresses it as a ".xml.gz" file would be.
XmltvFixtureResult writeXmltvFixture(const QString &path, const XmltvFixtureOptions &options, bool gzip);

// A small guide in memory.
QByteArray xmltvFixture(const XmltvFixtureOptions &options);

// Compresses bytes as one gzip member.
QByteArray gzipBytes(const QByteArray &bytes);

// XMLTV time text of a UTC instant with a "+0000" offset, e.g. "20240101120000 +0000".
QByteArray xmltvTime(std::int64_t utcMillis);

} // namespace kestro::testing
