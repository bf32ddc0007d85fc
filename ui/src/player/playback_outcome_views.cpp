/*
 * Draws the texts a viewer meets when playback has stopped: a panel with the saved position, and a
 * notice for a failed video. The panel builds its child widgets once from the progress it is
 * given, and one routine, layoutHeight, serves both to measure its height for a width and to place
 * the children and the painted icon and bar. Resizes, font changes and direction changes lead back
 * to that routine through relayout, and painting then reads the two rectangles it stored. The
 * notice has no children: its size hint and its painting walk the same column of numbers and have
 * to agree.
 */
#include "player/playback_outcome_views.h"

#include "core/theme/app_theme_context.h"
#include "kit/kit_text.h"
#include "player/playback_icon.h"
#include "player/player_text.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QEvent>
#include <QResizeEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// The top byte is alpha, so 0xF2 makes the panel about 95 % opaque. The colours must go through
// QColor::fromRgba, as the plain QRgb constructor drops alpha.
constexpr QRgb panelFill = 0xF21A1E30;
constexpr QRgb panelBorder = 0xFF51416F;
constexpr QRgb barTrack = 0xFF343849;
constexpr QRgb barFill = 0xFF9475FF;
constexpr double padX = 12;
constexpr double padY = 10;

// Pads with a leading zero to two places, so 5 gives "05" and 12 stays "12".
QString twoDigits(std::int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatCheckpointTime(std::int64_t milliseconds)
{
    // Integer division drops the part second, so 59999 ms counts as 59 s; a negative time becomes
    // 0.
    const std::int64_t s = std::max<std::int64_t>(0, milliseconds / 1000);
    const std::int64_t m = s / 60;
    // Here m is the total of minutes, not yet reduced by hours: 3599 s gives 59 and stays "59:59",
    // while 3600 s gives 60 and takes the hour form.
    if (m < 60)
        return QString::number(m) + QLatin1Char(':') + twoDigits(s % 60);
    // For 3725 s the parts are 3600 into 3725 = 1, 62 % 60 = 2 and 3725 % 60 = 5, which reads
    // "1:02:05".
    return QString::number(s / 3600) + QLatin1Char(':') + twoDigits(m % 60) + QLatin1Char(':') + twoDigits(s % 60);
}

PlayerTextLine::PlayerTextLine(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlayerTextLine::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    update();
}

void PlayerTextLine::setTextStyle(const AppTextStyle &style)
{
    _style = style;
    updateGeometry();
    update();
}

// Alignment has no part in the size hint, so a repaint is enough, unlike for the text and the
// style.
void PlayerTextLine::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

void PlayerTextLine::setScaleDownToFit(bool on)
{
    _fit = on;
    update();
}

// The width is the text advance rounded up plus one spare pixel: 83.2 gives 85. The checkpoint
// panel reserves exactly this width for the position in its wide form.
QSize PlayerTextLine::sizeHint() const
{
    const QFontMetricsF metrics(_style.font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_text))) + 1,
            static_cast<int>(std::ceil(_style.lineHeightPixels()))};
}

// With scaling on, the line may be squeezed to any width because paintEvent shrinks the font;
// without it the full text width is the minimum.
QSize PlayerTextLine::minimumSizeHint() const
{
    return {_fit ? 0 : sizeHint().width(), sizeHint().height()};
}

void PlayerTextLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = _style.font();
    const double wanted = QFontMetricsF(font).horizontalAdvance(_text);
    // The pixel size shrinks in proportion: 14 px text that wants 200 in a width of 100 is drawn
    // at 7 px. The cast rounds down so the text does not grow past the width, and the floor of 1
    // is there because Qt rejects a pixel size of 0.
    if (_fit && wanted > width() && wanted > 0)
        font.setPixelSize(std::max(1, static_cast<int>(_style.size * width() / wanted)));
    painter.setFont(font);
    painter.setPen(_style.color);
    // Leading and trailing follow the widget's direction (leading is the right edge in right-to-left
    // text); the painter must not mirror them a second time.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), _alignment);
    painter.setLayoutDirection(KestroLabel::contentDirection(_text, layoutDirection()));
    painter.drawText(rect(), align | Qt::TextSingleLine, _text);
}

// The episode and remaining lines are created just when they have something to say and stay null
// otherwise, so later code must test those pointers. Progress and labels do not change after
// construction, so neither does the set of children.
PlaybackCheckpointPanel::PlaybackCheckpointPanel(PlaybackCheckpoint progress, bool isSeries,
                                                 std::optional<QString> episodeLabel,
                                                 std::optional<QString> episodeTitle, QWidget *parent)
    : QWidget(parent), _progress(progress), _isSeries(isSeries), _episodeLabel(std::move(episodeLabel)),
      _episodeTitle(std::move(episodeTitle))
{
    setObjectName(QStringLiteral("playback-checkpoint"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _heading = makePlayerMarquee(this, playerTextStyle(13, 600, QColor::fromRgba(0xD9FFFFFF)));
    _heading->setText(headingText());
    _position = new PlayerTextLine(this);
    _position->setObjectName(QStringLiteral("checkpoint-position"));
    // Keeps "12:05 / 45:00" in this order, position first, even when the panel itself runs right
    // to left.
    _position->setLayoutDirection(Qt::LeftToRight);
    _position->setTextStyle(playerTextStyle(14, 700));
    _position->setText(positionText());
    if (!episodeLine().isEmpty()) {
        _episode = makePlayerMarquee(this, playerTextStyle(13, 600));
        _episode->setText(episodeLine());
    }
    if (_progress.durationMs > 0) {
        _remaining = new PlayerTextLine(this);
        _remaining->setObjectName(QStringLiteral("checkpoint-remaining"));
        _remaining->setTextStyle(playerTextStyle(11, 500, QColor::fromRgba(0xD9FFFFFF)));
        _remaining->setText(remainingText());
    }
}

// Completion is tested first, so a finished episode reads "Watched" and not "Last checkpoint".
QString PlaybackCheckpointPanel::headingText() const
{
    if (_progress.isCompleted)
        return kitText(this, QStringLiteral("Watched"), QStringLiteral("Regardé"), QStringLiteral("Visto"),
                       QStringLiteral("تمت المشاهدة"));
    if (_isSeries)
        return kitText(this, QStringLiteral("Last checkpoint"), QStringLiteral("Dernier point de reprise"),
                       QStringLiteral("Último punto guardado"), QStringLiteral("آخر نقطة توقف"));
    return kitText(this, QStringLiteral("Continue from"), QStringLiteral("Reprendre à"),
                   QStringLiteral("Continuar desde"), QStringLiteral("المتابعة من"));
}

QString PlaybackCheckpointPanel::positionText() const
{
    QString text = formatCheckpointTime(_progress.positionMs);
    if (_progress.durationMs >= 1)
        text += QStringLiteral(" / ") + formatCheckpointTime(_progress.durationMs);
    return text;
}

// A missing label and a missing or empty title are left out, so the separator appears between two
// parts and not beside a lone one. An empty result keeps the constructor from creating the line.
QString PlaybackCheckpointPanel::episodeLine() const
{
    QStringList parts;
    if (_episodeLabel)
        parts << *_episodeLabel;
    if (_episodeTitle && !_episodeTitle->isEmpty())
        parts << *_episodeTitle;
    return parts.join(QStringLiteral(" · "));
}

// Share watched, from 0 to 1. The early return avoids dividing by zero, and the clamp holds a
// position beyond the end at 1.
double PlaybackCheckpointPanel::fraction() const
{
    if (_progress.durationMs < 1)
        return 0;
    return std::clamp(static_cast<double>(_progress.positionMs) / static_cast<double>(_progress.durationMs), 0.0, 1.0);
}

// Joins the time left with the share already watched, not the share left. At 1,000,000 ms of
// 2,700,000 the time left is 1,700,000 ms, so the English text is "28:20 remaining · 37%".
QString PlaybackCheckpointPanel::remainingText() const
{
    if (_progress.durationMs <= 0)
        return {};
    const std::int64_t remaining = std::clamp<std::int64_t>(_progress.durationMs - _progress.positionMs, 0,
                                                            _progress.durationMs);
    const QString word = kitText(this, QStringLiteral("remaining"), QStringLiteral("restant"),
                                 QStringLiteral("restante"), QStringLiteral("متبقية"));
    QString share = QString::number(std::lround(fraction() * 100)) + QLatin1Char('%');
    // In right-to-left text the number and its sign stay one left-to-right run ("37%", not "%37").
    if (word.isRightToLeft())
        share = QChar(0x202A) + share + QChar(0x202C);
    return formatCheckpointTime(remaining) + QLatin1Char(' ') + word + QStringLiteral(" · ") + share;
}

// The threshold grows with the display scale: at 1.25 the wide form starts at 350 pixels.
bool PlaybackCheckpointPanel::wideFor(int width) const
{
    return width >= 280 * AppThemeContext::displayScale(this);
}

bool PlaybackCheckpointPanel::positionInHeadingRow() const
{
    return wideFor(width());
}

// Walks down the panel, adding each row to y, and returns the total height with both paddings.
// With apply false no child geometry and neither stored rectangle is written; sharing the walk
// keeps the measured height and the real placement equal.
double PlaybackCheckpointPanel::layoutHeight(int width, bool apply)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Callers give x from the leading edge, and this mirrors it for right to left: in a width of
    // 300, x 38 with width 100 lands at 300 - 38 - 100 = 162.
    auto place = [&](QWidget *w, double x, double y, double wWidth, double h) {
        if (apply)
            w->setGeometry(static_cast<int>(rtl ? width - x - wWidth : x), static_cast<int>(y),
                           static_cast<int>(std::ceil(wWidth)), static_cast<int>(std::ceil(h)));
    };
    const double inner = std::max(0.0, width - 2 * padX);
    const double headingHeight = std::max(18.0, playerTextStyle(13, 600).lineHeightPixels());
    const double positionHeight = playerTextStyle(14, 700).lineHeightPixels();
    double y = padY;
    const double textLeft = padX + 18 + 8;
    if (wideFor(width)) {
        const double positionWidth = _position->sizeHint().width();
        const double rowHeight = std::max(headingHeight, positionHeight);
        if (apply)
            _iconRect = QRectF(rtl ? width - padX - 18 : padX, y + (rowHeight - 18) / 2, 18, 18);
        // The heading takes what the icon, the gaps and the position leave. With a width of 320
        // and a position 90 wide, that is 296 - 18 - 8 - 12 - 90 = 168: the heading spans 38 to
        // 206 and the position 218 to 308.
        place(_heading, textLeft, y + (rowHeight - headingHeight) / 2,
              std::max(0.0, inner - 18 - 8 - 12 - positionWidth), headingHeight);
        place(_position, width - padX - positionWidth, y + (rowHeight - positionHeight) / 2, positionWidth,
              positionHeight);
        _position->setScaleDownToFit(false);
        y += rowHeight;
    } else {
        if (apply)
            _iconRect = QRectF(rtl ? width - padX - 18 : padX, y + (headingHeight - 18) / 2, 18, 18);
        place(_heading, textLeft, y, std::max(0.0, inner - 26), headingHeight);
        y += headingHeight + 5;
        // Under the heading the position has just the inner width, so a long "h:mm:ss / h:mm:ss"
        // shrinks instead of being cut.
        _position->setScaleDownToFit(true);
        place(_position, padX, y, inner, positionHeight);
        y += positionHeight;
    }
    if (_episode) {
        y += 7;
        const double h = playerTextStyle(13, 600).lineHeightPixels();
        place(_episode, padX, y, inner, h);
        y += h;
    }
    if (_remaining) {
        y += 8;
        // The bar needs no mirroring: it fills the inner width with the same padding on both
        // sides.
        if (apply)
            _barRect = QRectF(padX, y, inner, 4);
        y += 4 + 5;
        const double h = playerTextStyle(11, 500).lineHeightPixels();
        place(_remaining, padX, y, inner, h);
        y += h;
    }
    return y + padY;
}

// The cast is needed because layoutHeight stores rectangles when it applies a layout; passing
// false here leaves them alone. Rounding up keeps the last line from losing part of a pixel.
int PlaybackCheckpointPanel::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(const_cast<PlaybackCheckpointPanel *>(this)->layoutHeight(width, false)));
}

QSize PlaybackCheckpointPanel::sizeHint() const
{
    // Before the panel has a width, its height is worked out for the preferred 320.
    const int width = this->width() > 0 ? this->width() : 320;
    return {320, heightForWidth(width)};
}

void PlaybackCheckpointPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Asking for a new layout on a change of height alone would serve nothing, since the height
    // depends on the width.
    if (event->oldSize().width() != width())
        updateGeometry(); // the height follows the width
    relayout();
}

void PlaybackCheckpointPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The translated texts are set again; the position and episode lines hold no translated words.
    // No relayout is needed, as no row's rectangle depends on the heading or remaining text.
    if (event->type() == QEvent::LocaleChange) {
        _heading->setText(headingText());
        if (_remaining)
            _remaining->setText(remainingText());
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        relayout();
    }
}

void PlaybackCheckpointPanel::relayout()
{
    layoutHeight(width(), true);
    update();
}

void PlaybackCheckpointPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(panelBorder), 1));
    painter.setBrush(QColor::fromRgba(panelFill));
    // The half-pixel inset keeps the one-pixel border, which is centred on its path, inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    paintKestroIcon(painter, _iconRect,
                    _progress.isCompleted ? PlayerGlyphs::checkCircleOutline : PlayerGlyphs::history, 18, Qt::white);
    if (_remaining) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(barTrack));
        painter.drawRoundedRect(_barRect, 3, 3);
        const double f = fraction();
        if (f > 0) {
            painter.setBrush(QColor::fromRgba(barFill));
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const double w = _barRect.width() * f;
            // The fill grows from the leading edge. For a bar from 12 to 308 at 0.25 it is 74
            // wide, starting at 12 left to right and at 234 right to left.
            painter.drawRoundedRect(QRectF(rtl ? _barRect.right() - w : _barRect.left(), _barRect.top(), w, 4), 3, 3);
        }
    }
}

PlaybackFailureNotice::PlaybackFailureNotice(const QString &title, const QString &message, QWidget *parent)
    : QWidget(parent), _title(title), _message(message)
{
    setObjectName(QStringLiteral("playback-failure-notice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlaybackFailureNotice::setTexts(const QString &title, const QString &message)
{
    _title = title;
    _message = message;
    updateGeometry();
    update();
}

// Works on a copy of the theme's style, looked up on each call, so measuring and painting both
// follow the current theme.
AppTextStyle PlaybackFailureNotice::titleStyle() const
{
    AppTextStyle style = AppThemeContext::textTheme(this).titleMedium;
    style.weight = 900;
    style.color = Qt::white;
    return style;
}

AppTextStyle PlaybackFailureNotice::messageStyle() const
{
    AppTextStyle style = AppThemeContext::textTheme(this).bodySmall;
    style.weight = 700;
    style.color = withOpacity(Qt::white, 0.7);
    return style;
}

// These are the steps of paintEvent added up: icon 32, gap 8, title, gap 4, message, and 12 of
// margin on each side. With lines of 24 and 16 the height is 84 + 24 = 108. A change to one must
// be made in the other.
QSize PlaybackFailureNotice::sizeHint() const
{
    const QFontMetricsF title(titleStyle().font());
    const QFontMetricsF message(messageStyle().font());
    const double width = std::max({32.0, title.horizontalAdvance(_title), message.horizontalAdvance(_message)});
    const double height = 32 + 8 + titleStyle().lineHeightPixels() + 4 + messageStyle().lineHeightPixels();
    return {static_cast<int>(std::ceil(width + 24)), static_cast<int>(std::ceil(height + 24))};
}

void PlaybackFailureNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    double y = 12;
    paintKestroIcon(painter, QRectF(0, y, width(), 32), PlayerGlyphs::warning, 32, Qt::white);
    y += 32 + 8;
    const AppTextStyle title = titleStyle();
    painter.setFont(title.font());
    painter.setPen(title.color);
    painter.drawText(QRectF(12, y, width() - 24, title.lineHeightPixels()), Qt::AlignCenter, _title);
    y += title.lineHeightPixels() + 4;
    const AppTextStyle message = messageStyle();
    painter.setFont(message.font());
    painter.setPen(message.color);
    painter.drawText(QRectF(12, y, width() - 24, message.lineHeightPixels()), Qt::AlignCenter, _message);
}

} // namespace kestro
