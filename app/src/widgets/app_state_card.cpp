/*
 * Shows an icon, two texts and an optional action on a rounded card centred in a scroll area. Two
 * passes keep it in shape: restyle() picks sizes, fonts and colours for the compact or regular
 * layout and then calls fitCard(), which alone sets the card's width. Window, font and style
 * changes go through the first; new texts, a new action and a resized viewport need only the
 * second. Both rely on the column's fixed order of items, with spacers reached by their index.
 */
#include "widgets/app_state_card.h"

#include "controls/kestro_control_style.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "core/window_resize_watcher.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// The theme is read at each paint, so a repaint is enough to pick up new colours or a new radius.
class CardSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppCardTheme card = AppThemeContext::of(this).card;
        painter.setPen(Qt::NoPen);
        painter.setBrush(card.fill);
        painter.drawRoundedRect(QRectF(rect()), card.radius, card.radius);
    }
};

class IconView final : public QWidget {
public:
    IconView(KestroIcon icon, QWidget *parent) : QWidget(parent), _icon(icon) {}
    void setIconSize(double size)
    {
        _size = size;
        // Rounded up so that a fractional size is not cut off at the edge.
        setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroIcon(painter, QRectF(rect()), _icon, _size, AppThemeContext::appTokens(this).accent);
    }

private:
    KestroIcon _icon;
    double _size = 42;
};

QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Stops the label from taking a text that looks like markup for rich text; it appears exactly
    // as given.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setText(text);
    return label;
}

void styleLabel(QLabel *label, const AppTextStyle &style, const QColor &color)
{
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

AppStateCard::AppStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *action,
                           QWidget *parent)
    : QWidget(parent), _icon(icon), _action(action)
{
    setObjectName(QStringLiteral("app-state-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = makePageScrollArea(this);
    _scroll->setAutoFillBackground(false);
    // Not a Tab stop of its own: it could not show the focus, and the card's action (its one view to act
    // on) is scrolled into view when it takes the focus.
    _scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(_scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centring = new QVBoxLayout(content);
    centring->setContentsMargins(16, 16, 16, 16);
    _card = new CardSurface(content);
    _card->setObjectName(QStringLiteral("app-state-card-surface"));
    // Equal stretches above and below centre the card while there is spare height, and shrink to
    // nothing when the content has to scroll.
    centring->addStretch(1);
    centring->addWidget(_card, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    _scroll->setWidget(content);
    // The room is the viewport's, which changes without this widget resizing (a scroll bar comes or
    // goes, the layout settles after the first show): the card is fitted again each time.
    _scroll->viewport()->installEventFilter(this);

    // The order is icon, space, title, space, message, space, then the action if there is one.
    // restyle() looks up the space at index 1 and setAction() the last item, so an item added here
    // must keep those positions.
    _column = new QVBoxLayout(_card);
    _column->setSpacing(0);
    _iconView = new IconView(icon, _card);
    _column->addWidget(_iconView, 0, Qt::AlignHCenter);
    _column->addSpacing(16);
    _title = centredText(title, _card);
    _title->setObjectName(QStringLiteral("app-state-card-title"));
    _column->addWidget(_title);
    _column->addSpacing(8);
    _message = centredText(message, _card);
    _message->setObjectName(QStringLiteral("app-state-card-message"));
    _column->addWidget(_message);
    // Empty for now, but it must exist: setAction() widens it to 24 when an action arrives.
    _column->addSpacing(0);
    // The member already holds the constructor's argument. Clearing it first matters, since
    // setAction() deletes whatever the member points to and would otherwise destroy the very
    // widget it is about to add.
    setAction(std::exchange(_action, nullptr));
    new WindowResizeWatcher(this, [this] { restyle(); });
    restyle();
}

void AppStateCard::setTexts(const QString &title, const QString &message)
{
    _title->setText(title);
    _message->setText(message);
    fitCard();
}

void AppStateCard::setAction(QWidget *action)
{
    // Taking the old action out makes the spacer the last item again, which the lookup below
    // depends on.
    if (_action) {
        _column->removeWidget(_action);
        delete _action;
    }
    _action = action;
    // The space before the action: 24 when there is one.
    if (QSpacerItem *spacer = _column->itemAt(_column->count() - 1)->spacerItem())
        spacer->changeSize(0, _action ? 24 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (_action) {
        _action->setParent(_card);
        _column->addWidget(_action, 0, Qt::AlignHCenter);
    }
    // A spacer that changes size does not tell its layout, so the cached sizes have to be dropped
    // by hand.
    _column->invalidate();
    fitCard();
}

QString AppStateCard::title() const
{
    return _title->text();
}

QString AppStateCard::message() const
{
    return _message->text();
}

void AppStateCard::restyle()
{
    _compact = AppLayout::of(this).compact();
    // fitCard() works with the same two paddings; they have to stay equal, or the computed width
    // no longer matches the real margins.
    const double pad = _compact ? 14 : 32;
    _column->setContentsMargins(pad, pad, pad, pad);
    static_cast<IconView *>(_iconView)->setIconSize(_compact ? 30 : 42);
    // The space after the icon: 8 when compact, else 16.
    if (QSpacerItem *spacer = _column->itemAt(1)->spacerItem())
        spacer->changeSize(0, _compact ? 8 : 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    const AppTheme theme = AppThemeContext::of(this);
    styleLabel(_title, theme.text.titleLarge.withWeight(800), theme.tokens.textPrimary);
    // Muted on the dark scheme (the secondary text colour would be for a light one).
    styleLabel(_message, theme.text.bodyMedium, theme.darkBrightness ? theme.tokens.textMuted : theme.tokens.textSecondary);
    _column->invalidate();
    fitCard();
}

void AppStateCard::fitCard()
{
    // As wide as its widest line allows within the room, the texts wrapping beyond that.
    const double pad = _compact ? 14 : 32;
    // The 32 are the content's margins, 16 on each side: a 300 wide viewport leaves room for 268.
    const double room = std::max(0.0, _scroll->viewport()->width() - 32.0);
    double natural = std::max({QFontMetricsF(_title->font()).horizontalAdvance(_title->text()),
                               QFontMetricsF(_message->font()).horizontalAdvance(_message->text()),
                               static_cast<double>(_iconView->width()),
                               _action ? static_cast<double>(_action->sizeHint().width()) : 0.0});
    // With a widest line of 200 and regular padding this gives 200 + 64 + 2 = 266, which fits a
    // room of 268 as it is; in a room of 200 the card becomes 200 and the texts wrap. The 2 spare
    // pixels outweigh the fraction lost in the cast to int, so a line that just fits does not
    // wrap.
    natural += 2 * pad + 2;
    // The lower bound can never exceed the upper one, which std::clamp requires: it is at most the
    // room, and the upper bound is at least the room. With no room at all the card is 1 wide.
    _card->setFixedWidth(static_cast<int>(std::clamp(natural, std::min(room, 2 * pad + 40), std::max(room, 1.0))));
}

void AppStateCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCard();
}

bool AppStateCard::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event goes on to the base class, so the viewport still handles its own
    // resize.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        fitCard();
    return QWidget::eventFilter(watched, event);
}

void AppStateCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // restyle() sets fonts on the labels and not on this widget, so it does not trigger itself
    // from here.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        restyle();
}

} // namespace kestro
