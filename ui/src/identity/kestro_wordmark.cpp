/*
 * Draws a two-coloured name as one line of text that shrinks to its box. line() is built anew from
 * the current theme on each call, so measuring, scaling and painting agree and there is no cache
 * to refresh.
 */
#include "identity/kestro_wordmark.h"

#include "core/theme/app_theme_context.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

namespace kestro {

KestroWordmark::KestroWordmark(double height, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), _height(height), _alignment(alignment)
{
    setObjectName(QStringLiteral("wordmark"));
    setAccessibleName(firstRun + secondRun);
    // Clicks go through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

KestroFittedLine KestroWordmark::line() const
{
    AppTextStyle style;
    style.size = _height;
    style.weight = 700;
    style.letterSpacing = -0.7;
    style.lineHeight = 1.05;
    // The theme's brightness changes the first run's colour; the second keeps its own.
    const bool dark = AppThemeContext::of(this).darkBrightness;
    const QColor first = dark ? QColor(Qt::white) : QColor::fromRgba(firstColorOnLight);
    return KestroFittedLine(style.font(), {{firstRun, first}, {secondRun, QColor::fromRgba(secondColor)}},
                            style.lineHeightPixels());
}

double KestroWordmark::scale() const
{
    return line().scaleFor(QSizeF(size()));
}

QSize KestroWordmark::sizeHint() const
{
    const QSizeF natural = line().naturalSize();
    // Rounded up: 101.2 becomes 102, as a box of 101 would make the line shrink.
    return QSize(static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height())));
}

void KestroWordmark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    line().paint(painter, QRectF(rect()), QStyle::visualAlignment(layoutDirection(), _alignment));
}

} // namespace kestro
