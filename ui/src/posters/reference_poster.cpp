#include "posters/reference_poster.h"

#include "core/theme/app_theme_context.h"
#include "text/kestro_label.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

QColor ReferencePosterFallback::baseColor(const QString &title)
{
    static const QRgb palette[] = {0xFF493078, 0xFF294B60, 0xFF38447C, 0xFF593653};
    quint64 seed = 0;
    // The sum ignores order, so titles with the same letters share a colour, and an empty title
    // gets the first one. "Up" gives 85 + 112 = 197, and 197 % 4 = 1 picks the second.
    for (const QChar unit : title)
        seed += unit.unicode();
    return QColor::fromRgba(palette[seed % 4]);
}

double ReferencePosterFallback::titleSize(double boxWidth)
{
    // A box 100 wide gives 11, raised to 12; 200 gives 22; 300 gives 33, cut to 26.
    return std::clamp(0.11 * boxWidth, 12.0, 26.0);
}

AppTextStyle ReferencePosterFallback::titleStyle(const AppTextTheme &text, double boxWidth)
{
    AppTextStyle style = text.titleLarge;
    style.color = QColor::fromRgba(0xFFF2F3F7);
    style.weight = 800;
    style.lineHeight = 1.12;
    style.size = titleSize(boxWidth);
    return style;
}

void ReferencePosterFallback::paint(QPainter &painter, const QRectF &box, const QString &title, bool showTitle,
                                    const AppTextTheme &text, Qt::LayoutDirection direction)
{
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, baseColor(title));
    gradient.setColorAt(1, QColor::fromRgba(0xFF121421));
    painter.fillRect(box, gradient);
    if (!showTitle || title.isEmpty())
        return;
    const double pad = inset(box.width());
    const QRectF area = box.adjusted(pad, pad, -pad, -pad);
    // With an inset of 9, a box 18 wide or less has no room for text and keeps just the gradient.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const AppTextStyle style = titleStyle(text, box.width());
    const QFont font = style.font();
    const double line = style.lineHeightPixels();

    // At most three lines, the last one ending in an ellipsis when the title is longer.
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(KestroLabel::contentDirection(title, direction));
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < 3) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The width must be set before the line's length is read, because setting it is what
        // breaks the text.
        textLine.setLineWidth(area.width());
        lines.append(title.mid(textLine.textStart(), textLine.textLength()).trimmed());
        // Only a third line with text left over is elided. It is cut from the whole remaining
        // title, not from the wrapped line, which would already fit and get no ellipsis.
        if (lines.size() == 3 && textLine.textStart() + textLine.textLength() < title.size()) {
            const QFontMetricsF metrics(font);
            lines.last() = metrics.elidedText(title.mid(textLine.textStart()), Qt::ElideRight, area.width());
        }
    }
    layout.endLayout();

    painter.save();
    painter.setFont(font);
    painter.setPen(style.color);
    painter.setLayoutDirection(KestroLabel::contentDirection(title, direction));
    // AlignAbsolute stops Qt from swapping left and right under the painter's layout direction, so
    // the side follows direction alone.
    const int align =
        (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // Lines are stacked up from the bottom edge: two lines of 20 above a bottom of 100 start at 60
    // and 80.
    double y = area.bottom() - line * lines.size();
    for (const QString &text : std::as_const(lines)) {
        painter.drawText(QRectF(area.left(), y, area.width(), line), align | Qt::TextSingleLine, text);
        y += line;
    }
    painter.restore();
}

ReferencePosterFallbackView::ReferencePosterFallbackView(const QString &title, bool showTitle, QWidget *parent)
    : QWidget(parent), _title(title), _showTitle(showTitle)
{
}

void ReferencePosterFallbackView::setTitle(const QString &title)
{
    _title = title;
    update();
}

void ReferencePosterFallbackView::setShowTitle(bool showTitle)
{
    _showTitle = showTitle;
    update();
}

void ReferencePosterFallbackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ReferencePosterFallback::paint(painter, rect(), _title, _showTitle, AppThemeContext::textTheme(this),
                                   layoutDirection());
}

} // namespace kestro
