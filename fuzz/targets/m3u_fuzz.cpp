// M3U playlists: the lenient decoding of a downloaded body, the entry scan, the channels and the
// movie/series classification.
//
// Invariants beyond "no crash" and no leak:
// - decoding never fails and an empty body reads as "#EXTM3U";
// - channels carry positions 1, 2, 3 ... in playlist order, ids "m3u_" + eight hexadecimal digits,
//   a name and an address that are never empty, catch-up days within 0..365 and a finite correction;
// - movies and series are disjoint subsequences of the channels (same names and addresses in order);
// - line ends do not matter: the text with CR LF gives the same channels as with LF.

#include "fuzz_support.h"

#include "features/playlists/data/m3u_parser.h"
#include "features/playlists/data/m3u_playlist_reader.h"

#include <QSet>

#include <cmath>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

QString key(const Channel &c)
{
    QString out = c.id + u'|' + c.logoUrl.value_or(QStringLiteral("-")) + u'|'
        + QString::number(c.sortOrder.value_or(-1));
    if (c.catchup)
        out += u'|' + c.catchup->mode + u'|' + QString::number(c.catchup->days) + u'|'
            + c.catchup->source.value_or(QStringLiteral("-")) + u'|' + QString::number(c.catchup->correction);
    return out;
}

// Eight lower-case hex digits after the prefix, and for a later entry of the same hash "_2", "_3", ...
bool isStableId(const QString &id, qsizetype prefix)
{
    if (id.size() < prefix + 8)
        return false;
    for (qsizetype i = prefix; i < prefix + 8; ++i) {
        const char16_t c = id.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    if (id.size() == prefix + 8)
        return true;
    bool numbered = false;
    const int repeat = QStringView(id).mid(prefix + 9).toInt(&numbered);
    return id.at(prefix + 8) == u'_' && numbered && repeat >= 2 && QString::number(repeat) == QStringView(id).mid(prefix + 9);
}

// Media items are the channels classified as that type, in order.
void checkSubsequence(const QList<Channel> &channels, const QList<MediaItem> &items, const std::string &text)
{
    qsizetype at = 0;
    for (const MediaItem &item : items) {
        while (at < channels.size()
               && !(channels.at(at).name == item.title && channels.at(at).streamUrl == item.playbackUrl))
            ++at;
        check(at < channels.size(), "a media item is not one of the channels", text);
        ++at;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodePlaylistBytes(bytes);
    const std::string shown = show(text); // made once: the checks run for every entry
    if (bytes.isEmpty())
        check(text == u"#EXTM3U", "an empty body is not an empty playlist");

    const M3uParser parser;
    const QList<Channel> channels = parser.parse(text);
    QSet<QString> ids;
    for (const Channel &c : channels)
        ids.insert(c.id);
    check(ids.size() == channels.size(), "two entries share an id (the store keys on it)", shown);
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const Channel &c = channels.at(i);
        check(c.sortOrder == int(i + 1), "positions are not 1, 2, 3 ...", shown);
        check(c.id.startsWith(u"m3u_") && isStableId(c.id, 4), "a channel id is not m3u_ + 8 hex digits (and _N for a repeat)", show(c.id));
        check(!c.name.isEmpty() && !c.streamUrl.isEmpty(), "an empty name or address", shown);
        if (c.catchup) {
            check(c.catchup->days >= 0 && c.catchup->days <= 365, "catch-up days outside 0..365", shown);
            check(std::isfinite(c.catchup->correction), "a correction that is not finite", shown);
        }
    }

    const QList<MediaItem> movies = parser.parseMedia(text, MediaItemType::movie);
    const QList<MediaItem> series = parser.parseMedia(text, MediaItemType::series);
    check(movies.size() + series.size() <= channels.size(), "more media items than entries", shown);
    checkSubsequence(channels, movies, shown);
    checkSubsequence(channels, series, shown);
    for (const MediaItem &m : movies)
        check(m.id.startsWith(u"m3u_movie_") && isStableId(m.id, 10), "a movie id is malformed", show(m.id));
    for (const MediaItem &s : series)
        check(s.id.startsWith(u"m3u_series_") && isStableId(s.id, 11), "a series id is malformed", show(s.id));

    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    const QList<Channel> again = parser.parse(crlf);
    check(again.size() == channels.size(), "CR LF line ends changed the entries", shown);
    for (qsizetype i = 0; i < again.size(); ++i)
        check(key(again.at(i)) == key(channels.at(i)), "CR LF line ends changed a channel", shown);
    return 0;
}
