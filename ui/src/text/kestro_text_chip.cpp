/*
 * Draws a short text centred on a rounded fill and sizes itself to that text. sizeHint() and
 * paintEvent() share chipFont(), so the text is measured in the font it is drawn with; theme
 * colours are looked up at each paint.
 */
#include "text/kestro_text_chip.h"

#include "core/theme/app_theme_context.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestro {

KestroTextChip::KestroTextChip(Style style, const QString &text, QWidget *parent)
    : QWidget(parent), _style(std::move(style)), _text(text)
{
    // Fixed both ways, so a layout gives the chip its sizeHint() and setText() must call
    // updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KestroTextChip::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

QFont KestroTextChip::chipFont() const
{
    return AppThemeContext::textTheme(this).labelSmall.withSize(_style.textSize).withWeight(_style.weight).font();
}

QSize KestroTextChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    // Padding counts on both sides and the sum is rounded up: text 20.4 wide with padding 7 gives
    // 34.4, so 35.
    return QSize(int(std::ceil(metrics.horizontalAdvance(_text) + 2 * _style.horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * _style.verticalPadding)));
}

void KestroTextChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_style.fill.value_or(tokens.controlFill));
    painter.drawRoundedRect(QRectF(rect()), _style.radius, _style.radius);
    painter.setFont(chipFont());
    painter.setPen(_style.color.value_or(tokens.textSecondary));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, _text);
}

} // namespace kestro
