/*
 * Builds large response bodies as text, so that code reading catalogues can be measured without a
 * provider. Three functions write JSON arrays as UTF-8 bytes, and the fourth writes a playlist as
 * a QString. Each one reserves space from an estimated entry size, then fills a fixed template
 * with values worked out from the entry's index. The output is therefore the same for the same
 * count.
 */
#pragma once

// Catalogue bodies as providers serve them, generated at the size a benchmark asks for: Xtream Codes
// stream lists (JSON) and an M3U playlist of live channels, movies and episodes.
#include <QByteArray>
#include <QLatin1Char>
#include <QString>

namespace kestro::bench {

// Entry 4, for example, has num 5, stream_id 100004 and category 4, and as every fourth entry it
// has the archive flag set with a duration of 7. A count of 0 gives an empty array.
inline QByteArray liveStreams(int count)
{
    QByteArray json = "[";
    // The estimate only saves repeated growth, and a wrong one doesn't change the result. Widening
    // count before the multiplication avoids int overflow, which would otherwise begin at about
    // 5.1 million entries.
    json.reserve(qsizetype(count) * 420);
    for (int i = 0; i < count; ++i) {
        // The comma goes before every entry but the first, so the array has no trailing comma,
        // which JSON forbids.
        if (i)
            json += ',';
        // In these raw strings the backslash before each slash reaches the output, where it is a
        // valid JSON escape that a parser has to undo. A marker used several times, such as %1, is
        // replaced everywhere by one arg call.
        json += QStringLiteral(
                    R"j({"num":%1,"name":"UK: Channel %1 FHD","stream_type":"live","stream_id":%2,)j"
                    R"j("stream_icon":"http:\/\/logos.provider.example\/images\/channels\/%2_logo.png",)j"
                    R"j("epg_channel_id":"channel%1.uk","added":"1700000000","is_adult":0,"category_id":"%3",)j"
                    R"j("category_ids":[%3],"custom_sid":"","tv_archive":%4,"direct_source":"","tv_archive_duration":%5,)j"
                    R"j("thumbnail":""})j")
                    .arg(i + 1)
                    .arg(100000 + i)
                    .arg(i % 120)
                    .arg(i % 4 == 0 ? 1 : 0)
                    .arg(i % 4 == 0 ? 7 : 0)
                    .toUtf8();
    }
    json += ']';
    return json;
}

// Entry 30 has num 31, stream_id 200030, category 30 and tmdb 500030. Its year is 2005, because 30
// % 25 is 5 and is padded to "05"; years thus run from 2000 to 2024.
inline QByteArray movieStreams(int count)
{
    QByteArray json = "[";
    json.reserve(qsizetype(count) * 640);
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        // Each arg call fills the lowest-numbered marker still left, so the order of the calls
        // below must follow the marker numbers.
        json += QStringLiteral(
                    R"j({"num":%1,"name":"Movie title number %1 (20%2)","title":"Movie title number %1","year":"20%2",)j"
                    R"j("stream_type":"movie","stream_id":%3,)j"
                    R"j("stream_icon":"https:\/\/image.tmdb.example\/t\/p\/w600_and_h900_bestv2\/poster%3abcdefghij.jpg",)j"
                    R"j("rating":"7.3","rating_5based":3.65,"added":"1700000000","is_adult":0,"category_id":"%4",)j"
                    R"j("category_ids":[%4],"container_extension":"mkv","custom_sid":"","direct_source":"",)j"
                    R"j("tmdb":"%5","trailer":"dQw4w9WgXcQ","plot":"A retired thief is drawn back for one last job )j"
                    R"j(across the city, where old friends and older debts are waiting for him."})j")
                    .arg(i + 1)
                    .arg(i % 25, 2, 10, QLatin1Char('0'))
                    .arg(200000 + i)
                    .arg(i % 300)
                    .arg(500000 + i)
                    .toUtf8();
    }
    json += ']';
    return json;
}

// Entry 100 has num 101, series_id 300100, category 20 (100 % 80) and tmdb 700100. The starting
// numbers of the three lists keep their ids apart for up to 100,000 entries each.
inline QByteArray seriesList(int count)
{
    QByteArray json = "[";
    json.reserve(qsizetype(count) * 900);
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        json += QStringLiteral(
                    R"j({"num":%1,"name":"Series %1 (2019)","title":"Series %1","year":"2019","stream_type":"series",)j"
                    R"j("series_id":%2,"cover":"https:\/\/image.tmdb.example\/t\/p\/w600\/cover%2.jpg",)j"
                    R"j("plot":"Four families search for a missing child in a small town with a dark past.",)j"
                    R"j("cast":"Actor One, Actor Two, Actor Three","director":"Director Name","genre":"Drama \/ Mystery",)j"
                    R"j("release_date":"2019-12-01","releaseDate":"2019-12-01","last_modified":"1700000000",)j"
                    R"j("rating":"8","rating_5based":4,"backdrop_path":["https:\/\/image.tmdb.example\/t\/p\/w1280\/back%2.jpg"],)j"
                    R"j("youtube_trailer":"","episode_run_time":"55","category_id":"%3","category_ids":[%3],"tmdb":"%4"})j")
                    .arg(i + 1)
                    .arg(300000 + i)
                    .arg(i % 80)
                    .arg(700000 + i)
                    .toUtf8();
    }
    json += ']';
    return json;
}

// Of every ten entries, eight are live channels, one is a movie and one is an episode, so 1,000
// entries hold 800, 100 and 100. The kinds are interleaved, not grouped.
inline QString generatePlaylist(int entries)
{
    QString text = QStringLiteral("#EXTM3U url-tvg=\"http://guide.example/epg.xml.gz\" catchup=\"shift\" catchup-days=\"3\"\n");
    text.reserve(qsizetype(entries) * 220);
    for (int i = 0; i < entries; ++i) {
        switch (i % 10) {
        case 7: // a movie
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"\" tvg-name=\"Film %1 (2019)\" tvg-logo=\"http://img.example/m/%1.jpg\" "
                                   "group-title=\"VOD | Action\",Film %1 (2019)\n"
                                   "http://provider.example:8080/movie/user/pass/%1.mkv\n")
                        .arg(i);
            break;
        case 8: // an episode
            // Entry 28 becomes "Show 28 S01 E9", since 28 % 20 + 1 is 9. The index is part of the
            // show's name, so no two episodes belong to the same show.
            text += QStringLiteral("#EXTINF:-1 tvg-name=\"Show %1 S01 E%2\" tvg-logo=\"http://img.example/s/%1.jpg\" "
                                   "group-title=\"Series | Drama\",Show %1 S01 E%2\n"
                                   "http://provider.example:8080/series/user/pass/%1.mp4\n")
                        .arg(i)
                        .arg(i % 20 + 1);
            break;
        default: // a live channel
            // Live entries carry an extra option line between the description and the address, so
            // a reader must not assume that the address comes directly after #EXTINF.
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"channel%1.example\" tvg-name=\"Channel %1 HD\" "
                                   "tvg-logo=\"http://img.example/logos/%1.png\" group-title=\"Group %2\" "
                                   "tvg-rec=\"7\",Channel %1 HD\n"
                                   "#EXTVLCOPT:http-user-agent=Player/1.0\n"
                                   "http://provider.example:8080/live/user/pass/%1.ts\n")
                        .arg(i)
                        .arg(i % 40);
        }
    }
    return text;
}

} // namespace kestro::bench
