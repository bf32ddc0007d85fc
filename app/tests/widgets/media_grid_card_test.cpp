/*
 * Tests how catalog rating strings are read and shown, and how a media card splits its clicks. A
 * rating is parsed to a value between 0 and 10 or to nothing, and text and size follow from that.
 * On the card, the favourite button's rectangle takes clicks for the toggle, and the poster and
 * caption open the item.
 */
#include "widgets/app_media_grid_card.h"
#include "widgets/star_rating.h"
#include "posters/poster_card.h"
#include "text/app_marquee_text.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace kestro {
namespace {

TEST(StarRating, ReadsCatalogRatings)
{
    struct Case {
        std::optional<QString> rating;
        std::optional<QString> shown;
    };
    // A decimal comma and blanks around the number are accepted, and both ends, 0 and 10, are
    // valid. "nan" and "inf" need a row of their own because QString can parse them as numbers, so
    // a failed parse alone would not reject them.
    const Case cases[] = {
        {"8,2", "8.20"}, {" 10 ", "10.00"}, {"7.5", "7.50"}, {"0", "0.00"},
        {"11", std::nullopt}, {"-1", std::nullopt}, {"great", std::nullopt}, {"", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto value = StarRating::value(c.rating);
        EXPECT_EQ(value ? std::optional<QString>(StarRating::text(*value)) : std::nullopt, c.shown)
            << c.rating.value_or("<none>").toStdString();
        // Without a usable rating the size is empty, so a layout reserves no room for stars.
        EXPECT_EQ(StarRating::sizeFor(c.rating).isEmpty(), !c.shown.has_value());
    }
    StarRatingView view(QStringLiteral("8,2"));
    EXPECT_EQ(view.accessibleName(), "8.20 / 10");
}

TEST(AppMediaGridCard, FavouriteButtonTogglesWithoutOpeningAndTheRestOpens)
{
    AppMediaGridCard card;
    card.resize(160, 240);
    card.setTitle("A title long enough to scroll along its caption line in the card");
    card.setSubtitle(QStringLiteral("2024"));
    int opened = 0;
    int toggled = 0;
    card.setOnTap([&] { ++opened; });
    EXPECT_TRUE(card.favoriteButtonRect().isEmpty()) << "no toggle, no button";
    card.setFavoriteToggle([&] { ++toggled; });
    card.show();
    const QRectF favorite = card.favoriteButtonRect();
    ASSERT_FALSE(favorite.isEmpty());
    // The button ends 4 inside the poster, and the poster itself ends 3 inside the card, which
    // makes 7 from the card's edge.
    EXPECT_NEAR(card.width() - favorite.right(), 4 + 3, 0.01) << "4 from the poster's right edge";

    QTest::mouseClick(&card, Qt::LeftButton, {}, favorite.center().toPoint());
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(opened, 0);
    // This point lies on the poster, well left of the favourite button.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 120));
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, card.height() - 6)); // the caption opens too
    EXPECT_EQ(opened, 2);
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(opened, 3);
    // The caption lines scroll a long title instead of cutting it.
    EXPECT_TRUE(card.posterCard()->titleLine()->isOverflowing());
    EXPECT_EQ(card.posterCard()->titleLine()->text(), card.accessibleName());
}

} // namespace
} // namespace kestro
