#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace kestro::testing {

// A media file made by ffmpeg from its built-in test sources, for tests that play real media.
struct TestMediaOptions {
    double seconds = 3;
    QSize size{320, 240};
    int frameRate = 25;
    // An ffmpeg lavfi video source; "halves" gives a picture whose left half is pure red and right half
    // pure blue, for tests that look at rendered pixels.
    QString pattern = QStringLiteral("testsrc2");
    // One sine audio track per entry, tagged with that language ("" leaves the track untagged).
    QStringList audioLanguages{QString()};
    // "mp4", "mpegts" (live-like streams) or "matroska".
    QString container = QStringLiteral("mp4");
};

// Writes the media to path and returns the path; throws std::runtime_error when ffmpeg fails.
QString generateTestMedia(const QString &path, const TestMediaOptions &options = {});

// A SubRip file with one cue per entry of lines, each shown for one second from second i.
QString writeTestSubtitles(const QString &path, const QStringList &lines);

} // namespace kestro::testing
