#include "features/playlists/data/xtream_catalog_parser.h"

#include "features/playlists/data/playlist_load_exception.h"
#include "ports/errors.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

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
    const QList<QByteArray> bodies{
        R"([{"name":nul}])", R"([{"a":n}])", R"([{"x":nil}])", R"([[}])", R"([f])", R"([1ame,6])",
        R"([{"stream_id":1,"name":"A"},{"stream_id":2,"plot":"x\q"}])",
    };
    for (const QByteArray &body : bodies) {
        try {
            XtreamCatalogParser::liveChannels(account(), QStringLiteral("ts"), {}, body);
            ADD_FAILURE() << "accepted " << body.constData();
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "The live stream list is not valid JSON.") << body.constData();
        }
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
    const QList<MediaItem> items = XtreamCatalogParser::mediaCatalog(
        account(), MediaItemType::movie, "[]",
        R"([{"stream_id":1,"rating":0.95000000000000000000},{"stream_id":2,"rating":7.1000000000000000000001},
            {"stream_id":3,"rating_5based":4.00000000000000000000000}])");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].rating, "0.95");
    EXPECT_EQ(items[1].rating, "7.10");
    EXPECT_EQ(items[2].rating, "8.00");
}
