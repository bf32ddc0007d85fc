/*
 * Paints two small themed widgets, a card surface and a single icon, reading the theme at each
 * paint.
 */
#include "startup/startup_widgets.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"

#include <QPainter>

namespace kestro {

void StartupCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = AppThemeContext::of(this);
    // Without an outline the border is transparent and has width 0.
    paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.card.radius, theme.card.fill,
                   {_outline.value_or(QColor(Qt::transparent)), _outline ? 1.0 : 0.0});
}

StartupIcon::StartupIcon(KestroIcon icon, int size, QWidget *parent) : QWidget(parent), _icon(icon)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StartupIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The accent is looked up here, not stored, so an icon without its own colour follows the
    // theme when repainted.
    paintKestroIcon(painter, QRectF(rect()), _icon, width(), _color.value_or(AppThemeContext::appTokens(this).accent));
}

} // namespace kestro
