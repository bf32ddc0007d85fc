#include "posters/poster_card.h"
#include "posters/reference_poster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace kestro {
namespace {

TEST(ReferencePosterFallback, ColourFromTheTitleAndTitleSizing)
{
    // "AB" (65 + 66 = 131) and "CA" (67 + 65 = 132) differ by one; "BA" has the code units of "AB".
    EXPECT_EQ(ReferencePosterFallback::baseColor("AB"), ReferencePosterFallback::baseColor("BA"));
    EXPECT_NE(ReferencePosterFallback::baseColor("AB"), ReferencePosterFallback::baseColor("CA"));
    EXPECT_EQ(ReferencePosterFallback::baseColor("AB"), QColor::fromRgba(0xFF593653)); // 131 mod 4 = 3
    EXPECT_EQ(ReferencePosterFallback::baseColor(""), QColor::fromRgba(0xFF493078));

    EXPECT_DOUBLE_EQ(ReferencePosterFallback::titleSize(100), 12);
    EXPECT_DOUBLE_EQ(ReferencePosterFallback::inset(100), 9);
    EXPECT_DOUBLE_EQ(ReferencePosterFallback::titleSize(300), 26);
    EXPECT_DOUBLE_EQ(ReferencePosterFallback::inset(300), 14);
    EXPECT_DOUBLE_EQ(ReferencePosterFallback::titleSize(200), 22);

    // The gradient runs from the base colour at the top left to 0xFF121421 at the bottom right.
    QImage image(120, 180, QImage::Format_ARGB32);
    QPainter painter(&image);
    ReferencePosterFallback::paint(painter, QRectF(0, 0, 120, 180), "AB", false, AppTextTheme(), Qt::LeftToRight);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(0, 0)).rgb(), QColor::fromRgba(0xFF593653).rgb());
    EXPECT_LT(QColor(image.pixel(119, 179)).value(), 40);
}

TEST(KestroPosterBadge, PaddedTextBox)
{
    const QSizeF size = KestroPosterBadge::sizeFor("NEW");
    EXPECT_GT(size.width(), 16);
    EXPECT_GT(size.height(), 10);
    KestroPosterBadgeView view("NEW");
    EXPECT_EQ(view.sizeHint(), size.toSize());
}

} // namespace
} // namespace kestro
