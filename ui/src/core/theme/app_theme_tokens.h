#pragma once

#include <QColor>
#include <QList>

namespace kestro {

// The named colours of the dark theme. Every view component of the application reads its colours
// from here (through AppThemeContext::appTokens of its widget) instead of writing colour values
// itself. The default-constructed set is the one the theme installs.
struct AppThemeTokens {
    QColor accent = QColor::fromRgba(0xFF6D4AFF);
    QColor selectionAccent = QColor::fromRgba(0xFF6D4AFF);
    QColor cardFill = QColor::fromRgba(0xFF161A26);
    QColor raisedFill = QColor::fromRgba(0xFF191F2D);
    QColor controlFill = QColor::fromRgba(0xFF262B3E);
    QColor paneFill = QColor::fromRgba(0xFF10131B);
    QColor mutedFill = QColor::fromRgba(0xFF191F2D);
    QColor overlay = QColor::fromRgba(0xF212151D);
    QColor scrim = QColor::fromRgba(0xB3000000);
    QColor textPrimary = QColor::fromRgba(0xFFFFFFFF);
    QColor textMuted = QColor::fromRgba(0xFF989FAF);
    QColor textSecondary = QColor::fromRgba(0xD9FFFFFF);
    QColor textTertiary = QColor::fromRgba(0xB3FFFFFF);
    QColor onAccent = QColor::fromRgba(0xFFFFFFFF);
    QColor outline = QColor::fromRgba(0xFF262B3E);
    QColor hoverBorder = QColor::fromRgba(0xFF6D4AFF);
    QColor focusBorder = QColor::fromRgba(0xFF6D4AFF);
    QColor hoverFill = QColor::fromRgba(0x147C4DFF);
    QColor disabled = QColor::fromRgba(0xFF697186);
    QColor success = QColor::fromRgba(0xFF56D084);
    QColor warning = QColor::fromRgba(0xFFF3C15A);
    QColor danger = QColor::fromRgba(0xFFFF8A8A);
    QColor shadow = QColor::fromRgba(0x4D000000);
    QList<QColor> brandGradient{QColor::fromRgba(0xFF6A3BFF), QColor::fromRgba(0xFF6D4AFF),
                                QColor::fromRgba(0xFF6D4AFF)};

    // The built-in set: what a widget outside any themed window gets.
    static const AppThemeTokens &defaults();

    // Every colour moved linearly towards other's at t (0 gives this set, 1 gives other's); the
    // gradient element by element over this set's length.
    AppThemeTokens lerp(const AppThemeTokens &other, double t) const;
};

bool operator==(const AppThemeTokens &a, const AppThemeTokens &b);

// Linear interpolation of two colours per channel (alpha included), each channel truncated to an
// integer in 0..255.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// The colour with its alpha set to opacity (0..1) of full, rounded to the nearest step.
QColor withOpacity(const QColor &color, double opacity);

} // namespace kestro
