/*
 * Lays out a poster above a one- or two-line caption, and draws the same kind of caption and a
 * small text badge straight onto a painter. The caption's style functions and insets serve both
 * the painted form and the card widget, so a change there moves both. In the card, changes of size
 * class, colour or font go through restyle(), which pushes the styles into the two marquee lines
 * and ends in relayout(); a new poster, subtitle or size needs only relayout(). The badge view is
 * a thin widget around the badge's static sizing and painting.
 */
#include "posters/poster_card.h"

#include "core/theme/app_theme_context.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

namespace kestro {

namespace {

constexpr std::chrono::milliseconds marqueeDelay{3000};
constexpr std::chrono::milliseconds marqueePause{6000};

AppTextStyle badgeStyle()
{
    AppTextStyle style;
    style.size = 12;
    style.weight = 800;
    style.lineHeight = 1.2;
    style.color = Qt::white;
    return style;
}

} // namespace

AppTextStyle KestroPosterCaption::titleStyle(const AppTextTheme &text, bool compact)
{
    return text.labelLarge.withWeight(600).withSize(titleSize(compact));
}

AppTextStyle KestroPosterCaption::subtitleStyle(const AppTextTheme &text, bool compact, const QColor &color)
{
    return text.labelSmall.withSize(subtitleSize(compact)).withColor(color);
}

void KestroPosterCaption::paint(QPainter &painter, const QRectF &box, const QString &title,
                                const std::optional<QString> &subtitle, bool compact, const QColor &subtitleColor,
                                const AppTextTheme &text, Qt::LayoutDirection direction)
{
    const AppTextStyle titleStyle = KestroPosterCaption::titleStyle(text, compact);
    const QFont titleFont = titleStyle.font();
    const double width = std::max(0.0, box.width() - 2 * sideInset);
    // The lines sit at the grid's start edge; each runs in the direction of its own text.
    const Qt::Alignment align =
        Qt::AlignVCenter | Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const int flags = int(align) | Qt::TextSingleLine;
    // The vertical steps are those of KestroPosterCard::relayout(), counted from the top of the
    // caption box; keep the two in step. Font, pen and layout direction stay changed on the
    // painter afterwards, so a caller that needs the old ones has to save them.
    double y = box.top() + titleTopInset(compact);
    const double titleLine = titleStyle.lineHeightPixels();
    painter.setFont(titleFont);
    painter.setPen(titleStyle.color);
    // The direction is set for each line from its own text. AlignAbsolute in the flags stops Qt
    // from swapping left and right for it, so a right-to-left title in a left-to-right grid still
    // sits at the left.
    painter.setLayoutDirection(KestroLabel::contentDirection(title, direction));
    const QFontMetricsF titleMetrics(titleFont);
    painter.drawText(QRectF(box.left() + sideInset, y, width, titleLine), flags,
                     titleMetrics.elidedText(title, Qt::ElideRight, width));
    y += titleLine + titleBottomInset;
    // An absent subtitle ends the drawing, but the title does not move down into the free space.
    if (!subtitle)
        return;
    const AppTextStyle subStyle = subtitleStyle(text, compact, subtitleColor);
    const QFont subFont = subStyle.font();
    painter.setFont(subFont);
    painter.setPen(subStyle.color);
    painter.setLayoutDirection(KestroLabel::contentDirection(*subtitle, direction));
    const QFontMetricsF subMetrics(subFont);
    painter.drawText(QRectF(box.left() + sideInset, y, width, subStyle.lineHeightPixels()), flags,
                     subMetrics.elidedText(*subtitle, Qt::ElideRight, width));
}

KestroPosterCard::KestroPosterCard(QWidget *parent)
    : QWidget(parent), _title(new AppMarqueeText(QString(), this)), _subtitle(new AppMarqueeText(QString(), this))
{
    for (AppMarqueeText *line : {_title, _subtitle}) {
        line->setStartDelay(marqueeDelay);
        line->setMinimumCycle(marqueePause);
        line->setTextAlign(Qt::AlignLeading | Qt::AlignVCenter);
    }
    // Hidden until setSubtitle() brings a value, matching a caption height without the second
    // line.
    _subtitle->hide();
    restyle();
}

void KestroPosterCard::setPoster(QWidget *poster)
{
    // Setting the current poster again must stop here, or the code below would schedule it for
    // deletion and go on using it.
    if (_poster == poster)
        return;
    if (_poster)
        _poster->deleteLater();
    _poster = poster;
    if (poster) {
        poster->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        poster->show();
    }
    relayout();
}

void KestroPosterCard::setTitle(const QString &title)
{
    _title->setText(title);
}

void KestroPosterCard::setSubtitle(const std::optional<QString> &subtitle)
{
    // Presence counts, not content: an empty string still reserves the second line, while no value
    // gives its height back to the poster.
    _hasSubtitle = subtitle.has_value();
    _subtitle->setText(subtitle.value_or(QString()));
    _subtitle->setVisible(_hasSubtitle);
    relayout();
}

void KestroPosterCard::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    restyle();
}

void KestroPosterCard::setSubtitleColor(const QColor &color)
{
    _subtitleColor = color;
    restyle();
}

void KestroPosterCard::restyle()
{
    const AppTextTheme text = AppThemeContext::textTheme(this);
    _title->setTextStyle(KestroPosterCaption::titleStyle(text, _compact));
    _subtitle->setTextStyle(KestroPosterCaption::subtitleStyle(text, _compact, _subtitleColor));
    // The styles decide the line heights, so the geometry has to be worked out again after each
    // change of style.
    relayout();
}

void KestroPosterCard::relayout()
{
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const double side = KestroPosterCaption::sideInset;
    const double titleHeight = KestroPosterCaption::titleStyle(text, _compact).lineHeightPixels();
    double caption = KestroPosterCaption::titleTopInset(_compact) + titleHeight + KestroPosterCaption::titleBottomInset;
    const double subHeight = KestroPosterCaption::subtitleStyle(text, _compact, _subtitleColor).lineHeightPixels();
    if (_hasSubtitle)
        caption += subHeight + KestroPosterCaption::subtitleBottomInset;
    // The caption takes its height first and the poster gets the rest: a card 300 high with a
    // caption of 60 leaves 240. When the card is lower than its caption, the poster shrinks to 0
    // and the caption runs past the bottom edge.
    const double posterHeight = std::max(0.0, height() - caption);
    if (_poster)
        _poster->setGeometry(0, 0, width(), int(std::round(posterHeight)));
    double y = posterHeight + KestroPosterCaption::titleTopInset(_compact);
    _title->setGeometry(QRectF(side, y, std::max(0.0, width() - 2 * side), titleHeight).toRect());
    y += titleHeight + KestroPosterCaption::titleBottomInset;
    // Set even while the subtitle is hidden; its height was left out of the caption above, so
    // nothing else is affected.
    _subtitle->setGeometry(QRectF(side, y, std::max(0.0, width() - 2 * side), subHeight).toRect());
}

void KestroPosterCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KestroPosterCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels hold styles handed to them earlier, so they need fresh ones from the theme.
    if (event->type() == QEvent::FontChange)
        restyle();
}

QSizeF KestroPosterBadge::sizeFor(const QString &text)
{
    const AppTextStyle style = badgeStyle();
    const QFontMetricsF metrics(style.font());
    // Rounding up before adding the padding keeps the text from being cut and the size whole: a
    // text 30.2 wide and 14.4 high gives 47 by 25. Centred text then has about 8 pixels at each
    // side and 5 above and below.
    return {std::ceil(metrics.horizontalAdvance(text)) + 16, std::ceil(style.lineHeightPixels()) + 10};
}

QRectF KestroPosterBadge::paint(QPainter &painter, QPointF topLeft, const QString &text)
{
    const QRectF box(topLeft, sizeFor(text));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Black at 72 percent: 0.72 * 255 = 183.6, rounded to an alpha of 184.
    painter.setBrush(QColor(0, 0, 0, int(std::round(0.72 * 255))));
    painter.drawRoundedRect(box, 10, 10);
    const AppTextStyle style = badgeStyle();
    painter.setFont(style.font());
    painter.setPen(style.color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
    // Returned so that the caller learns the area covered, which depends on the text.
    return box;
}

KestroPosterBadgeView::KestroPosterBadgeView(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    // Keeps the corners outside the rounded box unfilled, so what lies behind the badge shows
    // there.
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize KestroPosterBadgeView::sizeHint() const
{
    return KestroPosterBadge::sizeFor(_text).toSize();
}

void KestroPosterBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The box takes its size from the text and not from the widget, so in a larger widget it stays
    // at the top left.
    KestroPosterBadge::paint(painter, QPointF(0, 0), _text);
}

} // namespace kestro
