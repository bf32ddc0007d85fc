/*
 * Supplies the built-in colour set, blends two sets and compares them. AppThemeTokens::lerp hands
 * its colours to lerpColor, which works channel by channel through lerpChannel. Both lerp and the
 * comparison name the fields by hand, so a new token has to be added in each.
 */
#include "core/theme/app_theme_tokens.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

int lerpChannel(int a, int b, double t)
{
    // The cast drops the fraction: 10 to 13 at 0.5 is 11.5, stored as 11. The clamp matters when t
    // lies outside 0..1: 200 to 255 at 2 gives 310, held at 255.
    const double value = a + (b - a) * t;
    return std::clamp(static_cast<int>(value), 0, 255);
}

} // namespace

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    // An opacity of 0.22 gives 56.1 and so alpha 56; values outside 0..1 end at 0 or 255. The
    // colour's earlier alpha is replaced, not multiplied.
    result.setAlpha(std::clamp(static_cast<int>(std::lround(255.0 * opacity)), 0, 255));
    return result;
}

const AppThemeTokens &AppThemeTokens::defaults()
{
    // Initialised on first use and kept until the program ends, so callers may hold the reference.
    static const AppThemeTokens tokens;
    return tokens;
}

AppThemeTokens AppThemeTokens::lerp(const AppThemeTokens &other, double t) const
{
    // The result starts as the built-in set, so a colour left out below would keep its default
    // instead of blending.
    AppThemeTokens r;
    r.accent = lerpColor(accent, other.accent, t);
    r.selectionAccent = lerpColor(selectionAccent, other.selectionAccent, t);
    r.cardFill = lerpColor(cardFill, other.cardFill, t);
    r.raisedFill = lerpColor(raisedFill, other.raisedFill, t);
    r.controlFill = lerpColor(controlFill, other.controlFill, t);
    r.paneFill = lerpColor(paneFill, other.paneFill, t);
    r.mutedFill = lerpColor(mutedFill, other.mutedFill, t);
    r.overlay = lerpColor(overlay, other.overlay, t);
    r.scrim = lerpColor(scrim, other.scrim, t);
    r.textPrimary = lerpColor(textPrimary, other.textPrimary, t);
    r.textMuted = lerpColor(textMuted, other.textMuted, t);
    r.textSecondary = lerpColor(textSecondary, other.textSecondary, t);
    r.textTertiary = lerpColor(textTertiary, other.textTertiary, t);
    r.onAccent = lerpColor(onAccent, other.onAccent, t);
    r.outline = lerpColor(outline, other.outline, t);
    r.hoverBorder = lerpColor(hoverBorder, other.hoverBorder, t);
    r.focusBorder = lerpColor(focusBorder, other.focusBorder, t);
    r.hoverFill = lerpColor(hoverFill, other.hoverFill, t);
    r.disabled = lerpColor(disabled, other.disabled, t);
    r.success = lerpColor(success, other.success, t);
    r.warning = lerpColor(warning, other.warning, t);
    r.danger = lerpColor(danger, other.danger, t);
    r.shadow = lerpColor(shadow, other.shadow, t);
    // The built-in stops have to go first, otherwise the blended ones would be appended behind
    // them.
    r.brandGradient.clear();
    for (qsizetype i = 0; i < brandGradient.size(); ++i) {
        // A shorter other list leaves the remaining stops as they are.
        const QColor &target = i < other.brandGradient.size() ? other.brandGradient.at(i) : brandGradient.at(i);
        // A stop blended with itself comes back unchanged; stops of the other list beyond this
        // one's length are not used.
        r.brandGradient.append(lerpColor(brandGradient.at(i), target, t));
    }
    return r;
}

bool operator==(const AppThemeTokens &a, const AppThemeTokens &b)
{
    // AppTheme's defaulted comparison reaches its tokens through this operator, so themes
    // differing only in a field missing here would compare equal. Gradients match only with the
    // same stops in the same order.
    return a.accent == b.accent && a.selectionAccent == b.selectionAccent && a.cardFill == b.cardFill
        && a.raisedFill == b.raisedFill && a.controlFill == b.controlFill && a.paneFill == b.paneFill
        && a.mutedFill == b.mutedFill && a.overlay == b.overlay && a.scrim == b.scrim
        && a.textPrimary == b.textPrimary && a.textMuted == b.textMuted && a.textSecondary == b.textSecondary
        && a.textTertiary == b.textTertiary && a.onAccent == b.onAccent && a.outline == b.outline
        && a.hoverBorder == b.hoverBorder && a.focusBorder == b.focusBorder && a.hoverFill == b.hoverFill
        && a.disabled == b.disabled && a.success == b.success && a.warning == b.warning
        && a.danger == b.danger && a.shadow == b.shadow && a.brandGradient == b.brandGradient;
}

} // namespace kestro
