/*
 * Checks how library records are read and compared: ratings given on a ten-point or five-point
 * scale, the identity of a media item, and the flat episode queue built from seasons. The rating
 * cases run through one table. The queue test builds its input with a small helper, flattens it in
 * one call and then compares id, season, episode and address position by position, so both order
 * and numbering are pinned.
 */
#include "features/library/domain/media_details.h"
#include "features/library/domain/rating.h"

#include <QHash>
#include <QJsonValue>

#include <gtest/gtest.h>

using namespace kestro;

TEST(RatingOnTen, ReadsTenPointThenFivePointScale)
{
    struct Case {
        QJsonValue rating;
        QJsonValue five;
        std::optional<QString> expected;
    };
    // The ten-point value is tried first, and the five-point value steps in when the first can't
    // be used: "11" is out of range, so "4" is doubled to "8.00". With "abc" and "5.5" both fail,
    // since 5.5 lies beyond five points. A decimal comma is read like a point, zero is a real
    // rating, and a boolean is no number.
    const Case cases[] = {
        {QStringLiteral("7,5"), {}, QStringLiteral("7.50")},
        {QStringLiteral(" 8 "), {}, QStringLiteral("8.00")},
        {6, {}, QStringLiteral("6.00")},
        {10, {}, QStringLiteral("10.00")},
        {0, {}, QStringLiteral("0.00")},
        {QStringLiteral("11"), {}, std::nullopt},
        {QStringLiteral("11"), QStringLiteral("4"), QStringLiteral("8.00")},
        {{}, 3.75, QStringLiteral("7.50")},
        {QStringLiteral("-1"), {}, std::nullopt},
        {QStringLiteral("NaN"), {}, std::nullopt},
        {QStringLiteral("Infinity"), {}, std::nullopt},
        {QStringLiteral("inf"), {}, std::nullopt},
        {QStringLiteral("abc"), QStringLiteral("5.5"), std::nullopt},
        {QJsonValue::Null, QJsonValue::Null, std::nullopt},
        {true, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ratingOnTen(c.rating, c.five), c.expected) << c.rating.toVariant().toString().toStdString();
}

TEST(MediaItem, EqualityAndHashUseIdentityOnly)
{
    MediaItem a{.id = QStringLiteral("m1"), .sourceId = QStringLiteral("42"), .type = MediaItemType::movie,
                .title = QStringLiteral("Old")};
    MediaItem b = a;
    b.title = QStringLiteral("New");
    b.posterUrl = QStringLiteral("http://x/p.jpg");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // QSet needs equal items to hash alike; the changed title and poster must not make a second
    // entry.
    QSet<MediaItem> set{a, b};
    EXPECT_EQ(set.size(), 1);

    // The id stays "m1" in both copies, so type and sourceId must separate items by themselves.
    MediaItem series = a;
    series.type = MediaItemType::series;
    MediaItem otherSource = a;
    otherSource.sourceId = QStringLiteral("43");
    EXPECT_NE(a, series);
    EXPECT_NE(a, otherSource);

    EXPECT_EQ(mediaItemTypeText(MediaItemType::series), QStringLiteral("MediaItemType.series"));
    EXPECT_EQ(mediaItemTypeFromName(QStringLiteral("movie")), MediaItemType::movie);
    // The text form doesn't read back as a name; the bare "movie" is needed.
    EXPECT_EQ(mediaItemTypeFromName(QStringLiteral("MediaItemType.movie")), std::nullopt);
}

namespace {

MediaEpisode episode(const QString &id, std::optional<QString> url, std::optional<int> season = {},
                     std::optional<int> number = {})
{
    return MediaEpisode{.id = id, .title = id, .season = season, .episode = number, .url = std::move(url)};
}

} // namespace

TEST(PlayableEpisodeQueue, FillsNumbersFromNamesAndPositions)
{
    const QString url = QStringLiteral("http://s/e.mkv");
    // Positions count from one and include episodes that are left out: "b" and "c" have no usable
    // address, yet "d" is still episode 4. A season name gives its first number, so "S10 part 3"
    // is 10. "Specials" has no number and the last name overflows an int, so they take their
    // places in the list, 2 and 4. Numbers already set, as on "f", win over both.
    const QList<MediaSeason> seasons{
        {QStringLiteral("Season 2"), {episode("a", url), episode("b", std::nullopt), episode("c", QString()),
                                      episode("d", url)}},
        {QStringLiteral("Specials"), {episode("e", url)}},
        {QStringLiteral("S10 part 3"), {episode("f", url, 7, 9), episode("g", url)}},
        {QStringLiteral("Season 99999999999999999999"), {episode("h", url)}},
    };
    const QList<MediaEpisode> queue = playableEpisodeQueue(seasons);

    struct Expected {
        const char *id;
        int season;
        int episode;
    };
    const Expected expected[] = {{"a", 2, 1}, {"d", 2, 4}, {"e", 2, 1}, {"f", 7, 9}, {"g", 10, 2}, {"h", 4, 1}};
    // Stops here on a wrong size, because the loop indexes the queue by the expected count.
    ASSERT_EQ(queue.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(queue[i].id, QLatin1String(expected[i].id));
        EXPECT_EQ(queue[i].season, expected[i].season) << expected[i].id;
        EXPECT_EQ(queue[i].episode, expected[i].episode) << expected[i].id;
        EXPECT_EQ(queue[i].url, url);
    }
}
