// Parsing generated M3U playlists of 10,000 and 100,000 entries with realistic attributes,
// mixed live channels, movies and series.
#include "features/playlists/data/m3u_parser.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace kestro;

namespace {

QString generatePlaylist(int entries)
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
            text += QStringLiteral("#EXTINF:-1 tvg-name=\"Show %1 S01 E%2\" tvg-logo=\"http://img.example/s/%1.jpg\" "
                                   "group-title=\"Series | Drama\",Show %1 S01 E%2\n"
                                   "http://provider.example:8080/series/user/pass/%1.mp4\n")
                        .arg(i)
                        .arg(i % 20 + 1);
            break;
        default: // a live channel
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

void BM_M3uParseChannels(benchmark::State &state)
{
    const QString text = generatePlaylist(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(M3uParser().parse(text));
    state.counters["entries"] = double(state.range(0));
    state.counters["MiB"] = double(text.size()) * 2 / (1 << 20);
}
BENCHMARK(BM_M3uParseChannels)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_M3uParseMovies(benchmark::State &state)
{
    const QString text = generatePlaylist(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(M3uParser().parseMedia(text, MediaItemType::movie));
}
BENCHMARK(BM_M3uParseMovies)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
