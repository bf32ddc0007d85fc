/*
 * Builds the dark theme as a plain value and converts its text styles to QFonts. AppTheme::dark
 * starts from the standard type scale, overrides some styles and then derives the dialog styles
 * from the result, so the order of its blocks matters. withTextScale returns a scaled copy and
 * leaves its source alone, while AppTextStyle::font turns logical pixels into points only when a
 * font is asked for.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestro {

namespace {

// QFont sizes are in points; the theme's sizes are logical pixels.
double pointsPerLogicalPixel()
{
    // Without a screen 96 dpi is assumed, giving 72 / 96 = 0.75, the same factor used when a
    // screen reports no positive dpi.
    double dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return dpi > 0 ? 72.0 / dpi : 0.75;
}

AppTextStyle style(double size, int weight, double letterSpacing, double lineHeight)
{
    AppTextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.lineHeight = lineHeight;
    return s;
}

// The standard type scale (sizes, weights, tracking and line heights), before the application's own
// styles replace some of them.
AppTextTheme standardTextTheme()
{
    AppTextTheme t;
    // Line heights are written as pixels over size, so multiplying by the size gives the pixels
    // back: 57 × 64/57 = 64.
    t.displayLarge = style(57, 400, -0.25, 64.0 / 57);
    t.displayMedium = style(45, 400, 0, 52.0 / 45);
    t.displaySmall = style(36, 400, 0, 44.0 / 36);
    t.headlineLarge = style(32, 400, 0, 40.0 / 32);
    t.headlineMedium = style(28, 400, 0, 36.0 / 28);
    t.headlineSmall = style(24, 400, 0, 32.0 / 24);
    t.titleLarge = style(22, 400, 0, 28.0 / 22);
    t.titleMedium = style(16, 500, 0.15, 24.0 / 16);
    t.titleSmall = style(14, 500, 0.1, 20.0 / 14);
    t.bodyLarge = style(16, 400, 0.5, 24.0 / 16);
    t.bodyMedium = style(14, 400, 0.25, 20.0 / 14);
    t.bodySmall = style(12, 400, 0.4, 16.0 / 12);
    t.labelLarge = style(14, 500, 0.1, 20.0 / 14);
    t.labelMedium = style(12, 500, 0.5, 16.0 / 12);
    t.labelSmall = style(11, 500, 0.5, 16.0 / 11);
    return t;
}

} // namespace

QFont AppTextStyle::font() const
{
    QFont f;
    f.setFamilies(AppFonts::textFamilies());
    // At 96 dpi a 14-pixel style becomes 14 × 0.75 = 10.5 points; the floating-point setter keeps
    // the half.
    f.setPointSizeF(size * pointsPerLogicalPixel());
    f.setWeight(static_cast<QFont::Weight>(weight));
    // Always set, also when 0: a painter resolves the font against its widget's font, and the window's
    // base font may have a spacing of its own that would otherwise widen this text past its measure.
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

AppTextTheme AppTextTheme::scaled(double factor) const
{
    AppTextTheme t = *this;
    // The pointers refer to the copy, so this theme's own styles stay untouched. Only the size
    // changes: the line height is a multiple and grows with it, while letter spacing keeps its
    // pixels. A style added to AppTextTheme has to be listed here too, or it would ignore the
    // scale.
    for (AppTextStyle *s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge,
                            &t.headlineMedium, &t.headlineSmall, &t.titleLarge, &t.titleMedium,
                            &t.titleSmall, &t.bodyLarge, &t.bodyMedium, &t.bodySmall, &t.labelLarge,
                            &t.labelMedium, &t.labelSmall})
        s->size *= factor;
    return t;
}

AppTheme AppTheme::withTextScale(double factor) const
{
    AppTheme t = *this;
    t.text = text.scaled(factor);
    return t;
}

AppTheme AppTheme::dark()
{
    AppTheme t;
    t.fontFamilies = AppFonts::textFamilies();
    t.darkBrightness = true;

    // The literals are 0xAARRGGBB; fromRgba keeps the leading alpha byte.
    t.colors.primary = QColor::fromRgba(0xFF6D4AFF);
    t.colors.onPrimary = QColor::fromRgba(0xFFFFFFFF);
    t.colors.surface = QColor::fromRgba(0xFF161A26);
    t.colors.onSurface = QColor::fromRgba(0xFFF2F3F7);
    t.colors.surfaceContainerHighest = QColor::fromRgba(0xFF262B3E);
    t.colors.surfaceContainerHigh = QColor::fromRgba(0xFF2B2930);
    t.colors.onSurfaceVariant = QColor::fromRgba(0xFFCAC4D0);
    t.colors.outlineVariant = QColor::fromRgba(0xFF49454F);
    t.colors.baseDarkPrimary = QColor::fromRgba(0xFFD0BCFF);

    t.pageBackground = QColor::fromRgba(0xFF0A0D14);
    t.focusColor = withOpacity(QColor::fromRgba(0xFF6D4AFF), 0.22);

    AppTextTheme text = standardTextTheme();
    // Setting the size alone keeps the standard line multiple: 34 × 36/28 is about 43.7 pixels, up
    // from 36.
    text.headlineMedium.size = 34;
    text.headlineMedium.weight = 900;
    text.headlineMedium.letterSpacing = -1.1;
    text.headlineSmall.size = 26;
    text.headlineSmall.weight = 800;
    text.headlineSmall.letterSpacing = -0.6;
    text.titleLarge.size = 20;
    text.titleLarge.weight = 800;
    text.titleMedium.size = 16;
    text.titleMedium.weight = 700;
    text.bodyLarge.size = 15;
    text.bodyLarge.lineHeight = 1.45;
    text.bodyMedium.size = 13.5;
    text.bodyMedium.lineHeight = 1.45;
    t.text = text;

    t.card.fill = QColor::fromRgba(0xFF161A26);
    t.chip.fill = QColor::fromRgba(0xFF171E2D);

    t.input.fill = QColor::fromRgba(0xFF141824);
    t.input.border = withOpacity(QColor::fromRgba(0xFFFFFFFF), 0.06);
    // Reads the colour scheme, which therefore has to be filled before this point.
    t.input.focusedBorder = withOpacity(t.colors.baseDarkPrimary, 0.6);

    t.dialog.fill = QColor::fromRgba(0xFF191F2D);
    t.dialog.border = QColor::fromRgba(0xFF262B3E);
    // Both dialog styles copy the adjusted text styles, so they must come after the overrides. The
    // content keeps bodyMedium's 1.45 multiple: 14 × 1.45 = 20.3 pixels a line.
    t.dialog.title = text.titleLarge.withSize(20).withWeight(900).withColor(QColor::fromRgba(0xFFFFFFFF));
    t.dialog.content = text.bodyMedium.withSize(14).withWeight(600).withColor(QColor::fromRgba(0xFF989FAF));

    t.bottomSheet.fill = QColor::fromRgba(0xFF191F2D);

    t.tokens = AppThemeTokens();
    return t;
}

} // namespace kestro
