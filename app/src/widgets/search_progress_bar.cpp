/*
 * Paints a still bar 3 pixels high: the accent colour at quarter opacity over the full width, then
 * solid accent on the left third, such as 100 of 300 pixels.
 */
#include "widgets/search_progress_bar.h"

#include "core/theme/app_theme_context.h"

#include <QPainter>

namespace kestro {

SearchProgressBar::SearchProgressBar(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setFixedHeight(3);
}

void SearchProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    painter.fillRect(rect(), withOpacity(tokens.accent, 0.25));
    painter.fillRect(QRect(0, 0, width() / 3, height()), tokens.accent);
}

} // namespace kestro
