/*
 * Fixes the dark theme's colours, metrics and text styles as exact values, then checks how they
 * reach widgets. A theme is a plain value that can be copied and edited; installing it on a window
 * makes it available to lookups from that window's children, and a display scale set on the window
 * changes the text sizes those lookups return. Widgets with no installed theme fall back to the
 * defaults. The widget and font tests need a running QApplication, and the font test also reads
 * real files from the assets folder.
 */
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_context.h"
#include "core/theme/app_theme_tokens.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QWidget>

#include <cmath>
#include <limits>

namespace kestro {
namespace {

TEST(AppThemeTokens, EveryTokenHasItsValue)
{
    const AppThemeTokens t;
    // The literals are 0xAARRGGBB, so translucent tokens carry their alpha in front: overlay is
    // 0xF2 over 12151D. Comparing through rgba() keeps that alpha in the check, which rgb() would
    // drop.
    const struct {
        const char *name;
        QColor actual;
        QRgb expected;
    } cases[] = {
        {"accent", t.accent, 0xFF6D4AFF},          {"selectionAccent", t.selectionAccent, 0xFF6D4AFF},
        {"cardFill", t.cardFill, 0xFF161A26},      {"raisedFill", t.raisedFill, 0xFF191F2D},
        {"controlFill", t.controlFill, 0xFF262B3E}, {"paneFill", t.paneFill, 0xFF10131B},
        {"mutedFill", t.mutedFill, 0xFF191F2D},    {"overlay", t.overlay, 0xF212151D},
        {"scrim", t.scrim, 0xB3000000},            {"textPrimary", t.textPrimary, 0xFFFFFFFF},
        {"textMuted", t.textMuted, 0xFF989FAF},    {"textSecondary", t.textSecondary, 0xD9FFFFFF},
        {"textTertiary", t.textTertiary, 0xB3FFFFFF}, {"onAccent", t.onAccent, 0xFFFFFFFF},
        {"outline", t.outline, 0xFF262B3E},        {"hoverBorder", t.hoverBorder, 0xFF6D4AFF},
        {"focusBorder", t.focusBorder, 0xFF6D4AFF}, {"hoverFill", t.hoverFill, 0x147C4DFF},
        {"disabled", t.disabled, 0xFF697186},      {"success", t.success, 0xFF56D084},
        {"warning", t.warning, 0xFFF3C15A},        {"danger", t.danger, 0xFFFF8A8A},
        {"shadow", t.shadow, 0x4D000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.rgba(), c.expected) << c.name;
    // A fatal check, because indexing a shorter gradient below would read out of range.
    ASSERT_EQ(t.brandGradient.size(), 3);
    EXPECT_EQ(t.brandGradient[0].rgba(), 0xFF6A3BFFu);
    EXPECT_EQ(t.brandGradient[1].rgba(), 0xFF6D4AFFu);
    EXPECT_EQ(t.brandGradient[2].rgba(), 0xFF6D4AFFu);
    EXPECT_TRUE(AppTheme::dark().tokens == AppThemeTokens::defaults());
}

TEST(AppThemeTokens, LerpMovesEveryColourAndTheGradient)
{
    const AppThemeTokens a;
    AppThemeTokens b;
    // Fully transparent black, so the blend has to move alpha along with the three colour
    // channels.
    b.accent = QColor::fromRgba(0x00000000);
    b.danger = QColor::fromRgba(0xFF000000);
    b.brandGradient = {QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFF000000)};

    // Both ends must be exact under operator==, with no rounding drift at 0 or 1.
    EXPECT_TRUE(a.lerp(b, 0) == a);
    EXPECT_TRUE(a.lerp(b, 1) == b);
    const AppThemeTokens half = a.lerp(b, 0.5);
    // 0x6D * 0.5 = 54.5 and 0x4A * 0.5 = 37 are truncated, alpha 255 * 0.5 = 127.5 too.
    EXPECT_EQ(half.accent.rgba(), qRgba(54, 37, 127, 127));
    // 0x8A is 138, so green and blue halve to 69, and 255 becomes 127. Alpha stays 255 because
    // both sides are opaque.
    EXPECT_EQ(half.danger.rgba(), qRgba(127, 69, 69, 255));
    EXPECT_EQ(half.brandGradient[0].rgba(), qRgba(53, 29, 127, 255));
    // Equal on both sides, so blending must leave it untouched.
    EXPECT_EQ(half.cardFill, a.cardFill);

    // A shorter gradient on the other side keeps this set's length.
    b.brandGradient = {QColor::fromRgba(0xFF000000)};
    // So a blend at 1 equals the target only when the two gradients have the same length.
    EXPECT_EQ(a.lerp(b, 1).brandGradient.size(), 3);
}

TEST(AppTheme, DarkThemeValues)
{
    const AppTheme t = AppTheme::dark();
    EXPECT_EQ(t.fontFamilies, QStringList({"Inter", "Noto Sans Arabic"}));
    EXPECT_EQ(t.colors.primary.rgba(), 0xFF6D4AFFu);
    EXPECT_EQ(t.colors.onPrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.colors.surface.rgba(), 0xFF161A26u);
    EXPECT_EQ(t.colors.onSurface.rgba(), 0xFFF2F3F7u);
    EXPECT_EQ(t.colors.surfaceContainerHighest.rgba(), 0xFF262B3Eu);
    EXPECT_EQ(t.pageBackground.rgba(), 0xFF0A0D14u);
    // qRgba takes alpha last, unlike the hex literals around it, where alpha comes first.
    EXPECT_EQ(t.focusColor.rgba(), qRgba(0x6D, 0x4A, 0xFF, 56));

    EXPECT_EQ(t.card.fill.rgba(), 0xFF161A26u);
    EXPECT_EQ(t.card.elevation, 0);
    EXPECT_EQ(t.card.radius, 18);
    EXPECT_EQ(t.chip.fill.rgba(), 0xFF171E2Du);
    EXPECT_FALSE(t.chip.border);
    EXPECT_EQ(t.chip.radius, 999);
    EXPECT_EQ(t.chip.labelWeight, 700);
    EXPECT_EQ(t.filledButton.padding, QMargins(14, 10, 14, 10));
    EXPECT_EQ(t.filledButton.radius, 8);
    EXPECT_EQ(t.filledButton.labelWeight, 800);
    EXPECT_EQ(t.iconButtonRadius, 8);

    EXPECT_EQ(t.input.fill.rgba(), 0xFF141824u);
    EXPECT_EQ(t.input.contentPadding, QMargins(14, 10, 14, 10));
    EXPECT_FALSE(t.input.dense);
    EXPECT_EQ(t.input.radius, 12);
    EXPECT_EQ(t.input.border.rgba(), qRgba(255, 255, 255, 15));
    // The focused field uses the standard dark primary, not the accent.
    EXPECT_EQ(t.input.focusedBorder.rgba(), qRgba(0xD0, 0xBC, 0xFF, 153));

    EXPECT_EQ(t.dialog.fill.rgba(), 0xFF191F2Du);
    EXPECT_FALSE(t.dialog.surfaceTint);
    EXPECT_EQ(t.dialog.radius, 18);
    EXPECT_EQ(t.dialog.border.rgba(), 0xFF262B3Eu);
    // The dialog sizes are literals of their own, separate from the text theme; the window scale
    // test relies on this 20 staying fixed.
    EXPECT_EQ(t.dialog.title.size, 20);
    EXPECT_EQ(t.dialog.title.weight, 900);
    EXPECT_EQ(t.dialog.title.color.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.dialog.content.size, 14);
    EXPECT_EQ(t.dialog.content.weight, 600);
    EXPECT_EQ(t.dialog.content.color.rgba(), 0xFF989FAFu);
    EXPECT_EQ(t.bottomSheet.fill.rgba(), 0xFF191F2Du);
    EXPECT_EQ(t.bottomSheet.topRadius, 18);
    EXPECT_FALSE(t.bottomSheet.border);
}

TEST(AppTheme, TextStyles)
{
    const AppTextTheme t = AppTheme::dark().text;
    const struct {
        const char *name;
        AppTextStyle style;
        double size;
        int weight;
        double spacing;
    } cases[] = {
        {"headlineMedium", t.headlineMedium, 34, 900, -1.1}, {"headlineSmall", t.headlineSmall, 26, 800, -0.6},
        {"titleLarge", t.titleLarge, 20, 800, 0},           {"titleMedium", t.titleMedium, 16, 700, 0.15},
        {"bodyLarge", t.bodyLarge, 15, 400, 0.5},           {"bodyMedium", t.bodyMedium, 13.5, 400, 0.25},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(c.style.size, c.size) << c.name;
        EXPECT_EQ(c.style.weight, c.weight) << c.name;
        EXPECT_DOUBLE_EQ(c.style.letterSpacing, c.spacing) << c.name;
    }
    EXPECT_DOUBLE_EQ(t.bodyLarge.lineHeight, 1.45);
    EXPECT_DOUBLE_EQ(t.bodyMedium.lineHeight, 1.45);
    // lineHeight is a multiplier of the font size, so the pixel height here is 19.575 and grows
    // with the size.
    EXPECT_DOUBLE_EQ(t.bodyMedium.lineHeightPixels(), 13.5 * 1.45);
}

TEST(AppDensity, ScaleIsClamped)
{
    // Finite values are held between 0.7 and 1.2. NaN and infinity fall back to the neutral 1.0
    // instead; a plain clamp would turn infinity into 1.2 and could let NaN through into the font
    // sizes.
    const struct {
        double in, out;
    } cases[] = {{0.5, 0.7}, {0.7, 0.7}, {0.95, 0.95}, {1.2, 1.2}, {2, 1.2},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0},
                 {std::numeric_limits<double>::infinity(), 1.0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(AppDensity::clampScale(c.in), c.out) << c.in;
}

TEST(AppThemeContext, WindowScaleAppliesToTextStylesOnly)
{
    QWidget window;
    // Declared after its parent so that it is destroyed first and detaches itself. In the other
    // order the window would try to delete a child that lives on the stack.
    QWidget child(&window);
    AppThemeContext *scope = AppThemeContext::install(&window);
    // Attached after install and before the loop, so the count covers only the scale changes made
    // below.
    QSignalSpy changed(scope, &AppThemeContext::changed);

    // The row order matters. 0.4 follows 0.7 so that it clamps to the value already in force, and
    // 1.0 comes last because the final check expects it. The sizes are the unscaled ones times the
    // clamped scale: 13.5 × 0.7 = 9.45 and 34 × 1.2 = 40.8.
    const struct {
        double scale, bodyMedium, headlineMedium;
    } cases[] = {{0.7, 9.45, 23.8}, {0.4, 9.45, 23.8}, {1.2, 16.2, 40.8}, {1.0, 13.5, 34}};
    for (const auto &c : cases) {
        AppThemeContext::setDisplayScale(&window, c.scale);
        // Fetched again on each pass, since a theme obtained earlier is a separate value and would
        // still hold the old sizes.
        const AppTheme t = AppThemeContext::of(&child);
        EXPECT_NEAR(t.text.bodyMedium.size, c.bodyMedium, 1e-9) << c.scale;
        EXPECT_NEAR(t.text.headlineMedium.size, c.headlineMedium, 1e-9) << c.scale;
        // Sizes set by components themselves stay put.
        EXPECT_EQ(t.dialog.title.size, 20);
        EXPECT_EQ(t.input.contentPadding, QMargins(14, 10, 14, 10));
    }
    // 0.4 clamps to 0.7, the value already set: no change is announced for it.
    EXPECT_EQ(changed.count(), 3);
    // Asked through the child, so the answer has to come from its window.
    EXPECT_DOUBLE_EQ(AppThemeContext::displayScale(&child), 1.0);
}

TEST(AppThemeContext, ScaleChangeReachesChildrenAsFontChange)
{
    // Counts font changes by overriding a virtual method. It declares no signals or slots, so it
    // needs no Q_OBJECT, which a local class could not use.
    struct FontWatcher : QWidget {
        using QWidget::QWidget;
        int fontChanges = 0;
        void changeEvent(QEvent *e) override
        {
            if (e->type() == QEvent::FontChange)
                ++fontChanges;
            // The base class must still see the event, or QWidget's own reaction to the change is
            // lost.
            QWidget::changeEvent(e);
        }
    };
    QWidget window;
    AppThemeContext::install(&window);
    FontWatcher child(&window);
    AppThemeContext::setDisplayScale(&window, 1.2);
    // No event loop runs in between, so the change must arrive during the call itself. More than
    // one notification is acceptable.
    EXPECT_GE(child.fontChanges, 1);
    EXPECT_EQ(window.palette().color(QPalette::Window).rgba(), 0xFF0A0D14u);
}

TEST(AppThemeContext, WidgetOutsideAThemedWindowGetsTheDefaults)
{
    QWidget bare;
    EXPECT_TRUE(AppThemeContext::appTokens(&bare) == AppThemeTokens::defaults());
    // A null widget takes the same fallback as an unthemed one.
    EXPECT_TRUE(AppThemeContext::appTokens(nullptr) == AppThemeTokens::defaults());
    EXPECT_DOUBLE_EQ(AppThemeContext::textTheme(&bare).bodyMedium.size, 13.5);

    // Two windows keep their own themes.
    QWidget a, b;
    // A copy, so the red accent stays with this theme and the next call to dark() is unaffected.
    AppTheme custom = AppTheme::dark();
    custom.tokens.accent = QColor(Qt::red);
    AppThemeContext::install(&a, custom);
    AppThemeContext::install(&b);
    QWidget inA(&a);
    // The second install must not replace the first: the lookup climbs from inA to its own window.
    EXPECT_EQ(AppThemeContext::appTokens(&inA).accent, QColor(Qt::red));
    EXPECT_EQ(AppThemeContext::appTokens(&b).accent.rgba(), 0xFF6D4AFFu);
}

TEST(AppFonts, ShippedFontsRegisterFromTheAssetFolder)
{
    // Fatal, because the family checks below mean nothing without the fonts. QStringLiteral
    // accepts only a literal, so the macro must expand to a quoted string.
    ASSERT_TRUE(AppFonts::registerFrom(QStringLiteral(KESTRO_TEST_ASSETS_DIR)));
    // A second registration adds nothing and still succeeds.
    ASSERT_TRUE(AppFonts::registerFrom(QStringLiteral(KESTRO_TEST_ASSETS_DIR)));
    const QStringList families = QFontDatabase::families();
    for (const QString &family : {AppFonts::textFamily, AppFonts::arabicFamily, AppFonts::iconFamily})
        EXPECT_TRUE(families.contains(family)) << family.toStdString();

    // QFont::family() merely repeats the requested name. QFontInfo reports the font actually
    // matched, so a silent substitution fails here.
    QFont heavy = AppTheme::dark().text.headlineMedium.font();
    EXPECT_EQ(QFontInfo(heavy).family(), AppFonts::textFamily);
    EXPECT_EQ(QFontInfo(AppFonts::iconFont(24)).family(), AppFonts::iconFamily);

    // A missing folder must report failure even though the fonts are already registered by the
    // calls above.
    EXPECT_FALSE(AppFonts::registerFrom(QStringLiteral("/nonexistent-assets")));
}

} // namespace
} // namespace kestro
