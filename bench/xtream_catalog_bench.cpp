// Decoding generated Xtream Codes catalogues into records on one thread, as the background jobs do:
// 20,000 live channels, 100,000 movies (about 60 MB of JSON) and 20,000 series. Besides the time, each
// benchmark reports the peak resident memory of one decode (the JSON text it starts from included) as a
// multiple of the JSON size, and the same for a QJsonDocument read of the movie list for comparison.
#include "catalog_bodies.h"
#include "core/text/text_block.h"
#include "paired_ratio.h"
#include "features/playlists/data/xtream_catalog_parser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>

#include <simdjson.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

using namespace kestro;
using namespace kestro::bench;

namespace {

XtreamCredentials account()
{
    SourceProfile profile;
    profile.playlistUrl = QStringLiteral("http://provider.example:8080/get.php?username=user123&password=secret456");
    return *tryExtractXtreamCredentials(profile);
}

QByteArray categories(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"category_id", QString::number(i)}, {"category_name", QStringLiteral("Category %1").arg(i)},
                                {"parent_id", 0}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

qint64 statusKiB(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    qint64 value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0)
            value = std::atoll(line + length + 1);
    }
    std::fclose(status);
    return value;
}

struct Memory {
    double peak = 0;    // peak resident memory of the decode, the JSON text included, over the text's size
    double records = 0; // what the records hold once decoded, over the text's size
};

// Kept text blocks that hold no text are resident already: texts written into them would not show in
// the resident size. Each is taken (filled with one text) while a decode is measured, so that the
// records' texts come from fresh memory, as in a process's first decode.
std::vector<QString> takeFreeKeptTextBlocks()
{
    std::vector<QString> taken;
    TextArena arena;
    const QString filler(TextArena::blockUnits - 1, u'x');
    while (TextArena::freeKeptCount() > 0)
        taken.push_back(arena.blockFor(TextArena::blockUnits).add(filler));
    return taken;
}

// Resident memory while `decode` runs, counting the JSON text it starts from (already resident), as a
// multiple of the text's size. The high-water mark is reset first (Linux clear_refs 5); `decode` keeps
// its records alive until `release` is called.
Memory memoryOf(qint64 jsonBytes, const std::function<void()> &decode, const std::function<void()> &release)
{
    const std::vector<QString> keptBlocks = takeFreeKeptTextBlocks();
    malloc_trim(0);
    if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    const qint64 before = statusKiB("VmRSS:");
    decode();
    const qint64 peak = statusKiB("VmHWM:");
    malloc_trim(0);
    const qint64 after = statusKiB("VmRSS:");
    release();
    // The text was moved into the decode and is gone by now.
    return {double((peak - before) * 1024 + jsonBytes) / double(jsonBytes),
            double((after - before) * 1024 + jsonBytes) / double(jsonBytes)};
}

void report(benchmark::State &state, qint64 jsonBytes, qsizetype records, Memory memory)
{
    state.counters["records"] = double(records);
    state.counters["json_MB"] = double(jsonBytes) / 1e6;
    state.counters["peak_x_json"] = memory.peak;
    state.counters["records_x_json"] = memory.records;
}

void BM_XtreamLiveChannels(benchmark::State &state)
{
    const XtreamCredentials credentials = account();
    const XtreamCategoryMap categoryMap =
        xtreamCategoryMap(QJsonDocument::fromJson(categories(120)).array());
    QByteArray body = liveStreams(int(state.range(0)));
    const qint64 size = body.size();
    QList<Channel> channels;
    const Memory memory = memoryOf(
        size, [&] { channels = XtreamCatalogParser::liveChannels(credentials, QStringLiteral("ts"), categoryMap, std::move(body)); },
        [&] { channels = {}; });
    const qsizetype records = state.range(0);
    const QByteArray kept = liveStreams(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XtreamCatalogParser::liveChannels(credentials, QStringLiteral("ts"), categoryMap, kept));
    report(state, size, records, memory);
}
BENCHMARK(BM_XtreamLiveChannels)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_XtreamMedia(benchmark::State &state, MediaItemType type, const std::function<QByteArray(int)> &generate,
                    int categoryCount)
{
    const XtreamCredentials credentials = account();
    const QByteArray categoryBody = categories(categoryCount);
    QByteArray body = generate(int(state.range(0)));
    const qint64 size = body.size();
    QList<MediaItem> items;
    const Memory memory = memoryOf(
        size, [&] { items = XtreamCatalogParser::mediaCatalog(credentials, type, categoryBody, std::move(body)); },
        [&] { items = {}; });
    const qsizetype records = state.range(0);
    const QByteArray kept = generate(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XtreamCatalogParser::mediaCatalog(credentials, type, categoryBody, kept));
    report(state, size, records, memory);
}

void BM_XtreamMovies(benchmark::State &state) { BM_XtreamMedia(state, MediaItemType::movie, movieStreams, 300); }
BENCHMARK(BM_XtreamMovies)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_XtreamSeries(benchmark::State &state) { BM_XtreamMedia(state, MediaItemType::series, seriesList, 80); }
BENCHMARK(BM_XtreamSeries)->Arg(20'000)->Unit(benchmark::kMillisecond);

// For comparison: only reading the movie list into a QJsonDocument and touching each name.
void BM_XtreamMoviesQJsonDocumentOnly(benchmark::State &state)
{
    const QByteArray body = movieStreams(int(state.range(0)));
    qint64 names = 0;
    QJsonArray held;
    const Memory memory = memoryOf(
        body.size(),
        [&] {
            held = QJsonDocument::fromJson(body).array();
            for (const QJsonValue &element : held)
                names += element.toObject().value(QLatin1String("name")).toString().size();
        },
        [&] { held = {}; });
    for (auto _ : state) {
        const QJsonArray list = QJsonDocument::fromJson(body).array();
        for (const QJsonValue &element : list)
            names += element.toObject().value(QLatin1String("name")).toString().size();
    }
    benchmark::DoNotOptimize(names);
    report(state, body.size(), state.range(0), memory);
}
BENCHMARK(BM_XtreamMoviesQJsonDocumentOnly)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The limit: simdjson's on-demand parser reading the same movie list into plain records of
// std::string, each movie address built by appending the id to a fixed prefix.
struct PlainMovie {
    std::string id, title, category, playbackUrl, posterUrl, year, rating, plot, tmdbId;
};

// A member's text: a string's characters, or a number's or literal's own text.
std::string_view plainView(simdjson::ondemand::value value)
{
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS)
        return text;
    std::string_view raw = value.raw_json_token();
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n'))
        raw.remove_suffix(1);
    return raw;
}

std::string plainText(simdjson::ondemand::value value) { return std::string(plainView(value)); }

std::vector<PlainMovie> simdjsonMovies(simdjson::ondemand::parser &parser, const simdjson::padded_string &json, size_t count)
{
    std::vector<PlainMovie> movies;
    movies.reserve(count);
    const std::string prefix = "http://provider.example:8080/movie/user123/secret456/";
    simdjson::ondemand::document document = parser.iterate(json);
    for (simdjson::ondemand::object object : document.get_array()) {
        PlainMovie &movie = movies.emplace_back();
        std::string extension;
        for (simdjson::ondemand::field field : object) {
            const std::string_view key = field.unescaped_key();
            if (key == "stream_id")
                movie.id = plainText(field.value());
            else if (key == "name")
                movie.title = plainText(field.value());
            else if (key == "category_id")
                movie.category = plainText(field.value());
            else if (key == "stream_icon")
                movie.posterUrl = plainText(field.value());
            else if (key == "year")
                movie.year = plainText(field.value());
            else if (key == "rating")
                movie.rating = plainText(field.value());
            else if (key == "plot")
                movie.plot = plainText(field.value());
            else if (key == "tmdb")
                movie.tmdbId = plainText(field.value());
            else if (key == "container_extension")
                extension = plainText(field.value());
        }
        movie.playbackUrl = prefix + movie.id + '.' + extension;
    }
    return movies;
}

void BM_XtreamMoviesSimdjsonLimit(benchmark::State &state)
{
    const QByteArray body = movieStreams(int(state.range(0)));
    const simdjson::padded_string json(body.constData(), size_t(body.size()));
    std::vector<PlainMovie> held;
    const Memory memory = memoryOf(
        body.size(),
        [&] {
            simdjson::ondemand::parser parser;
            held = simdjsonMovies(parser, json, size_t(state.range(0)));
        },
        [&] { held = {}; });
    for (auto _ : state) {
        simdjson::ondemand::parser parser;
        const std::vector<PlainMovie> movies = simdjsonMovies(parser, json, size_t(state.range(0)));
        if (movies.size() != size_t(state.range(0)))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(movies.data());
    }
    report(state, body.size(), state.range(0), memory);
}
BENCHMARK(BM_XtreamMoviesSimdjsonLimit)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same limit making the decoder's own records: media items whose texts are QStrings (UTF-16, one
// block each), the repeated ones (category, extension, year, rating) made once and shared. What this
// costs over the plain limit is what the records cost whatever reads the text.
QList<MediaItem> simdjsonMediaItems(simdjson::ondemand::parser &parser, const simdjson::padded_string &json, size_t count)
{
    QList<MediaItem> items;
    items.reserve(qsizetype(count));
    const QString prefix = QStringLiteral("http://provider.example:8080/movie/user123/secret456/");
    std::unordered_map<std::string, QString> shared;
    const auto sharedText = [&](std::string_view text) {
        auto [place, added] = shared.try_emplace(std::string(text));
        if (added)
            place->second = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return place->second;
    };
    const auto text = [](std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
    simdjson::ondemand::document document = parser.iterate(json);
    for (simdjson::ondemand::object object : document.get_array()) {
        MediaItem &item = items.emplace_back();
        QString extension;
        for (simdjson::ondemand::field field : object) {
            const std::string_view key = field.unescaped_key();
            if (key == "stream_id")
                item.sourceId = text(plainView(field.value()));
            else if (key == "name")
                item.title = text(plainView(field.value()));
            else if (key == "category_id")
                item.category = sharedText(plainView(field.value()));
            else if (key == "stream_icon")
                item.posterUrl = text(plainView(field.value()));
            else if (key == "year")
                item.year = sharedText(plainView(field.value()));
            else if (key == "rating")
                item.rating = sharedText(plainView(field.value()));
            else if (key == "plot")
                item.plot = text(plainView(field.value()));
            else if (key == "tmdb")
                item.tmdbId = text(plainView(field.value()));
            else if (key == "container_extension")
                extension = sharedText(plainView(field.value()));
        }
        item.id = u"movie_" % item.sourceId;
        item.playbackUrl = prefix % item.sourceId % u'.' % extension;
    }
    return items;
}

// The movie list decoded into media items (its text handed over as a download's is, the items then
// dropped) against a simdjson limit doing the same work on the same text in the same run, one after
// the other in each iteration. The limit's padded text is made once, as the decoder's text is handed
// over made, and it keeps its parser (and the index it made for the whole text) from run to run, as a
// program reading catalogues again and again would. `limit` gives how many records it made. The time
// shown is the decoder's; the counters are PairedRatio's.
template <typename Limit>
void decoderAgainst(benchmark::State &state, Limit limit)
{
    const XtreamCredentials credentials = account();
    const QByteArray categoryBody = categories(300);
    const QByteArray kept = movieStreams(int(state.range(0)));
    const simdjson::padded_string json(kept.constData(), size_t(kept.size()));
    simdjson::ondemand::parser parser;
    PairedRatio times;
    for (auto _ : state) {
        QByteArray body(kept.constData(), kept.size()); // a text of its own, as a download hands over
        times.run(
            state,
            [&] {
                const QList<MediaItem> items =
                    XtreamCatalogParser::mediaCatalog(credentials, MediaItemType::movie, categoryBody, std::move(body));
                if (items.size() != state.range(0))
                    state.SkipWithError("wrong count");
            },
            [&] {
                if (qsizetype(limit(parser, json, size_t(state.range(0)))) != state.range(0))
                    state.SkipWithError("wrong limit count");
            });
    }
    times.report(state);
}

// Against the plain records.
void BM_XtreamMoviesVsSimdjson(benchmark::State &state)
{
    decoderAgainst(state, [](auto &parser, const auto &json, size_t count) {
        return simdjsonMovies(parser, json, count).size();
    });
}
BENCHMARK(BM_XtreamMoviesVsSimdjson)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Against the decoder's own records: how far the reading is from the library's when both make them.
void BM_XtreamMoviesVsSimdjsonIntoMediaItems(benchmark::State &state)
{
    decoderAgainst(state, [](auto &parser, const auto &json, size_t count) {
        return simdjsonMediaItems(parser, json, count).size();
    });
}
BENCHMARK(BM_XtreamMoviesVsSimdjsonIntoMediaItems)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
