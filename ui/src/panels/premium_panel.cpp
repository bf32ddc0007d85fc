/*
 * Paints a rounded, outlined box behind one optional child widget, which a layout keeps inside the
 * given padding.
 */
#include "panels/premium_panel.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

PremiumPanel::PremiumPanel(QWidget *child, QMargins padding, double radius, std::optional<QColor> fill, QWidget *parent)
    : QWidget(parent), _child(child), _radius(radius), _fill(std::move(fill))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
}

// The requested radius is stored unchanged and limited on reading: 20 gives 14, and 4 gives 8.
double PremiumPanel::radius() const
{
    return std::clamp(_radius, minimumRadius, maximumRadius);
}

// Without an own fill the theme is asked on each call, so a repaint picks up its current colour.
QColor PremiumPanel::fill() const
{
    return _fill.value_or(AppThemeContext::appTokens(this).cardFill);
}

// Passing std::nullopt returns the panel to the theme's card fill.
void PremiumPanel::setFill(std::optional<QColor> fill)
{
    _fill = std::move(fill);
    update();
}

void PremiumPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintKestroBox(painter, QRectF(rect()), radius(), fill(), {AppThemeContext::appTokens(this).outline, 1});
}

} // namespace kestro
