/*
 * Breaks a text into lines for a given width, caches the result and paints it. Layouts ask
 * heightForWidth(), which counts the same shownLines() that paintEvent() draws, so the height
 * reserved and the lines drawn agree. Changes of text, style or line limit drop the cache through
 * forgetLines(), then ask for a new layout and a repaint; a change of alignment needs the repaint
 * alone.
 */
#include "text/kestro_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace kestro {

Qt::LayoutDirection KestroLabel::contentDirection(const QString &text, Qt::LayoutDirection fallback)
{
    // The first strong character decides, as for a paragraph of its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        // A character outside the basic plane takes two UTF-16 units, so the pair is joined before
        // its direction is looked up and its second half is skipped.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(code)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        // Digits, spaces and punctuation do not decide: "18+ ABC" runs left to right because of
        // the A.
        default:
            break;
        }
    }
    return fallback;
}

KestroLabel::KestroLabel(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KestroLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    forgetLines();
    updateGeometry();
    update();
}

void KestroLabel::setTextStyle(const AppTextStyle &style)
{
    _style = style;
    forgetLines();
    updateGeometry();
    update();
}

void KestroLabel::setMaxLines(int lines)
{
    // A negative limit becomes 0, which means no limit.
    _maxLines = std::max(0, lines);
    forgetLines();
    QSizePolicy policy = sizePolicy();
    // Kept in step with hasHeightForWidth(): a single line has one height at every width.
    policy.setHeightForWidth(_maxLines != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void KestroLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

int KestroLabel::lineHeight() const
{
    // Rounded up to whole pixels, and used as the step both for the height asked for and for
    // painting.
    return static_cast<int>(std::ceil(_style.lineHeightPixels()));
}

void KestroLabel::forgetLines() const
{
    for (BrokenLines &entry : _broken)
        entry = BrokenLines();
}

QStringList KestroLabel::shownLines(int width) const
{
    if (_text.isEmpty() || width <= 0)
        return {};
    // Measured again in another font (the families and the point size follow the application) or on
    // a screen of another density.
    const QFont font = _style.font();
    const int dpi = logicalDpiY();
    if (dpi != _brokenDpi || font != _brokenFont) {
        forgetLines();
        _brokenDpi = dpi;
        _brokenFont = font;
    }
    // An unused entry has width -1, which cannot match because widths of 0 or less have returned
    // above.
    for (const BrokenLines &entry : _broken)
        if (entry.width == width)
            return entry.lines;
    // The slots are filled in turn, so a fifth distinct width replaces the first.
    BrokenLines &slot = _broken[_nextBroken];
    _nextBroken = (_nextBroken + 1) % brokenWidthsKept;
    slot.width = width;
    slot.lines = breakLines(width);
    return slot.lines;
}

QStringList KestroLabel::breakLines(int width) const
{
    QStringList lines;
    if (_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF metrics(_style.font(), this);
    const auto fits = [&](const QString &t) { return metrics.horizontalAdvance(t) <= width; };
    if (_maxLines == 1) {
        lines.append(metrics.elidedText(_text, Qt::ElideRight, width));
        return lines;
    }
    // Greedy breaking at spaces, measured with the same metrics the painter uses; a word longer than
    // the line is cut with an ellipsis.
    const QStringList words = _text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString current;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString candidate = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
        // A word that starts a line is taken whatever its width, so the loop moves on; it is cut
        // when the line is appended.
        if (fits(candidate) || current.isEmpty()) {
            current = candidate;
            continue;
        }
        lines.append(metrics.elidedText(current, Qt::ElideRight, width));
        current = words[i];
        // With a limit of 3, this holds once two lines are finished: all words from i on form the
        // third, which the ellipsis then cuts. With no limit the test is skipped.
        if (_maxLines > 0 && lines.size() == _maxLines - 1) {
            // The last allowed line takes the rest of the text.
            current = words.mid(i).join(QLatin1Char(' '));
            break;
        }
    }
    if (!current.isEmpty())
        lines.append(metrics.elidedText(current, Qt::ElideRight, width));
    return lines;
}

int KestroLabel::lineCount(int width) const
{
    // Empty or blank text has no lines but still takes the height of one, so the widget does not
    // collapse.
    return std::max<int>(1, static_cast<int>(shownLines(width).size()));
}

QSize KestroLabel::sizeHint() const
{
    const QFontMetricsF metrics(_style.font(), this);
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(_text)));
    return QSize(width, lineHeight());
}

QSize KestroLabel::minimumSizeHint() const
{
    return QSize(0, lineHeight());
}

int KestroLabel::heightForWidth(int width) const
{
    return lineCount(width) * lineHeight();
}

void KestroLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The text runs in its own direction (a Latin plot keeps its full stop at the end on a right-to-left
    // page); where it sits follows the page.
    painter.setLayoutDirection(contentDirection(_text, layoutDirection()));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_style.font());
    painter.setPen(_style.color);
    const QStringList lines = shownLines(width());
    const int step = lineHeight();
    const int total = step * static_cast<int>(lines.size());
    int y = 0;
    // Two lines of 20 in a height of 60 start at 10 when centred. With neither flag the text
    // starts at the top.
    if (_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (_alignment & Qt::AlignBottom)
        y = height() - total;
    // Resolved against the widget's direction, not the painter's. visualAlignment() marks the
    // result as absolute, so the painter does not mirror it a second time.
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), _alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    for (const QString &line : lines) {
        painter.drawText(QRect(0, y, width(), step), static_cast<int>(horizontal), line);
        y += step;
    }
}

} // namespace kestro
