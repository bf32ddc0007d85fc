/*
 * Makes video files by running ffmpeg on its generated lavfi sources, and subtitle files in SubRip
 * form by hand. The ffmpeg arguments follow a fixed order: the video input, one input for each
 * audio language, the stream choice and tags, then the encoding and the output path.
 */
#include "testing/test_media.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace kestro::testing {

namespace {

// For "halves", a size of 640x360 gives a red and a blue source of 320x360 each, put side by side
// with red on the left. Any other pattern must name a lavfi source that takes size and rate.
QString videoSource(const TestMediaOptions &options)
{
    const QString size = QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height());
    if (options.pattern == QStringLiteral("halves")) {
        const QString half = QStringLiteral("%1x%2").arg(options.size.width() / 2).arg(options.size.height());
        return QStringLiteral("color=c=0xFF0000:s=%1:r=%2[l];color=c=0x0000FF:s=%1:r=%2[r];[l][r]hstack")
            .arg(half)
            .arg(options.frameRate);
    }
    return QStringLiteral("%1=size=%2:rate=%3").arg(options.pattern, size).arg(options.frameRate);
}

// The hour is always 00, so this holds for times below 3600 seconds; 75 gives "00:01:15,000".
QString timestamp(int seconds)
{
    return QStringLiteral("00:%1:%2,000").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString generateTestMedia(const QString &path, const TestMediaOptions &options)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin")};
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << videoSource(options);
    // Each track gets its own tone, 440 Hz, then 550, then 660, so tracks can be told apart by
    // sound.
    for (int i = 0; i < options.audioLanguages.size(); ++i)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(440 + 110 * i);
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    // Input 0 is the video, so the audio for language i comes from input i + 1. The metadata below
    // counts the output's audio streams instead, from 0. An empty language still makes a track,
    // only without a tag.
    for (int i = 0; i < options.audioLanguages.size(); ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i + 1);
    for (int i = 0; i < options.audioLanguages.size(); ++i) {
        if (!options.audioLanguages[i].isEmpty())
            args << QStringLiteral("-metadata:s:a:%1").arg(i)
                 << QStringLiteral("language=%1").arg(options.audioLanguages[i]);
    }
    // The sources have no end of their own, so -t sets the length. With -g equal to the frame
    // rate, key frames are at most one second apart.
    args << QStringLiteral("-t") << QString::number(options.seconds) << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-g") << QString::number(options.frameRate) << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p");
    if (!options.audioLanguages.isEmpty())
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k");
    // The container is named outright, so the file's extension does not decide it; -y replaces an
    // existing file.
    args << QStringLiteral("-f") << options.container << QStringLiteral("-y") << path;

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // Also false when ffmpeg could not be started, or still runs after 60 seconds.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
    return path;
}

QString writeTestSubtitles(const QString &path, const QStringList &lines)
{
    QByteArray text;
    // Line i shows from second i to i + 1 and is numbered from 1: the third is cue 3, from
    // 00:00:02,000 to 00:00:03,000. A blank line ends a cue, so a text must not contain one.
    for (int i = 0; i < lines.size(); ++i) {
        text += QByteArray::number(i + 1) + "\n";
        text += (timestamp(i) + QStringLiteral(" --> ") + timestamp(i + 1)).toUtf8() + "\n";
        text += lines[i].toUtf8() + "\n\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write subtitle file");
    return path;
}

} // namespace kestro::testing
