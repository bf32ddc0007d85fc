/*
 * Feeds JSON replies to the TMDB record readers and checks which irregular values are tolerated
 * and which end in a FormatError. Literals go through one parsing helper, then through the
 * fromJson of the enrichment or the discovery page, which in turn read the nested content, cast
 * and genre entries. Absent or null parts give defaults, while a present value of the wrong kind
 * mostly fails the whole read.
 */
#include "features/library/domain/tmdb_discovery_page.h"
#include "features/library/domain/tmdb_enrichment.h"
#include "ports/errors.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// A typo in a literal is reported as a test failure here, but the helper still returns, then with
// an empty object. Further failures in the same test may just follow from that.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

} // namespace

TEST(TmdbRecords, EnrichmentReadsEveryField)
{
    // Nearly each value is slightly off on purpose. The fractional id 603.9 is cut to 603, the
    // numeric year becomes the text "1999", and blank or empty optional texts become nullopt.
    // Addresses lose their outer spaces. Of the four genres, the empty text and the null are
    // dropped and 12 is turned into text. List entries that are no objects are skipped, which
    // leaves one cast member.
    const TmdbEnrichment enrichment = TmdbEnrichment::fromJson(object(R"({
        "matched": true,
        "details": {"id": 603.9, "type": "movie", "title": "The Matrix", "originalTitle": "  ", "year": 1999,
                    "rating": 8.2, "genres": ["Action", "", null, 12], "posterUrl": " http://p ", "backdropUrl": null},
        "cast": [{"id": 6384, "name": "Keanu Reeves", "character": "Neo", "profileUrl": ""}, "skipped", 3],
        "recommendations": [{"id": 1, "type": "tv", "title": "Westworld"}],
        "similar": null,
        "leadActorContent": [{"id": 2, "title": 77}],
        "trailerUrl": " https://t "
    })"));
    EXPECT_TRUE(enrichment.matched);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(enrichment.details);
    const TmdbContent &details = *enrichment.details;
    EXPECT_EQ(details.id, 603);
    EXPECT_EQ(details.type, MediaItemType::movie);
    EXPECT_EQ(details.title, QStringLiteral("The Matrix"));
    EXPECT_EQ(details.originalTitle, std::nullopt);
    EXPECT_EQ(details.year, QStringLiteral("1999"));
    EXPECT_EQ(details.rating, 8.2);
    EXPECT_EQ(details.genres, (QStringList{QStringLiteral("Action"), QStringLiteral("12")}));
    EXPECT_EQ(details.posterUrl, QStringLiteral("http://p"));
    EXPECT_EQ(details.backdropUrl, std::nullopt);

    ASSERT_EQ(enrichment.cast.size(), 1);
    EXPECT_EQ(enrichment.cast[0].id, 6384);
    EXPECT_EQ(enrichment.cast[0].character, QStringLiteral("Neo"));
    EXPECT_EQ(enrichment.cast[0].profileUrl, std::nullopt);
    ASSERT_EQ(enrichment.recommendations.size(), 1);
    // "tv" in a reply stands for the series type.
    EXPECT_EQ(enrichment.recommendations[0].type, MediaItemType::series);
    EXPECT_TRUE(enrichment.similar.isEmpty());
    ASSERT_EQ(enrichment.leadActorContent.size(), 1);
    EXPECT_EQ(enrichment.leadActorContent[0].title, QStringLiteral("77"));
    EXPECT_EQ(enrichment.trailerUrl, QStringLiteral("https://t"));
}

TEST(TmdbRecords, EmptyAndLooseReplies)
{
    const TmdbEnrichment empty = TmdbEnrichment::fromJson({});
    EXPECT_FALSE(empty.matched);
    EXPECT_FALSE(empty.details);
    EXPECT_TRUE(empty.cast.isEmpty() && empty.recommendations.isEmpty() && empty.leadActorContent.isEmpty());

    // Only the boolean true counts as matched; details must be an object.
    const TmdbEnrichment loose = TmdbEnrichment::fromJson(object(R"({"matched": "true", "details": [1]})"));
    EXPECT_FALSE(loose.matched);
    EXPECT_FALSE(loose.details);

    // Without any field the content still reads: id 0, an empty title and the movie type, so a
    // missing id can't be told from a real 0.
    const TmdbContent bare = TmdbContent::fromJson({});
    EXPECT_EQ(bare.id, 0);
    EXPECT_EQ(bare.title, QString());
    EXPECT_EQ(bare.type, MediaItemType::movie);
    EXPECT_EQ(bare.rating, std::nullopt);
}

TEST(TmdbRecords, WrongKindsFailTheRead)
{
    // Numbers are strict where texts are lenient: a title of 77 is accepted as text, but an id of
    // "603" or a rating of "8.1" throws. Lists are strict about their own kind, not about stray
    // entries: "similar" as a text throws, while a text inside "cast" is skipped. An object inside
    // the list is read in full, so its boolean id fails everything.
    const char *replies[] = {
        R"({"cast": {"id": 1}})",
        R"({"similar": "none"})",
        R"({"details": {"id": "603"}})",
        R"({"details": {"rating": "8.1"}})",
        R"({"details": {"genres": "Action"}})",
        R"({"cast": [{"id": true}]})",
    };
    for (const char *reply : replies)
        EXPECT_THROW(TmdbEnrichment::fromJson(object(reply)), FormatError) << reply;
    EXPECT_THROW(TmdbDiscoveryPage::fromJson(object(R"({"page": "2"})")), FormatError);
    EXPECT_THROW(TmdbDiscoveryPage::fromJson(object(R"({"items": {}})")), FormatError);
}

TEST(TmdbRecords, DiscoveryPageGenresAndPaging)
{
    // A genre with a text id is skipped instead of failing the read, unlike a content id. The
    // repeated id 28 keeps its first place but takes the later name, "Action!". The id 12.7 is cut
    // to 12 and, having no name, gets an empty one; page 2.9 is cut to 2.
    const TmdbDiscoveryPage page = TmdbDiscoveryPage::fromJson(object(R"({
        "items": [{"id": 5, "title": "A"}, null, {"id": 6, "title": "B"}],
        "genres": [{"id": 28, "name": "Action"}, {"id": "x", "name": "Skipped"}, {"id": 12.7},
                   {"id": 35, "name": 7}, {"id": 28, "name": "Action!"}],
        "page": 2.9,
        "totalPages": 40
    })"));
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[1].id, 6);
    EXPECT_EQ(page.genres, (QList<TmdbGenre>{{28, QStringLiteral("Action!")}, {12, QString()},
                                             {35, QStringLiteral("7")}}));
    EXPECT_EQ(page.genreName(35), QStringLiteral("7"));
    EXPECT_EQ(page.genreName(99), std::nullopt);
    EXPECT_EQ(page.page, 2);
    EXPECT_EQ(page.totalPages, 40);

    // A null page counts as absent, and both paging numbers then start at 1, not 0.
    const TmdbDiscoveryPage defaults = TmdbDiscoveryPage::fromJson(object(R"({"page": null})"));
    EXPECT_EQ(defaults.page, 1);
    EXPECT_EQ(defaults.totalPages, 1);
    EXPECT_TRUE(defaults.items.isEmpty());
}
