/*
 * Builds a small live TV provider on a loopback server and serves it to the program under test.
 * The constructor draws the logos, makes one clip, mounts both as static files and registers two
 * routes. The playlist is rendered once and points at the guide, logos and streams on that server.
 * The guide is rendered on each request from _nowStart, which the first guide request may move, so
 * the programme times follow the moment the program asks.
 */
#include "e2e_provider.h"

#include "testing/test_media.h"
#include "testing/xmltv_fixture.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>

namespace kestro::e2e {

using namespace kestro::testing;

// The guide and the journeys both take their titles from these functions, so what the program
// shows can be compared exactly; the channel's name keeps titles of different channels apart.
QString nowTitle(const E2eChannel &channel)
{
    return channel.name + QStringLiteral(" Live Now");
}

QString earlierTitle(const E2eChannel &channel)
{
    return channel.name + QStringLiteral(" Earlier Today");
}

QString nextTitle(const E2eChannel &channel)
{
    return channel.name + QStringLiteral(" Coming Next");
}

E2eM3uProvider::E2eM3uProvider(QList<E2eChannel> channels, std::optional<std::chrono::milliseconds> nowStartsAfterGuide)
    : _channels(std::move(channels)), _nowStartsAfterGuide(nowStartsAfterGuide)
{
    // The programme on air began ten minutes ago and runs for an hour.
    _nowStart = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000 - 10 * 60000;
    // The directories must exist before the logos and the clip are written, as QImage::save does
    // not create them.
    QDir().mkpath(_files.file(QStringLiteral("logos")));
    QDir().mkpath(_files.file(QStringLiteral("live")));
    const QColor colours[] = {QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47), QColor(0x1E, 0x88, 0xE5),
                              QColor(0xFB, 0x8C, 0x00)};
    int index = 0;
    for (const E2eChannel &channel : std::as_const(_channels)) {
        QImage logo(128, 128, QImage::Format_ARGB32);
        // The colours repeat after four, so a fifth channel gets the first one again; the divisor
        // must match the length of the array.
        logo.fill(colours[index++ % 4]);
        // The file name has to agree with logoPath(), which builds the address from the same id.
        logo.save(_files.file(QStringLiteral("logos/") + channel.id + QStringLiteral(".png")));
    }
    // One stream for every channel: a long, light live-like transport stream.
    TestMediaOptions media;
    media.seconds = 120;
    media.frameRate = 10;
    media.container = QStringLiteral("mpegts");
    generateTestMedia(_files.file(QStringLiteral("live/stream.ts")), media);
    _server.mount("/logos", _files.file(QStringLiteral("logos")));
    _server.mount("/live", _files.file(QStringLiteral("live")));
    // The archive: the same stream, whatever programme is asked for.
    _server.mount("/archive", _files.file(QStringLiteral("live")));
    ScriptedResponse list;
    list.body = playlist();
    list.contentType = "audio/x-mpegurl";
    _server.route("GET", "/playlist.m3u", list);
    // Rendered per request because the times may not be settled before the first one. Requests
    // arriving together wait in call_once until the new start is stored, and later ones see the
    // same times.
    _server.route("GET", "/guide.xml", [this](const RecordedRequest &) {
        // The first request fixes the times (whole seconds, as the guide writes them).
        if (_nowStartsAfterGuide)
            std::call_once(_guideAsked, [this] {
                // Adding 999 before dividing rounds up to a whole second, so the start never comes
                // sooner than asked: a sum of 1008250 ms becomes 1009000.
                _nowStart = (QDateTime::currentMSecsSinceEpoch() + _nowStartsAfterGuide->count() + 999) / 1000 * 1000;
            });
        ScriptedResponse xmltv;
        xmltv.body = guide();
        xmltv.contentType = "application/xml";
        return xmltv;
    });
}

QString E2eM3uProvider::playlistUrl() const
{
    return _server.url(QStringLiteral("/playlist.m3u"));
}

QString E2eM3uProvider::guideUrl() const
{
    return _server.url(QStringLiteral("/guide.xml"));
}

QString E2eM3uProvider::logoPath(const E2eChannel &channel) const
{
    return QStringLiteral("/logos/") + channel.id + QStringLiteral(".png");
}

QString E2eM3uProvider::streamPath(const E2eChannel &channel) const
{
    return channel.stream.isEmpty() ? QStringLiteral("/live/stream.ts") : channel.stream;
}

QByteArray E2eM3uProvider::playlist() const
{
    QByteArray text = "#EXTM3U url-tvg=\"" + guideUrl().toUtf8() + "\"\n";
    for (const E2eChannel &channel : _channels) {
        text += "#EXTINF:-1 tvg-id=\"" + channel.id.toUtf8() + "\" tvg-name=\"" + channel.name.toUtf8() +
                "\" tvg-logo=\"" + _server.url(logoPath(channel)).toUtf8() + "\" group-title=\"" +
                channel.group.toUtf8() + "\"";
        // Only {server} is filled in here, on a copy; placeholders such as {utc} stay in the line
        // for the program to replace.
        if (!channel.catchupAttributes.isEmpty())
            text += ' ' + QString(channel.catchupAttributes).replace(QStringLiteral("{server}"), _server.baseUrl()).toUtf8();
        text += ',' + channel.name.toUtf8() + '\n';
        text += _server.url(streamPath(channel)).toUtf8() + '\n';
    }
    return text;
}

QByteArray E2eM3uProvider::guide() const
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const E2eChannel &channel : _channels)
        xml += "  <channel id=\"" + channel.id.toUtf8() + "\"><display-name>" + channel.name.toUtf8() +
               "</display-name></channel>\n";
    // A second pass, since XMLTV puts all channels before the programmes.
    for (const E2eChannel &channel : _channels) {
        // Three adjoining hours: with nowStart at 12:00 they run 11:00 to 12:00, 12:00 to 13:00
        // and 13:00 to 14:00, each stop being the next start.
        const struct {
            std::int64_t start, stop;
            QString title;
        } programmes[] = {{earlierStart(), nowStart(), earlierTitle(channel)},
                          {nowStart(), nextStart(), nowTitle(channel)},
                          {nextStart(), nextStart() + 3'600'000, nextTitle(channel)}};
        for (const auto &p : programmes)
            xml += "  <programme start=\"" + xmltvTime(p.start) + "\" stop=\"" + xmltvTime(p.stop) + "\" channel=\"" +
                   channel.id.toUtf8() + "\"><title>" + p.title.toUtf8() + "</title></programme>\n";
    }
    xml += "</tv>\n";
    return xml;
}

} // namespace kestro::e2e
