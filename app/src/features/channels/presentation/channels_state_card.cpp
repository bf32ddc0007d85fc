#include "features/channels/presentation/channels_state_card.h"

#include "core/theme/app_theme_context.h"
#include "focus/focusable_action_detector.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace kestro {

LiveActionButton::LiveActionButton(const QString &label, KestroIcon icon, QWidget *parent)
    : QAbstractButton(parent), _icon(icon)
{
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void LiveActionButton::setIcon(KestroIcon icon)
{
    _icon = icon;
    update();
}

QSize LiveActionButton::sizeHint() const
{
    const AppTextStyle style = AppThemeContext::textTheme(this).labelLarge.withWeight(600);
    const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(text());
    return QSize(int(std::ceil(14 + 18 + 8 + textWidth + 16)), 44);
}

void LiveActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    QColor fill = isEnabled() ? tokens.accent : tokens.controlFill;
    if (isEnabled() && (underMouse() || isDown()))
        fill = fill.lighter(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(box, 8, 8);
    if (hasFocus()) {
        painter.setPen(QPen(tokens.textPrimary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }
    const QColor foreground = isEnabled() ? tokens.onAccent : tokens.disabled;
    const AppTextStyle style = AppThemeContext::textTheme(this).labelLarge.withWeight(600);
    const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(text());
    const double contentWidth = (_icon.isNull() ? 0 : 18 + 8) + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = (width() - contentWidth) / 2;
    if (!_icon.isNull()) {
        const double iconX = rtl ? width() - x - 18 : x;
        paintKestroIcon(painter, QRectF(iconX, (height() - 18) / 2.0, 18, 18), _icon, 18, foreground);
        x += 26;
    }
    painter.setFont(style.font());
    painter.setPen(foreground);
    const double textX = rtl ? width() - x - textWidth : x;
    painter.drawText(QRectF(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void LiveActionButton::keyPressEvent(QKeyEvent *event)
{
    if (FocusableActionDetector::isActivationKey(event->key(), event->modifiers())) {
        if (!event->isAutoRepeat() && isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ChannelsStateCard::ChannelsStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *parent)
    : QWidget(parent), _icon(icon)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    auto *centre = new QVBoxLayout(inner);
    centre->addStretch(1);
    auto *card = new QWidget(inner);
    card->setObjectName(QStringLiteral("channels-state-card"));
    card->setMaximumWidth(520);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    _column = new QVBoxLayout(card);
    _column->setContentsMargins(28, 28 + 42 + 14, 28, 28);
    _column->setSpacing(8);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    _title = new QLabel(title, card);
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _title->setFont(text.titleLarge.withWeight(700).font());
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, tokens.textPrimary);
    _title->setPalette(titlePalette);
    _message = new QLabel(message, card);
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setFont(text.bodyMedium.font());
    QPalette messagePalette = _message->palette();
    messagePalette.setColor(QPalette::WindowText, tokens.textMuted);
    _message->setPalette(messagePalette);
    _column->addWidget(_title);
    _column->addWidget(_message);
}

LiveActionButton *ChannelsStateCard::setAction(const QString &label, KestroIcon icon, std::function<void()> onPressed,
                                               const QString &key)
{
    if (!_action) {
        _action = new LiveActionButton(label, icon, _title->parentWidget());
        _column->addSpacing(10);
        _column->addWidget(_action, 0, Qt::AlignHCenter);
    }
    _action->setText(label);
    _action->setIcon(icon);
    if (!key.isEmpty())
        _action->setObjectName(key);
    _action->disconnect(this);
    _action->setEnabled(bool(onPressed));
    if (onPressed)
        connect(_action, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
    _action->updateGeometry();
    return _action;
}

QString ChannelsStateCard::title() const
{
    return _title->text();
}

QString ChannelsStateCard::message() const
{
    return _message->text();
}

void ChannelsStateCard::setMessage(const QString &message)
{
    _message->setText(message);
}

void ChannelsStateCard::paintEvent(QPaintEvent *)
{
    const QWidget *card = _title->parentWidget();
    const QRect box(card->mapTo(this, QPoint(0, 0)), card->size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    painter.setPen(QPen(tokens.outline, 1));
    painter.setBrush(tokens.cardFill);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const QRectF iconBox(box.center().x() - 21, box.top() + 28, 42, 42);
    paintKestroIcon(painter, iconBox, _icon, 42, tokens.accent);
}

LiveStateBody::LiveStateBody(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent), _content(content)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("section-state-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppThemeContext::textTheme(this).headlineSmall.withWeight(800).font());
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, AppThemeContext::appTokens(this).textPrimary);
    heading->setPalette(palette);
    column->addWidget(heading);
    content->setParent(this);
    column->addWidget(content, 1);
}

LiveSpinner::LiveSpinner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("live-loading-indicator"));
    setFixedSize(40, 40);
}

void LiveSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppThemeContext::appTokens(this).accent, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -_angle * 16, 270 * 16);
}

void LiveSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != _timer)
        return;
    _angle = (_angle + 12) % 360;
    update();
}

void LiveSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_timer)
        _timer = startTimer(33);
}

void LiveSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_timer)
        killTimer(std::exchange(_timer, 0));
}

} // namespace kestro
