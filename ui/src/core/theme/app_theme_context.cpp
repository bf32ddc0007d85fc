/*
 * Keeps one theme scope per window, holding the theme as installed and a copy with its texts
 * scaled. install and setDisplayScale change the theme or the scale and pass through apply(),
 * which rebuilds the scaled copy and pushes palette and font to the window. The static readers
 * look the scope up from a widget and return values from the scaled copy, or built-in defaults
 * when there is no scope.
 */
#include "core/theme/app_theme_context.h"

#include "core/window_scope.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr const char *scopeProperty = "_kestro_theme_context";

const AppTheme &defaultTheme()
{
    static const AppTheme theme = AppTheme::dark();
    return theme;
}

} // namespace

double AppDensity::clampScale(double scale)
{
    // Infinity is turned away along with NaN; std::clamp would hand a NaN straight back.
    if (!std::isfinite(scale))
        return defaultScale;
    return std::clamp(scale, minimumScale, maximumScale);
}

// As a QObject child of the window, the scope is deleted along with it.
AppThemeContext::AppThemeContext(QWidget *window) : QObject(window), _window(window) {}

AppThemeContext *AppThemeContext::install(QWidget *window, const AppTheme &theme)
{
    auto *scope = ownWindowScope<AppThemeContext>(window, scopeProperty);
    if (!scope) {
        scope = new AppThemeContext(window);
        attachWindowScope(window, scopeProperty, scope);
    }
    scope->_base = theme;
    scope->apply();
    return scope;
}

void AppThemeContext::setDisplayScale(QWidget *window, double scale)
{
    auto *scope = ownWindowScope<AppThemeContext>(window, scopeProperty);
    // A window without a theme gets the dark one first, so that the scale has a scope to live in;
    // a later install replaces the theme and keeps the scale.
    if (!scope)
        scope = install(window);
    const double clamped = AppDensity::clampScale(scale);
    // Compared after clamping: asking for 1.5 while at 1.2 changes nothing and emits no changed().
    if (clamped == scope->_scale)
        return;
    scope->_scale = clamped;
    scope->apply();
}

void AppThemeContext::apply()
{
    // Scaling starts from _base, so factors do not pile up: 13.5 at 0.7 and then at 1.2 gives
    // 16.2, not 11.34.
    _scaled = _base.withTextScale(_scale);

    QPalette palette = _window->palette();
    const AppThemeTokens &t = _scaled.tokens;
    palette.setColor(QPalette::Window, _scaled.pageBackground);
    palette.setColor(QPalette::WindowText, _scaled.colors.onSurface);
    palette.setColor(QPalette::Base, _scaled.input.fill);
    palette.setColor(QPalette::AlternateBase, t.cardFill);
    palette.setColor(QPalette::Text, _scaled.colors.onSurface);
    palette.setColor(QPalette::PlaceholderText, t.textMuted);
    palette.setColor(QPalette::Button, t.controlFill);
    palette.setColor(QPalette::ButtonText, t.textPrimary);
    palette.setColor(QPalette::Highlight, t.accent);
    palette.setColor(QPalette::HighlightedText, t.onAccent);
    palette.setColor(QPalette::ToolTipBase, t.raisedFill);
    palette.setColor(QPalette::ToolTipText, t.textPrimary);
    // The two-argument setColor writes all colour groups, so the Disabled entries must follow it
    // or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, t.disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, t.disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, t.disabled);
    _window->setPalette(palette);
    _window->setFont(_scaled.text.bodyMedium.font());
    // Emitted last, so that listeners find the new theme, palette and font in place.
    emit changed();
}

AppThemeContext *AppThemeContext::find(const QWidget *widget)
{
    return findWindowScope<AppThemeContext>(widget, scopeProperty);
}

AppTheme AppThemeContext::of(const QWidget *widget)
{
    // The result is a copy, so a caller that keeps it does not see later theme or scale changes.
    const AppThemeContext *scope = find(widget);
    return scope ? scope->_scaled : defaultTheme();
}

AppThemeTokens AppThemeContext::appTokens(const QWidget *widget)
{
    const AppThemeContext *scope = find(widget);
    return scope ? scope->_scaled.tokens : AppThemeTokens::defaults();
}

AppTextTheme AppThemeContext::textTheme(const QWidget *widget)
{
    const AppThemeContext *scope = find(widget);
    return scope ? scope->_scaled.text : defaultTheme().text;
}

double AppThemeContext::displayScale(const QWidget *widget)
{
    const AppThemeContext *scope = find(widget);
    return scope ? scope->_scale : AppDensity::defaultScale;
}

} // namespace kestro
