/*
 * Feeds hand-written panel answers to XtreamCatalogParser and checks the channels and media items
 * that come out. The parser takes raw bytes plus the account's credentials: the bytes give the
 * ids, names, ratings and artwork, and the credentials go into the playback addresses. Broken text
 * must fail as a whole with an error that depends on the catalogue, while odd but valid values
 * fall back field by field. Several tests guard the parser's shortcuts, such as texts that share
 * storage, values read once for many entries and room reserved ahead, which must not show in the
 * results.
 */
#include "features/playlists/data/xtream_catalog_parser.h"

#include "core/network/json_value.h"

#include "features/playlists/data/playlist_load_exception.h"
#include "ports/errors.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// The credentials are read out of the playlist link, and the result is dereferenced unchecked, so
// the link must keep both a username and a password. Its host and port come back at the front of
// the built playback addresses.
XtreamCredentials account()
{
    SourceProfile profile;
    profile.id = QStringLiteral("acc");
    profile.playlistUrl = QStringLiteral("http://srv:8080/get.php?username=u&password=p");
    return *tryExtractXtreamCredentials(profile);
}

} // namespace

// Bodies that are not JSON fail with the catalogue's own errors, whatever part of them is broken:
// a literal the list reader converts, one it only passes over, or a list element it skips.
TEST(XtreamCatalogParser, BrokenBodiesFailWithTheCataloguesErrors)
{
    // The last body opens with a complete entry and breaks only in the second, at an escape JSON
    // does not know. It must fail like the others, since returning the first entry alone would
    // pass off a damaged list as a short one.
    const QList<QByteArray> bodies{
        R"([{"name":nul}])", R"([{"a":n}])", R"([{"x":nil}])", R"([[}])", R"([f])", R"([1ame,6])",
        R"([{"stream_id":1,"name":"A"},{"stream_id":2,"plot":"x\q"}])",
    };
    for (const QByteArray &body : bodies) {
        // The failure line is reached only if the parser returns. An exception of another type is
        // not caught here and fails the test by itself, so the error's type is checked as well as
        // its text.
        try {
            XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, body);
            ADD_FAILURE() << "accepted " << body.constData();
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "The live stream list is not valid JSON.") << body.constData();
        }
        // The categories are a valid empty list, so the error can come only from the body. Movies
        // and series share one sentence, unlike live lists, which raise FormatError.
        for (const MediaItemType type : {MediaItemType::movie, MediaItemType::series}) {
            try {
                XtreamCatalogParser::mediaCatalog(account(), type, "[]", body);
                ADD_FAILURE() << "accepted " << body.constData();
            } catch (const PlaylistLoadException &error) {
                EXPECT_EQ(error.message(), "The provider returned an invalid catalog. Please try again.")
                    << body.constData();
            }
        }
    }
}

TEST(XtreamCatalogParser, RatingsWithManyDigitsReadAsWrittenShort)
{
    // Ratings are written with two decimals however many digits were sent, so
    // 7.1000000000000000000001 gives 7.10. The third entry has only the rating out of five, which
    // is doubled: 4 becomes 8.00.
    const QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(
        account(), MediaItemType::movie, "[]",
        R"([{"stream_id":1,"rating":0.95000000000000000000},{"stream_id":2,"rating":7.1000000000000000000001},
            {"stream_id":3,"rating_5based":4.00000000000000000000000}])");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].rating, "0.95");
    EXPECT_EQ(items[1].rating, "7.10");
    EXPECT_EQ(items[2].rating, "8.00");
}

// Values that repeat across a catalogue are read once each: one written as a text, a number or with
// another companion member is a value of its own.
TEST(XtreamCatalogParser, RepeatedValuesReadAsEachEntryGivesThem)
{
    // Each entry differs from another in one small way, so a value remembered under too loose a
    // key would show up as a wrong result. The second entry has the empty rating of the first but
    // 3 instead of 4 out of five, and must give 6.00, not the 8.00 already worked out.
    const QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(
        account(), MediaItemType::movie, R"([{"category_id":"1","category_name":"One"}])",
        R"([{"stream_id":1,"rating":"","rating_5based":4,"category_id":"1","year":"2019","container_extension":"mkv"},
            {"stream_id":2,"rating":"","rating_5based":3,"category_id":1,"year":" 2019 ","container_extension":" mkv"},
            {"stream_id":3,"rating":"x","rating_5based":3,"category_id":"1 ","year":2019,"container_extension":"[]"},
            {"stream_id":4,"rating":"8,5","category_id":"1","year":"2019","container_extension":"mkv"},
            {"stream_id":5,"rating":"8,5","rating_5based":1,"category_id":true,"container_extension":false},
            {"stream_id":6,"rating":11,"rating_5based":"5","year":"\u0032019","container_extension":"m\u006Bv"}])");
    ASSERT_EQ(items.size(), 6);
    // An empty or unreadable rating falls back to the one out of five, doubled. A decimal comma is
    // read, so "8,5" gives 8.50, and a usable rating wins over its companion: the fifth entry
    // stays 8.50 although 1 would give 2.00. In the last entry 11 lies above the scale, and 5
    // doubled is also 10.00.
    const QList<std::optional<QString>> ratings{"8.00", "6.00", "6.00", "8.50", "8.50", "10.00"};
    // The number 1 finds the category stored under the text "1", but "1 " does not: category ids
    // are compared untrimmed. A boolean or missing id leaves the entry uncategorized.
    const QStringList categories{"One", "One", "Uncategorized", "One", "Uncategorized", "Uncategorized"};
    // Years are trimmed and may be sent as a number. The fifth entry has none, and the escape in
    // the last one spells the digit 2.
    const QList<std::optional<QString>> years{"2019", "2019", "2019", "2019", std::nullopt, "2019"};
    // An extension of "[]" or false is not usable and becomes mp4, while the blank before mkv is
    // dropped.
    const QStringList extensions{"mkv", "mkv", "mp4", "mkv", "mp4", "mkv"};
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].rating, ratings[i]) << i;
        EXPECT_EQ(items[i].category, categories[i]) << i;
        EXPECT_EQ(items[i].year, years[i]) << i;
        // The extension is not a field of the checked item, so it is read off the end of the
        // playback address.
        EXPECT_TRUE(items[i].playbackUrl->endsWith(u'.' + extensions[i])) << i << items[i].playbackUrl->toStdString();
    }
}

// What panels send in text fields and around their lists: a boolean for "none", a byte-order mark
// before the list, "tmdb_id" for "tmdb".
TEST(XtreamCatalogParser, PanelQuirksInListsAndTextFields)
{
    const QByteArray live = "\xEF\xBB\xBF" R"([{"stream_id":1,"name":"One","stream_icon":false,"epg_channel_id":false},
        {"stream_id":2,"name":false,"stream_icon":" http://l/2.png "}])";
    const QList<Channel> channels = XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, live);
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].logoUrl, std::nullopt);
    EXPECT_EQ(channels[0].originalId, "One"); // no guide id: the name stands in
    EXPECT_EQ(channels[1].name, "Unnamed Channel");
    EXPECT_EQ(channels[1].logoUrl, "http://l/2.png");
    // A live body with nothing after the mark is an empty list, not an error.
    EXPECT_TRUE(XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, "\xEF\xBB\xBF").isEmpty());

    // When both ids are given, tmdb wins, as 11 does over 12. An empty tmdb gives way to tmdb_id,
    // which is trimmed to 13.
    const QByteArray movies = "\xEF\xBB\xBF" R"([
        {"stream_id":1,"name":false,"plot":false,"year":false,"stream_icon":false,"container_extension":false,"tmdb_id":603},
        {"stream_id":2,"name":"B","plot":"Story","tmdb":"11","tmdb_id":"12"},
        {"stream_id":3,"name":"C","tmdb":"","tmdb_id":" 13 "}])";
    const QByteArray categories = "\xEF\xBB\xBF" R"([{"category_id":"1","category_name":"Films"}])";
    const QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(account(), MediaItemType::movie, categories, movies);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, "Untitled");
    EXPECT_EQ(items[0].plot, std::nullopt);
    EXPECT_EQ(items[0].year, std::nullopt);
    EXPECT_EQ(items[0].posterUrl, std::nullopt);
    EXPECT_EQ(items[0].playbackUrl, "http://srv:8080/movie/u/p/1.mp4");
    EXPECT_EQ(items[0].tmdbId, "603");
    EXPECT_EQ(items[1].plot, "Story");
    EXPECT_EQ(items[1].tmdbId, "11");
    EXPECT_EQ(items[2].tmdbId, "13");

    // The category map is built here from a value parsed directly, so the JSON reader itself has
    // to accept the mark. A failed parse would leave nothing to dereference.
    const XtreamCategoryMap names = xtreamCategoryMap(*parseJsonValue(categories));
    EXPECT_EQ(names.value(QStringLiteral("1")), "Films");
}

// Room for the records is reserved from the objects the text holds; entries that hold objects of
// their own (and braces in texts) do not leave the catalogue holding room for records that never came.
TEST(XtreamCatalogParser, CataloguesKeepNoRoomForRecordsThatNeverCame)
{
    // Each entry holds seven opening braces: its own, two in the name, and four for info and the
    // objects inside it. Counting braces alone would reserve room for 2800 records where 400 come.
    QByteArray body = "[";
    for (int i = 0; i < 400; ++i) {
        if (i)
            body += ',';
        body += R"({"stream_id":)" + QByteArray::number(i)
                + R"(,"name":"{Film} {HD}","info":{"a":{},"b":[{},{}]},"category_id":"1"})";
    }
    body += ']';
    const QList<MediaItem> movies = XtreamCatalogParser::mediaCatalog(account(), MediaItemType::movie, "[]", body);
    ASSERT_EQ(movies.size(), 400);
    // The bound leaves some slack above 400 but is far below the 2000 objects in the text, so a
    // reservation based on nested objects would break it.
    EXPECT_LE(movies.capacity(), 450);
    EXPECT_EQ(movies.last().title, "{Film} {HD}");
    const QList<Channel> channels = XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, body);
    ASSERT_EQ(channels.size(), 400);
    EXPECT_LE(channels.capacity(), 450);
}

// An item's id is its type name, "_" and its source id, whatever form the source id is sent in; the
// source id (which shares its text with the id) stays a text of its own when either is changed.
TEST(XtreamCatalogParser, IdsAreTheTypeNameAndTheSourceIdInEveryForm)
{
    // Numbers are rewritten in their short form, so 1e3 gives 1000, and an array keeps its JSON
    // text. A null stream_id falls back to num, but a usable one wins even when num comes first.
    // Ids are not trimmed: " 8 " keeps its blanks. With neither member the source id is empty and
    // the id is just the type name and "_".
    const struct {
        const char *members;
        const char *sourceId;
    } cases[] = {
        {R"("stream_id":42)", "42"},
        {R"("stream_id":-7)", "-7"},
        {R"("stream_id":4.5)", "4.5"},
        {R"("stream_id":1e3)", "1000"},
        {R"("stream_id":1e20)", "1e+20"},
        {R"("stream_id":"abc")", "abc"},
        {R"("stream_id":"a\u0062\/c")", "ab/c"},
        {R"("stream_id":"\u00e9t\u00e9 2")", "été 2"},
        {R"("stream_id":"Éte 2")", "Éte 2"},
        {R"("stream_id":"")", ""},
        {R"("stream_id":true)", "true"},
        {R"("stream_id":[1,"x"])", "[1,\"x\"]"},
        {R"("stream_id":null,"num":9)", "9"},
        {R"("num":3,"stream_id":" 8 ")", " 8 "},
        {R"("name":"none")", ""},
    };
    for (const auto &entry : cases) {
        const QByteArray body = QByteArray("[{") + entry.members + "}]";
        QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(account(), MediaItemType::movie, "[]", body);
        ASSERT_EQ(items.size(), 1) << entry.members;
        // The item is taken by reference and changed in place, so the list must not be const.
        MediaItem &item = items.first();
        const QString sourceId = QString::fromUtf8(entry.sourceId);
        EXPECT_EQ(item.sourceId, sourceId) << entry.members;
        EXPECT_EQ(item.id, "movie_" + sourceId) << entry.members;
        // Read through its own characters, which end where the text does.
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(item.sourceId.utf16())), sourceId) << entry.members;
        // If the two texts still shared storage after a change, the x added to the source id could
        // appear in the id, or the y in the source id. Both are changed before either is compared,
        // so a leak in either direction is seen.
        item.sourceId += u'x';
        item.id += u'y';
        EXPECT_EQ(item.sourceId, sourceId + u'x') << entry.members;
        EXPECT_EQ(item.id, "movie_" + sourceId + u'y') << entry.members;
    }

    // For a series, series_id wins over stream_id and num, so 77 is chosen.
    const QList<MediaItem> series = XtreamCatalogParser::mediaCatalog(
        account(), MediaItemType::series, "[]", R"([{"num":1,"stream_id":2,"series_id":77}])");
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0].sourceId, "77");
    EXPECT_EQ(series[0].id, "series_77");
}

// An entry's own texts read the same whether they are ASCII as they stand (kept together in blocks
// shared by the entries) or not, and each stays a text of its own when changed.
TEST(XtreamCatalogParser, EntryTextsReadAlikeInEveryForm)
{
    // The entries mix plain ASCII, escapes, accented letters, blanks, numbers and missing members,
    // so that different ways of reading a text meet in one list.
    QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(account(), MediaItemType::movie, "[]", R"([
        {"stream_id":5,"name":"Film","plot":" A plot. ","tmdb":" 11 ","container_extension":"mkv",
         "stream_icon":"http:\/\/img.example\/p\/5.jpg","backdrop_path":["http://img.example/b/5.jpg"]},
        {"stream_id":"é6","name":"Été","plot":"\u00a0Ça\u00a0","tmdb":"","tmdb_id":13,
         "stream_icon":" http://img.example/6.jpg ","backdrop_path":"http://img.example/b 6.jpg"},
        {"stream_id":"a/b","name":"A\u0042","plot":"   ","tmdb_id":" 14 ","stream_icon":"6.jpg",
         "container_extension":" "},
        {"stream_id":8,"name":"","direct_source":"http://cdn.example/8.m3u8","stream_icon":false,"tmdb":"\u00e915"},
        {"num":9,"name":42,"plot":"Plot","stream_icon":"https://img.example/9.jpg?w=1&h=2"}])");
    ASSERT_EQ(items.size(), 5);
    // Ids keep their characters, but playback addresses encode them: the slash in "a/b" becomes
    // %2F and does not start a new path segment. Trimming covers the no-break space around the
    // second plot, and a plot of blanks becomes none. A relative poster is resolved against the
    // server, and a backdrop may be a text or an array. An empty name stays empty, while the name
    // 42 becomes text.
    const struct {
        QString id, sourceId, title;
        std::optional<QString> plot, tmdbId, playbackUrl, posterUrl, backdropUrl;
    } expected[] = {
        {"movie_5", "5", "Film", "A plot.", "11", "http://srv:8080/movie/u/p/5.mkv", "http://img.example/p/5.jpg",
         "http://img.example/b/5.jpg"},
        {"movie_é6", "é6", "Été", "Ça", "13", "http://srv:8080/movie/u/p/%C3%A96.mp4", "http://img.example/6.jpg",
         "http://img.example/b%206.jpg"},
        {"movie_a/b", "a/b", "AB", std::nullopt, "14", "http://srv:8080/movie/u/p/a%2Fb.mp4",
         "http://srv:8080/6.jpg", std::nullopt},
        {"movie_8", "8", "", std::nullopt, "é15", "http://cdn.example/8.m3u8", std::nullopt, std::nullopt},
        {"movie_9", "9", "42", "Plot", std::nullopt, "http://srv:8080/movie/u/p/9.mp4",
         "https://img.example/9.jpg?w=1&h=2", std::nullopt},
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MediaItem &item = items[i];
        EXPECT_EQ(item.id, expected[i].id) << i;
        EXPECT_EQ(item.sourceId, expected[i].sourceId) << i;
        EXPECT_EQ(item.title, expected[i].title) << i;
        EXPECT_EQ(item.plot, expected[i].plot) << i;
        EXPECT_EQ(item.tmdbId, expected[i].tmdbId) << i;
        EXPECT_EQ(item.playbackUrl, expected[i].playbackUrl) << i;
        EXPECT_EQ(item.posterUrl, expected[i].posterUrl) << i;
        EXPECT_EQ(item.backdropUrl, expected[i].backdropUrl) << i;
        // A text's characters must be followed by a zero at index size(), which code reading them
        // as a terminated string relies on. A slice of a shared block would otherwise run on into
        // the next text.
        for (const QString *text : {&item.id, &item.title})
            EXPECT_EQ(text->utf16()[text->size()], 0) << i;
    }

    // Texts that share a block stay apart when one changes, and outlive the others.
    MediaItem first = items[0];
    // The copy is made before the list is cleared, so from here on it alone must keep the shared
    // texts alive.
    items.clear();
    first.title += QStringLiteral(" (director's cut)");
    // Dereferencing the plot is sound only because the first entry gave one, as checked in the
    // loop above.
    first.plot->prepend(u'>');
    EXPECT_EQ(first.title, "Film (director's cut)");
    EXPECT_EQ(first.plot, ">A plot.");
    EXPECT_EQ(first.tmdbId, "11");
    EXPECT_EQ(first.posterUrl, "http://img.example/p/5.jpg");
    EXPECT_EQ(first.playbackUrl, "http://srv:8080/movie/u/p/5.mkv");
    EXPECT_EQ(first.sourceId, "5");
}

// The same for a live channel's texts.
TEST(XtreamCatalogParser, ChannelTextsReadAlikeInEveryForm)
{
    QList<Channel> channels = XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, R"([
        {"num":1,"stream_id":10,"name":"UK: One HD","epg_channel_id":"one.uk","stream_icon":" http:\/\/l.example\/10.png ",
         "tv_archive":1,"tv_archive_duration":3},
        {"num":2,"stream_id":"é11","name":"Été TV","epg_channel_id":"Été.fr","stream_icon":"\u00a0l.png"},
        {"num":3,"stream_id":"a/b","name":"","epg_channel_id":"","stream_icon":"   ","tv_archive":1},
        {"num":4,"name":"Four","direct_source":"http://cdn.example/4.m3u8","epg_channel_id":false,"stream_icon":7},
        {"name":false,"stream_id":4.5,"epg_channel_id":null}])");
    ASSERT_EQ(channels.size(), 5);
    // Logos are trimmed but not resolved against the server: "l.png" stays relative, where a
    // movie's poster would get the host. An empty name is kept, and only an unusable one such as
    // false becomes "Unnamed Channel". The third channel has catch-up although it sends no
    // duration, so the archive flag is enough.
    const struct {
        QString id, name, streamUrl, originalId;
        std::optional<QString> logoUrl, catchupSource;
    } expected[] = {
        {"10", "UK: One HD", "http://srv:8080/live/u/p/10.ts", "one.uk", "http://l.example/10.png",
         "http://srv:8080/live/u/p/10.ts"},
        {"é11", "Été TV", "http://srv:8080/live/u/p/%C3%A911.ts", "Été.fr", "l.png", std::nullopt},
        {"a/b", "", "http://srv:8080/live/u/p/a%2Fb.ts", "", std::nullopt, "http://srv:8080/live/u/p/a%2Fb.ts"},
        {"4", "Four", "http://cdn.example/4.m3u8", "Four", "7", std::nullopt},
        {"4.5", "Unnamed Channel", "http://srv:8080/live/u/p/4.5.ts", "Unnamed Channel", std::nullopt, std::nullopt},
    };
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const Channel &channel = channels[i];
        EXPECT_EQ(channel.id, expected[i].id) << i;
        EXPECT_EQ(channel.name, expected[i].name) << i;
        EXPECT_EQ(channel.streamUrl, expected[i].streamUrl) << i;
        EXPECT_EQ(channel.originalId, expected[i].originalId) << i;
        EXPECT_EQ(channel.logoUrl, expected[i].logoUrl) << i;
        // A channel without catch-up and one whose catch-up has no source compare alike here.
        EXPECT_EQ(channel.catchup ? channel.catchup->source : std::nullopt, expected[i].catchupSource) << i;
        EXPECT_EQ(channel.streamUrl.utf16()[channel.streamUrl.size()], 0) << i;
    }
    // As with the movies, the copy must outlive the cleared list, and its longer name must not
    // disturb its other texts.
    Channel first = channels[0];
    channels.clear();
    first.name += QStringLiteral(" +1");
    EXPECT_EQ(first.name, "UK: One HD +1");
    EXPECT_EQ(first.id, "10");
    EXPECT_EQ(first.originalId, "one.uk");
    EXPECT_EQ(first.logoUrl, "http://l.example/10.png");
}
