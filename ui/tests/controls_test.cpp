/*
 * Checks small controls by their visible results: style values and sizes, label positions inside a
 * row, and sampled pixels of a painted icon. The button and the selector are changed after they
 * are built, to see that style and geometry follow the new state. The icon is painted into an
 * image at a larger scale, so its shape can be tested without a window.
 */
#include "controls/kestro_favorite_button.h"
#include "controls/kestro_refresh_icon.h"
#include "controls/kestro_selector_control.h"
#include "core/theme/app_theme_context.h"
#include "text/app_marquee_text.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestro;

TEST(KestroFavoriteButton, FillIconSizeAndAction)
{
    int presses = 0;
    KestroFavoriteButton off(false, [&] { ++presses; }, QStringLiteral("Add favorite"), 36, 16);
    EXPECT_EQ(off.size(), QSize(36, 36));
    EXPECT_EQ(off.buttonStyle().fill.rgba(), 0xFF141824u);
    EXPECT_TRUE(off.buttonStyle().matchingBorder);
    EXPECT_EQ(off.toolTip(), QStringLiteral("Add favorite"));
    off.press();
    EXPECT_EQ(presses, 1);
    off.setFavorite(true);
    EXPECT_EQ(off.buttonStyle().fill.rgba(), 0xFFC93645u);
    EXPECT_EQ(off.buttonStyle().foreground, QColor(Qt::white));

    KestroFavoriteButton noAction(true);
    EXPECT_FALSE(noAction.hasPressAction());
}

TEST(KestroSelectorControl, RowOfIconLabelAndChevron)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *withIcon = new KestroSelectorControl(QStringLiteral("Movies"), QColor(Qt::white), KestroIcons::tv, &window);
    withIcon->setGeometry(0, 0, 240, 48);
    auto *plain = new KestroSelectorControl(
        QStringLiteral("A catalogue name that is much longer than the selector"), QColor::fromRgba(0xFF989FAF), {},
        &window);
    plain->setGeometry(0, 60, 160, 48);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(withIcon->sizeHint().height(), 48);
    // 10 + 17 + 5 before the label; 4 + 16 + 10 after it.
    EXPECT_EQ(withIcon->labelText()->x(), 32);
    // The label gets what is left between both sides: 240 - 32 - 30 = 178.
    EXPECT_EQ(withIcon->labelText()->width(), 240 - 32 - 30);
    // Without an icon its 17 and the gap of 5 fall away, and the label starts right after the
    // padding of 10.
    EXPECT_EQ(plain->labelText()->x(), 10);
    EXPECT_TRUE(plain->labelText()->isOverflowing());
    EXPECT_EQ(plain->labelText()->resolvedStyle().color.rgba(), 0xFF989FAFu);
    EXPECT_EQ(plain->labelText()->resolvedStyle().weight, 600);

    withIcon->setLayoutDirection(Qt::RightToLeft);
    // Mirrored, the 32 lies on the right. QRect::right() is the last pixel inside, hence the 1
    // added to reach the edge at 208.
    EXPECT_EQ(withIcon->labelText()->geometry().right() + 1, 240 - 32);
}

TEST(KestroRefreshIcon, TwoArcsWithArrowheadsOnTheGrid)
{
    // Drawn ten times larger so that single grid points can be sampled.
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the gaps could look painted without this.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintKestroRefreshIcon(painter, QRectF(0, 0, 240, 240));
    }
    // Samples the circle of radius 8 around (12, 12) at an angle in radians. As y grows downwards,
    // negative angles lie in the upper half: -1.42 gives about (13.2, 4.1), pixel (132, 40).
    auto painted = [&](double angle) {
        const QPointF p(12 + 8 * std::cos(angle), 12 + 8 * std::sin(angle));
        return qAlpha(image.pixel(QPoint(int(p.x() * 10), int(p.y() * 10)))) > 128;
    };
    EXPECT_TRUE(painted(-1.42)); // the middle of the first arc (upper half)
    EXPECT_TRUE(painted(1.72));  // the middle of the second arc (lower half)
    EXPECT_FALSE(painted(0.15)); // the gaps between the arcs, on the right and on the left
    EXPECT_FALSE(painted(3.29));
    EXPECT_GT(qAlpha(image.pixel(200, 108)), 128); // the arrowhead's tip at (20, 10.8)
    EXPECT_GT(qAlpha(image.pixel(40, 132)), 128);  // and the other one's at (4, 13.2)
    EXPECT_EQ(QColor::fromRgba(image.pixel(QPoint(int((12 + 8 * std::cos(1.72)) * 10), int((12 + 8 * std::sin(1.72)) * 10))))
                  .rgb(),
              QColor(Qt::white).rgb());

    KestroRefreshIcon icon;
    EXPECT_EQ(icon.size(), QSize(20, 20));
}
