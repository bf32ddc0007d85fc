/*
 * Builds a channel row from its own painting and a few child widgets: background, border and
 * number are drawn in paintEvent, while the logo, the two text lines and the heart are children
 * placed by hand in relayout. Selection, hover and focus are separate flags that together decide
 * the highlight, and a change to one starts an animation whose value _t blends the painted
 * colours. Restyling sets fonts and colours and ends in relayout, because the line heights come
 * from the styles. Taps and heart presses go out first as a signal, then to the callback if one is
 * set.
 */
#include "features/channels/presentation/reference_channel_tile.h"

#include "controls/kestro_favorite_button.h"
#include "core/theme/app_theme_context.h"
#include "focus/focusable_action_detector.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "text/app_marquee_text.h"
#include "text/isolated_text.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace kestro {

namespace {

constexpr double padX = 8;
constexpr double padY = 7;
constexpr double numberWidth = 22;
constexpr double logoBox = 38;
constexpr double favoriteSize = 32;
constexpr double radius = 10;

} // namespace

ReferenceChannelTile::ReferenceChannelTile(QWidget *parent)
    : QWidget(parent), _name(new AppMarqueeText(QString(), this)), _subtitle(new AppMarqueeText(QString(), this)),
      _favorite(new KestroFavoriteButton(false, {}, {}, favoriteSize, 16, this))
{
    _favorite->setObjectName(QStringLiteral("live-channel-favorite"));
    _favorite->setOnPressed([this] {
        emit favoriteToggled();
        if (_onToggleFavorite)
            _onToggleFavorite();
    });
    // The row itself is the focus stop; the heart is reached with the pointer.
    _favorite->setFocusPolicy(Qt::NoFocus);
    _favorite->setTooltip(favoriteTooltip());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    for (AppMarqueeText *line : {_name, _subtitle}) {
        // Mouse events over the text fall through to the row, so a release there still reaches
        // mouseReleaseEvent.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setStartDelay(std::chrono::milliseconds(3000));
        line->setMinimumCycle(std::chrono::milliseconds(6000));
    }
    // An explicitly hidden child is not shown along with its parent, so the line stays away until
    // setSubtitle gets a text.
    _subtitle->hide();
    _highlight.setDuration(highlightDurationMs);
    connect(&_highlight, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _t = v.toDouble();
        update();
    });
    restyle();
}

void ReferenceChannelTile::setNumber(int number)
{
    _number = number;
    update();
}

void ReferenceChannelTile::setName(const QString &name)
{
    // Only the visible line gets the isolated form; assistive tools read the name as it was given.
    _name->setText(isolatedText(name));
    setAccessibleName(name);
}

void ReferenceChannelTile::setSubtitle(const QString &subtitle)
{
    _subtitleText = subtitle;
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    relayout();
}

void ReferenceChannelTile::setLogo(QWidget *logo)
{
    // The same widget set again must stop here, or the code below would delete the logo just
    // handed in.
    if (_logo == logo)
        return;
    // _logo is a QPointer, so a logo already destroyed elsewhere reads as null and is not deleted
    // twice.
    if (_logo)
        _logo->deleteLater();
    _logo = logo;
    if (logo) {
        logo->setParent(this);
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Changing its parent hides a widget, so the logo has to be shown again.
        logo->show();
    }
    relayout();
}

void ReferenceChannelTile::setFavorite(bool isFavorite)
{
    // The flag is set before the tooltip because favoriteTooltip picks its text from it.
    _isFavorite = isFavorite;
    _favorite->setFavorite(isFavorite);
    _favorite->setTooltip(favoriteTooltip());
}

void ReferenceChannelTile::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    highlightChanged();
    // The state in this event marks which bits changed, not their new values, so selected is set
    // for deselecting too.
    QAccessible::State state;
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

// A window 1440 wide gives 1.2; widths up to 1200 stay at 1.0 and widths from 1560 stop at 1.3.
double ReferenceChannelTile::textScale() const
{
    const QWidget *w = window();
    return std::clamp((w ? w->width() : width()) / 1200.0, 1.0, 1.3);
}

// In a row of 320 by 56 the button sits at x 280, y 12; right-to-left it moves to x 8.
QRect ReferenceChannelTile::favoriteButtonRect() const
{
    const double x = layoutDirection() == Qt::RightToLeft ? padX : width() - padX - favoriteSize;
    return QRectF(x, (height() - favoriteSize) / 2, favoriteSize, favoriteSize).toRect();
}

QSize ReferenceChannelTile::sizeHint() const
{
    return QSize(320, int(2 * padY + logoBox + 4));
}

// Reads the flags through isHighlighted, so callers set theirs first. The animation starts from
// the current _t, not from an end: a pointer that leaves at 0.4 fades from 0.4 to 0 without a
// jump.
void ReferenceChannelTile::highlightChanged()
{
    const double target = isHighlighted() ? 1 : 0;
    _highlight.stop();
    _highlight.setStartValue(_t);
    _highlight.setEndValue(target);
    _highlight.start();
}

void ReferenceChannelTile::restyle()
{
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const double scale = textScale();
    AppTextStyle name = text.bodyMedium;
    name.size = (name.size > 0 ? name.size : 13) * scale;
    name.weight = 600;
    name.color = Qt::white;
    name.lineHeight = 1.25;
    _name->setTextStyle(name);
    AppTextStyle sub = text.bodySmall;
    sub.size = 11 * scale;
    sub.weight = 400;
    sub.lineHeight = 1.25;
    sub.color = isHighlighted() ? QColor(255, 255, 255, 179) : QColor::fromRgba(0xFF989FAF);
    _subtitle->setTextStyle(sub);
    relayout();
}

// Left to right at a width of 320, the logo starts at 8 + 2 + 22 + 7 = 39, the text at 39 + 38 +
// 10 = 87, and 48 are kept free for the heart, which leaves 185 for the text. Right-to-left swaps
// the margins: the text starts at 48 and the logo at 243.
void ReferenceChannelTile::relayout()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double inner = padX + 2 + numberWidth + 7;
    const double logoX = rtl ? width() - inner - logoBox : inner;
    if (_logo)
        _logo->setGeometry(QRectF(logoX, (height() - logoBox) / 2, logoBox, logoBox).toRect());
    const double textStart = inner + logoBox + 10;
    const double textEnd = padX + 2 + favoriteSize + 6;
    const double textWidth = std::max(0.0, width() - textStart - textEnd);
    const double textX = rtl ? textEnd : textStart;
    const double nameHeight = _name->resolvedStyle().lineHeightPixels();
    // The gap of 3 counts as part of the subtitle, so both lines are centred as one block: with
    // line heights 16 and 14 in a row of 56, the name starts at 11.5 and the subtitle at 30.5.
    const double subHeight = _subtitleText.isEmpty() ? 0 : _subtitle->resolvedStyle().lineHeightPixels() + 3;
    double y = (height() - nameHeight - subHeight) / 2;
    _name->setGeometry(QRectF(textX, y, textWidth, nameHeight).toRect());
    y += nameHeight + 3;
    _subtitle->setGeometry(QRectF(textX, y, textWidth, subHeight - 3).toRect());
    _favorite->setGeometry(favoriteButtonRect());
}

void ReferenceChannelTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and centred on the edge, so an inset of 1 keeps the whole border inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor fill = lerpColor(QColor::fromRgba(0xFF161A26), QColor::fromRgba(0xFF6D4AFF), _t);
    QColor border = QColor::fromRgba(0xFFF2F3F7);
    border.setAlphaF(_t);
    painter.setPen(QPen(border, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    AppTextStyle number;
    number.size = 12;
    number.weight = 600;
    painter.setFont(number.font());
    painter.setPen(QColor::fromRgba(0xFFD6D7E1));
    const double numberX = rtl ? width() - padX - 2 - numberWidth : padX + 2;
    painter.drawText(QRectF(numberX, 0, numberWidth, height()), Qt::AlignCenter, QString::number(_number));
}

QString ReferenceChannelTile::favoriteTooltip() const
{
    return appText(this, _isFavorite ? AppText::removeFavorite : AppText::addFavorite);
}

void ReferenceChannelTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReferenceChannelTile::keyPressEvent(QKeyEvent *event)
{
    if (FocusableActionDetector::isActivationKey(event->key(), event->modifiers())) {
        // A held key taps once; its repeats are still accepted, so they do not travel on to the
        // parent.
        if (!event->isAutoRepeat()) {
            emit tapped();
            if (_onTap)
                _onTap();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReferenceChannelTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging out of the row before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    emit tapped();
    if (_onTap)
        _onTap();
}

// The two calls do different work: highlightChanged fades the painted colours, while restyle
// switches the subtitle colour at once. Both read the flag, so it is set before them.
void ReferenceChannelTile::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    highlightChanged();
    restyle();
    QWidget::enterEvent(event);
}

void ReferenceChannelTile::leaveEvent(QEvent *event)
{
    _hovered = false;
    highlightChanged();
    restyle();
    QWidget::leaveEvent(event);
}

void ReferenceChannelTile::focusInEvent(QFocusEvent *event)
{
    _focused = true;
    highlightChanged();
    restyle();
    QWidget::focusInEvent(event);
}

void ReferenceChannelTile::focusOutEvent(QFocusEvent *event)
{
    _focused = false;
    highlightChanged();
    restyle();
    QWidget::focusOutEvent(event);
}

void ReferenceChannelTile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme is looked up from this widget and the text scale from its window, so a new parent
    // can change both.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::ParentChange)
        restyle();
    // A row is made before it is in the window: its heart's tooltip follows the window's language.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        _favorite->setTooltip(favoriteTooltip());
}

} // namespace kestro
