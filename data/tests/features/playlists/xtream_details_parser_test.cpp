/*
 * Pins down how a panel's details answer for one film or series is turned into MediaDetails: which
 * field wins, which values count as absent, how a playable address is chosen and how episodes are
 * grouped. Each parse combines an account that supplies server and secrets, the catalogue's item
 * with what is already known, and the JSON body. The merged item, the extra details and the
 * seasons come back together, while an unusable body throws a FormatError whose message is
 * compared through failureOf.
 */
#include "features/playlists/data/xtream_details_parser.h"

#include "ports/errors.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The link carries both secrets, so extraction yields a value to dereference. Its host, port, u
// and p reappear in the expected addresses and must be changed together with them.
XtreamCredentials detailsAccount()
{
    SourceProfile profile;
    profile.playlistUrl = QStringLiteral("http://srv:8080/get.php?username=u&password=p");
    return *tryExtractXtreamCredentials(profile);
}

// The type keeps its default, which the parser treats as a film. Built addresses use sourceId,
// here 5, and not the prefixed id movie_5.
MediaItem movieItem(std::optional<QString> playbackUrl = std::nullopt)
{
    MediaItem item;
    item.id = QStringLiteral("movie_5");
    item.sourceId = QStringLiteral("5");
    item.title = QStringLiteral("Heat");
    item.category = QStringLiteral("Action");
    item.playbackUrl = std::move(playbackUrl);
    return item;
}

// The type has to be set for the answer to be read as a series. Plot, year and rating stay unset
// so that tests can see the answer fill them.
MediaItem seriesItem()
{
    MediaItem item;
    item.id = QStringLiteral("series_7");
    item.sourceId = QStringLiteral("7");
    item.type = MediaItemType::series;
    item.title = QStringLiteral("Dark");
    return item;
}

// Only FormatError is caught, so any other exception still fails the calling test. A parse that
// succeeds returns a marker equal to no expected message, which makes a missing failure visible.
QString failureOf(const MediaItem &item, const QString &body)
{
    try {
        parseXtreamDetails(detailsAccount(), item, body);
    } catch (const FormatError &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST(XtreamDetailsParser, MovieDetailsMergeIntoTheItem)
{
    // Several fields compete on purpose: the extension is mkv in info and avi in movie_data, and
    // the stream id is 7 against the item's own 5. The expected 7.mkv shows that info wins for the
    // extension and the answer's id replaces the item's.
    const MediaDetails details = parseXtreamDetails(detailsAccount(), movieItem(), QStringLiteral(R"({
        "info": {"movie_image": "http://img/poster.jpg", "backdrop_path": ["https://img/back.jpg"],
                 "releasedate": "2019-05-03", "rating": "7.4", "plot": " A heist. ", "tmdb": 949,
                 "genre": "Crime", "director": "[]", "duration": "", "episode_run_time": "170",
                 "container_extension": "mkv"},
        "movie_data": {"stream_id": 7, "container_extension": "avi"}})"));
    const MediaItem &item = details.item;
    EXPECT_EQ(item.id, "movie_5");
    EXPECT_EQ(item.title, "Heat");
    EXPECT_EQ(item.category, "Action");
    EXPECT_EQ(item.playbackUrl, "http://srv:8080/movie/u/p/7.mkv");
    EXPECT_EQ(item.posterUrl, "http://img/poster.jpg");
    EXPECT_EQ(item.backdropUrl, "https://img/back.jpg");
    EXPECT_EQ(item.year, "2019");
    // Ratings are brought to two decimals, so "7.4" becomes "7.40".
    EXPECT_EQ(item.rating, "7.40");
    EXPECT_EQ(item.plot, "A heist.");
    EXPECT_EQ(item.tmdbId, "949");
    EXPECT_EQ(details.genre, "Crime");
    EXPECT_FALSE(details.director); // "[]" is no value
    // The empty duration counts as absent, so episode_run_time steps in and is passed on as plain
    // text, without conversion.
    EXPECT_EQ(details.duration, "170");
    EXPECT_EQ(details.releaseDate, "2019-05-03");
    EXPECT_TRUE(details.seasons.isEmpty());
}

TEST(XtreamDetailsParser, MovieAddressChoice)
{
    struct Case {
        const char *what;
        std::optional<QString> itemUrl;
        const char *body;
        std::optional<QString> url;
    };
    // The order of preference is the item's own address, then a direct address from info or
    // movie_data, then one built from stream id and extension. A missing stream_id falls back to
    // the item's 5, whereas one that is present but empty yields no address at all.
    const QList<Case> cases{
        {"the catalogue's address stays", QStringLiteral("http://srv:8080/movie/u/p/5.mp4"),
         R"({"info":{"container_extension":"mkv"},"movie_data":{"stream_id":9}})", QStringLiteral("http://srv:8080/movie/u/p/5.mp4")},
        {"a direct address of the details", std::nullopt,
         R"({"info":{"direct_source":"","stream_url":"https://cdn/heat.mp4"}})", QStringLiteral("https://cdn/heat.mp4")},
        {"stream_source of the movie data", std::nullopt,
         R"({"movie_data":{"stream_source":"rtsp://cam.example/heat"}})", QStringLiteral("rtsp://cam.example/heat")},
        {"a local file is never offered", std::nullopt,
         R"({"info":{"url":"file:///etc/passwd"},"movie_data":{"stream_id":"7","container_extension":"mkv"}})",
         QStringLiteral("http://srv:8080/movie/u/p/7.mkv")},
        {"the item's id and mp4 by default", std::nullopt, R"({"info":{}})", QStringLiteral("http://srv:8080/movie/u/p/5.mp4")},
        {"an empty stream id gives none", std::nullopt, R"({"movie_data":{"stream_id":""}})", std::nullopt},
    };
    for (const Case &c : cases) {
        const MediaDetails details = parseXtreamDetails(detailsAccount(), movieItem(c.itemUrl), QString::fromUtf8(c.body));
        EXPECT_EQ(details.item.playbackUrl, c.url) << c.what;
    }
}

TEST(XtreamDetailsParser, TheShapesProvidersSend)
{
    // The whole object sent as an encoded JSON string.
    const MediaDetails wrapped = parseXtreamDetails(detailsAccount(), movieItem(),
                                                    QStringLiteral(R"(  " {\"info\":{\"genre\":\"Drama\"}} "  )"));
    // The body is decoded twice, first to the string and then to the object inside it, and spaces
    // around either are accepted.
    EXPECT_EQ(wrapped.genre, "Drama");

    // "info" as a list: the answer itself is read as info; the item keeps its own fields.
    MediaItem own = seriesItem();
    // Both fields are filled beforehand so that the answer's plot "Other" has something it must
    // not overwrite.
    own.plot = QStringLiteral("Own plot");
    own.year = QStringLiteral("2017");
    const MediaDetails listed = parseXtreamDetails(detailsAccount(), own, QStringLiteral(R"({"info":[],"plot":"Other","genre":"Sci-Fi","rating_5based":"4"})"));
    EXPECT_EQ(listed.item.plot, "Own plot");
    EXPECT_EQ(listed.item.year, "2017");
    EXPECT_EQ(listed.genre, "Sci-Fi");
    // A rating out of five is doubled to the scale of ten: 4 becomes 8.00.
    EXPECT_EQ(listed.item.rating, "8.00");
    EXPECT_TRUE(listed.seasons.isEmpty());

    // Two failures are told apart: text that does not parse, including an empty body, and valid
    // JSON without a details object. An "info" of null counts as missing although the empty list
    // above is accepted, and an object wrapped in a list is not unwrapped.
    EXPECT_EQ(failureOf(movieItem(), QStringLiteral("<html>")), "Invalid details JSON");
    EXPECT_EQ(failureOf(movieItem(), QString()), "Invalid details JSON");
    EXPECT_EQ(failureOf(movieItem(), QStringLiteral(R"("not json inside")")), "Invalid details JSON");
    EXPECT_EQ(failureOf(movieItem(), QStringLiteral(R"({"user_info":{}})")), "Missing details object");
    EXPECT_EQ(failureOf(movieItem(), QStringLiteral(R"([{"info":{}}])")), "Missing details object");
    EXPECT_EQ(failureOf(movieItem(), QStringLiteral(R"({"info":null})")), "Missing details object");
}

TEST(XtreamDetailsParser, SeasonsAndEpisodes)
{
    const MediaDetails details = parseXtreamDetails(detailsAccount(), seriesItem(), QStringLiteral(R"J({
        "info": {"name": "Dark", "episode_run_time": "50"},
        "episodes": {
            "2": [{"id": "201", "episode_num": "1", "title": "Second season", "container_extension": "mkv",
                   "info": {"duration": "", "duration_secs": 2710, "rating": "8", "plot": "Plot",
                            "movie_image": "http://img/e.jpg"}}],
            "10": [{"episode_id": 1001, "season": 10, "episode_num": 3, "direct_source": "https://cdn/e1001.mp4",
                    "info": {"duration": "00:47:00"}}],
            "1": [{"title": "No id", "duration_secs": "59", "cover": "http://img/c.jpg"},
                  {}, "skipped", {"stream_id": " 12 ", "episode_num": "x", "info": {"title": "From info",
                  "duration_secs": "0", "rating_5based": 3, "url": "javascript:alert(1)"}}],
            "3": "not a list"
        }})J"));
    // Four keys are sent, but "3" holds a text instead of a list and yields no season.
    ASSERT_EQ(details.seasons.size(), 3);
    // The provider's order, which a sorted object would lose.
    EXPECT_EQ(details.seasons[0].name, "Season 2");
    EXPECT_EQ(details.seasons[1].name, "Season 10");
    EXPECT_EQ(details.seasons[2].name, "Season 1");
    EXPECT_EQ(details.item.playbackUrl, std::nullopt);
    // The run time in info belongs to the series as a whole and is separate from the episodes' own
    // durations.
    EXPECT_EQ(details.duration, "50");

    const MediaEpisode &second = details.seasons[0].episodes.at(0);
    EXPECT_EQ(second.id, "201");
    EXPECT_EQ(second.title, "Second season");
    // The empty duration gives way to duration_secs: 2710 is 45 times 60 plus 10.
    EXPECT_EQ(second.duration, "45:10");
    EXPECT_EQ(second.rating, "8.00");
    EXPECT_EQ(second.plot, "Plot");
    EXPECT_EQ(second.artwork, "http://img/e.jpg");
    // The episode sends no season, so the key it is listed under supplies the number.
    EXPECT_EQ(second.season, 2);
    EXPECT_EQ(second.episode, 1);
    EXPECT_EQ(second.url, "http://srv:8080/series/u/p/201.mkv");

    const MediaEpisode &tenth = details.seasons[1].episodes.at(0);
    // The id comes from episode_id here, and a JSON number is read as text.
    EXPECT_EQ(tenth.id, "1001");
    EXPECT_EQ(tenth.season, 10);
    EXPECT_EQ(tenth.episode, 3);
    EXPECT_EQ(tenth.duration, "00:47:00");
    // A direct address is preferred to one built from the id.
    EXPECT_EQ(tenth.url, "https://cdn/e1001.mp4");

    const QList<MediaEpisode> &first = details.seasons[2].episodes;
    // Of the four entries only the plain text is dropped; the empty object still becomes an
    // episode with placeholder values.
    ASSERT_EQ(first.size(), 3);
    // Without an id, one is made from the season number and the title, or "unknown" if there is no
    // title either.
    EXPECT_EQ(first[0].id, "episode_1_No id");
    EXPECT_EQ(first[0].duration, "00:59");
    EXPECT_EQ(first[0].artwork, "http://img/c.jpg");
    EXPECT_EQ(first[0].season, 1);
    EXPECT_FALSE(first[0].url); // no id to build an address from
    EXPECT_EQ(first[1].id, "episode_1_unknown");
    EXPECT_EQ(first[1].title, "Episode");
    // The id is trimmed before use; otherwise its spaces would end up in the address.
    EXPECT_EQ(first[2].id, "12");
    EXPECT_EQ(first[2].title, "From info");
    // Zero seconds means that the length is unknown, so no label is made.
    EXPECT_FALSE(first[2].duration);
    EXPECT_EQ(first[2].rating, "6.00");
    // An episode number that is not numeric is left unset instead of becoming 0.
    EXPECT_FALSE(first[2].episode);
    // The javascript: address is refused, so the address is built from id 12 with mp4 as the
    // default extension.
    EXPECT_EQ(first[2].url, "http://srv:8080/series/u/p/12.mp4");
}

TEST(XtreamDetailsParser, ReleaseDateInEitherSpelling)
{
    // Movie info sends "releasedate", series info "releaseDate"; the first that is not empty counts.
    const struct {
        const char *info;
        std::optional<QString> date;
        std::optional<QString> year;
    } cases[] = {
        {R"({"releaseDate":"2017-12-01"})", QStringLiteral("2017-12-01"), QStringLiteral("2017")},
        {R"({"releasedate":"2019-05-03","releaseDate":"2017-12-01"})", QStringLiteral("2019-05-03"), QStringLiteral("2019")},
        {R"({"releasedate":" ","releaseDate":"2017-12-01"})", QStringLiteral("2017-12-01"), QStringLiteral("2017")},
        {R"({"releasedate":"","releaseDate":"","year":"2015"})", std::nullopt, QStringLiteral("2015")},
    };
    // The year follows whichever date was chosen; with both dates empty, the separate "year" field
    // supplies it.
    for (const auto &c : cases) {
        // The series item has no year of its own, which would otherwise be kept and hide the one
        // from the answer.
        const MediaDetails details = parseXtreamDetails(
            detailsAccount(), seriesItem(), QStringLiteral(R"({"info":%1,"episodes":{}})").arg(QString::fromUtf8(c.info)));
        EXPECT_EQ(details.releaseDate, c.date) << c.info;
        EXPECT_EQ(details.item.year, c.year) << c.info;
    }
}

TEST(XtreamDetailsParser, SecondsLabels)
{
    // Labels are minutes and seconds, padded to two digits and never split into hours: 7384 is 123
    // times 60 plus 4, hence 123:04. Anything but a positive whole number gives no label.
    const QList<QPair<const char *, std::optional<QString>>> cases{
        {"2710", QStringLiteral("45:10")}, {"59", QStringLiteral("00:59")}, {"7384", QStringLiteral("123:04")},
        {"60", QStringLiteral("01:00")},   {"0", std::nullopt},             {"-5", std::nullopt},
        {"12.5", std::nullopt},            {"abc", std::nullopt},
    };
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(xtreamEpisodeSecondsLabel(QString::fromUtf8(seconds)), label) << seconds;
    EXPECT_EQ(xtreamEpisodeSecondsLabel(std::nullopt), std::nullopt);
}

// Panels that number seasons from 0 send "episodes" as a list of lists: each season is keyed by its
// position, and each episode keeps its own season number.
TEST(XtreamDetailsParser, EpisodesAsAListOfSeasons)
{
    const MediaDetails details = parseXtreamDetails(detailsAccount(), seriesItem(), QStringLiteral(R"J({
        "info": {"name": "Dark"},
        "episodes": [
            [{"id": "1", "season": 0, "title": "Pilot"}],
            [{"id": "2", "title": "One"}, {"id": "3", "season": "1", "title": "Two"}],
            "not a season",
            [{"id": "4", "season": 5, "title": "Late"}]
        ]})J"));
    // The text entry yields no season but still occupies position 2, so the list after it is
    // Season 3 and not Season 2.
    ASSERT_EQ(details.seasons.size(), 3);
    EXPECT_EQ(details.seasons[0].name, "Season 0");
    EXPECT_EQ(details.seasons[1].name, "Season 1");
    EXPECT_EQ(details.seasons[2].name, "Season 3");
    // Season 0 is a real number here and must not be mistaken for an absent one.
    EXPECT_EQ(details.seasons[0].episodes.at(0).season, 0);
    ASSERT_EQ(details.seasons[1].episodes.size(), 2);
    // This episode sends no season and takes its list's position, 1.
    EXPECT_EQ(details.seasons[1].episodes[0].season, 1);
    EXPECT_EQ(details.seasons[1].episodes[1].title, "Two");
    // The episode's own 5 is kept even though it is grouped under Season 3.
    EXPECT_EQ(details.seasons[2].episodes.at(0).season, 5);
    EXPECT_EQ(details.seasons[2].episodes.at(0).url, "http://srv:8080/series/u/p/4.mp4");
}

// A boolean where a text is expected is a panel's "none", as null is; "tmdb_id" stands in for "tmdb".
TEST(XtreamDetailsParser, BooleanTextsAreAbsentAndTmdbIdIsRead)
{
    const MediaDetails movie = parseXtreamDetails(detailsAccount(), movieItem(), QStringLiteral(R"J({
        "info": {"plot": false, "genre": true, "director": null, "movie_image": false, "releasedate": false,
                 "year": false, "tmdb": "", "tmdb_id": 949},
        "movie_data": {"stream_id": 5, "container_extension": false}})J"));
    EXPECT_EQ(movie.item.plot, std::nullopt);
    EXPECT_EQ(movie.genre, std::nullopt);
    EXPECT_EQ(movie.director, std::nullopt);
    EXPECT_EQ(movie.item.posterUrl, std::nullopt);
    EXPECT_EQ(movie.item.year, std::nullopt);
    EXPECT_EQ(movie.releaseDate, std::nullopt);
    // An empty "tmdb" must not block "tmdb_id"; when both are filled, as in the next parse, "tmdb"
    // wins.
    EXPECT_EQ(movie.item.tmdbId, "949");
    // The boolean extension is absent as well, so the default mp4 applies instead of an address
    // ending in "false".
    EXPECT_EQ(movie.item.playbackUrl, "http://srv:8080/movie/u/p/5.mp4");

    const MediaDetails both = parseXtreamDetails(detailsAccount(), movieItem(),
                                                 QStringLiteral(R"({"info": {"tmdb": "1", "tmdb_id": "2"}})"));
    EXPECT_EQ(both.item.tmdbId, "1");

    // No "info" is sent at the top level: for a series, "episodes" alone is enough for the answer
    // to be accepted.
    const MediaDetails series = parseXtreamDetails(detailsAccount(), seriesItem(), QStringLiteral(R"J({
        "episodes": {"1": [{"id": "9", "title": false, "info": {"plot": false, "duration": false}}]}})J"));
    const MediaEpisode &episode = series.seasons.at(0).episodes.at(0);
    // A title of false is treated like a missing one and gets the same placeholder.
    EXPECT_EQ(episode.title, "Episode");
    EXPECT_EQ(episode.plot, std::nullopt);
    EXPECT_EQ(episode.duration, std::nullopt);
}
