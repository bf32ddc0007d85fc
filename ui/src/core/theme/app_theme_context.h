#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_tokens.h"

#include <QObject>

class QWidget;

namespace kestro {

// The display scale of the interface texts: the user's "display size", kept within 0.7..1.2 (1.0 when
// the value is not a number).
struct AppDensity {
    static constexpr double minimumScale = 0.7;
    static constexpr double maximumScale = 1.2;
    static constexpr double defaultScale = 1.0;
    static double clampScale(double scale);
};

// The theme of one window. The root view (and the floating window) install it on their top-level
// widget; every widget below reads it with of(this) or appTokens(this) while painting. A widget that
// is in no themed window gets the built-in dark theme, never nothing.
//
// setDisplayScale re-derives the text styles at once: the window's font changes, so every child
// receives QEvent::FontChange (re-lay out there), and the scope's changed() signal fires.
class AppThemeContext : public QObject {
    Q_OBJECT
public:
    // Installs theme on window (replacing an earlier one), with the current display scale kept.
    // Also sets the window's palette and base font so plain Qt widgets follow the theme.
    static AppThemeContext *install(QWidget *window, const AppTheme &theme = AppTheme::dark());
    static void setDisplayScale(QWidget *window, double scale);

    // The scope of the nearest themed ancestor (the widget itself included), or null.
    static AppThemeContext *find(const QWidget *widget);

    // The theme of the nearest themed window, text styles already scaled by its display scale.
    static AppTheme of(const QWidget *widget);
    static AppThemeTokens appTokens(const QWidget *widget);
    static AppTextTheme textTheme(const QWidget *widget);
    static double displayScale(const QWidget *widget);

    const AppTheme &baseTheme() const { return _base; }
    const AppTheme &scaledTheme() const { return _scaled; }
    double scale() const { return _scale; }

signals:
    void changed();

private:
    explicit AppThemeContext(QWidget *window);
    void apply();

    QWidget *_window;
    AppTheme _base;
    AppTheme _scaled;
    double _scale = AppDensity::defaultScale;
};

} // namespace kestro
