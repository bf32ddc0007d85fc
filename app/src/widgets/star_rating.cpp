/*
 * Turns a catalog's rating text into a small badge and paints it. Every path goes through
 * StarRating::value(), so the size, the painting and the accessible name agree on when there is
 * nothing to show. The painting needs no widget, so other painters can draw the badge too, while
 * StarRatingView wraps it for use in layouts.
 */
#include "widgets/star_rating.h"

#include "core/theme/app_theme.h"
#include "kit/kestro_icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

constexpr double starSize = 13;
constexpr double gapAfterStar = 5;
constexpr double padX = 5;
constexpr double padY = 3;
// The star of the icon font.
constexpr KestroIcon starIcon{0xe838};

AppTextStyle valueStyle()
{
    AppTextStyle style;
    style.size = 11;
    style.weight = 700;
    style.lineHeight = 1.2;
    style.color = QColor::fromRgba(0xFFFFD99B);
    return style;
}

} // namespace

std::optional<double> StarRating::value(const std::optional<QString> &rating)
{
    if (!rating)
        return std::nullopt;
    const QString text = QString(*rating).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0 || number > 10)
        return std::nullopt;
    return number;
}

QString StarRating::text(double value)
{
    return QString::number(value, 'f', 2);
}

QString StarRating::accessibleLabel(double value)
{
    return text(value) + QStringLiteral(" / 10");
}

QSizeF StarRating::sizeFor(const std::optional<QString> &rating)
{
    const auto number = value(rating);
    if (!number)
        return {0, 0};
    const AppTextStyle style = valueStyle();
    const QFontMetricsF metrics(style.font());
    // The text width is rounded up so that the digits are not clipped: 24.3 counts as 25, which
    // makes 5 + 13 + 5 + 25 + 5 = 53.
    const double width = padX + starSize + gapAfterStar + std::ceil(metrics.horizontalAdvance(text(*number))) + padX;
    const double height = std::max(starSize, std::ceil(style.lineHeightPixels())) + 2 * padY;
    return {width, height};
}

QRectF StarRating::paint(QPainter &painter, QPointF topLeft, const std::optional<QString> &rating)
{
    // Returns before the painter is touched; after this point save() and restore() keep its state
    // unchanged for the caller.
    const auto number = value(rating);
    if (!number)
        return {};
    const QRectF box(topLeft, sizeFor(rating));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(0xFF281F13);
    fill.setAlphaF(0.9);
    QColor border = QColor::fromRgba(0xFFFFBF69);
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The inset of half a pixel keeps the border, one pixel wide and centred on its path, inside
    // the returned box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QRectF star(box.left() + padX, box.center().y() - starSize / 2, starSize, starSize);
    paintKestroIcon(painter, star, starIcon, starSize, QColor::fromRgba(0xFFFFBF69));
    const AppTextStyle style = valueStyle();
    painter.setFont(style.font());
    painter.setPen(style.color);
    // In a right-to-left painter AlignLeft would be mirrored, so the direction is set for the
    // text.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(QRectF(star.right() + gapAfterStar, box.top(), box.right() - padX - star.right() - gapAfterStar,
                            box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text(*number));
    painter.restore();
    return box;
}

StarRatingView::StarRatingView(const std::optional<QString> &rating, QWidget *parent) : QWidget(parent)
{
    // Leaves the corners outside the rounded box clear, so what lies behind the view shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    setRating(rating);
}

void StarRatingView::setRating(const std::optional<QString> &rating)
{
    _rating = rating;
    const auto number = StarRating::value(rating);
    // Without a valid rating the name is cleared, so no earlier rating is still read out, and the
    // size hint falls to zero.
    setAccessibleName(number ? StarRating::accessibleLabel(*number) : QString());
    updateGeometry();
    update();
}

QSize StarRatingView::sizeHint() const
{
    return StarRating::sizeFor(_rating).toSize();
}

void StarRatingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    StarRating::paint(painter, QPointF(0, 0), _rating);
}

} // namespace kestro
