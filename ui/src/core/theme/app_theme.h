#pragma once

#include "core/theme/app_theme_tokens.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QStringList>

#include <optional>

namespace kestro {

// One text style of the theme: size in logical pixels, weight (100..900), letter spacing in logical
// pixels and the line height as a multiple of the size. font() gives the QFont to paint with: the
// application's families (Inter with the Arabic fallback) at exactly this size.
struct AppTextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 1.43;
    QColor color = QColor::fromRgba(0xFFF2F3F7);

    QFont font() const;
    // Height of one line in logical pixels (size × line height).
    double lineHeightPixels() const { return size * lineHeight; }
    AppTextStyle withSize(double s) const { AppTextStyle r = *this; r.size = s; return r; }
    AppTextStyle withWeight(int w) const { AppTextStyle r = *this; r.weight = w; return r; }
    AppTextStyle withColor(const QColor &c) const { AppTextStyle r = *this; r.color = c; return r; }
    bool operator==(const AppTextStyle &) const = default;
};

// The theme's text styles (the standard type scale, with the sizes and weights this application sets).
// scaled() multiplies every size by the display scale.
struct AppTextTheme {
    AppTextStyle displayLarge, displayMedium, displaySmall;
    AppTextStyle headlineLarge, headlineMedium, headlineSmall;
    AppTextStyle titleLarge, titleMedium, titleSmall;
    AppTextStyle bodyLarge, bodyMedium, bodySmall;
    AppTextStyle labelLarge, labelMedium, labelSmall;

    AppTextTheme scaled(double factor) const;
    bool operator==(const AppTextTheme &) const = default;
};

// The colours of the theme's standard roles (the named tokens are in AppThemeTokens).
struct AppColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHighest;
    // Roles the theme leaves to the scheme generated from the accent seed (dark tones).
    QColor surfaceContainerHigh;
    QColor onSurfaceVariant;
    QColor outlineVariant;
    // The standard dark primary before the accent replaced it; the focused input border uses it.
    QColor baseDarkPrimary;
    bool operator==(const AppColorScheme &) const = default;
};

struct AppFilledButtonTheme {
    QMargins padding{14, 10, 14, 10};
    double radius = 8;
    int labelWeight = 800;
    bool operator==(const AppFilledButtonTheme &) const = default;
};

struct AppCardTheme {
    QColor fill;
    double elevation = 0;
    double radius = 18;
    bool operator==(const AppCardTheme &) const = default;
};

struct AppChipTheme {
    QColor fill;
    bool border = false;
    double radius = 999; // fully rounded
    int labelWeight = 700;
    bool operator==(const AppChipTheme &) const = default;
};

struct AppInputTheme {
    QColor fill;
    QMargins contentPadding{14, 10, 14, 10};
    bool dense = false;
    bool floatingLabelAutomatic = true;
    bool floatingLabelAlignedToStart = true;
    double radius = 12;
    QColor border;        // default and enabled
    QColor focusedBorder; // the base dark primary at 60 %
    bool operator==(const AppInputTheme &) const = default;
};

struct AppDialogTheme {
    QColor fill;
    bool surfaceTint = false;
    double radius = 18;
    QColor border;
    AppTextStyle title;
    AppTextStyle content;
    bool operator==(const AppDialogTheme &) const = default;
};

struct AppBottomSheetTheme {
    QColor fill;
    bool surfaceTint = false;
    double topRadius = 18;
    bool border = false;
    bool operator==(const AppBottomSheetTheme &) const = default;
};

// The application's one look. AppTheme::dark() builds it; the root view and the floating window
// install it on their window with AppThemeContext::install, and widgets read it back with
// AppThemeContext::of(this). There is no light theme.
struct AppTheme {
    QStringList fontFamilies;
    bool darkBrightness = true;
    AppColorScheme colors;
    QColor pageBackground;
    QColor focusColor;
    AppTextTheme text;
    AppFilledButtonTheme filledButton;
    double iconButtonRadius = 8;
    AppCardTheme card;
    AppChipTheme chip;
    AppInputTheme input;
    AppDialogTheme dialog;
    AppBottomSheetTheme bottomSheet;
    AppThemeTokens tokens;

    // Built anew at each call.
    static AppTheme dark();

    // This theme with every style of its text theme scaled by factor; sizes that components set
    // themselves (the dialog's title and content, paddings, radii) stay as they are.
    AppTheme withTextScale(double factor) const;

    bool operator==(const AppTheme &) const = default;
};

} // namespace kestro
