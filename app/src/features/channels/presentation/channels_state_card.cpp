/*
 * Supplies the card for channel list states and a spinner for loading. The card creates its button
 * on the first setAction and reconfigures that same button afterwards, while the spinner runs its
 * timer only between show and hide events.
 */
#include "features/channels/presentation/channels_state_card.h"

#include "buttons/app_button.h"
#include "core/theme/app_theme_context.h"

#include <QPainter>
#include <QTimerEvent>

#include <utility>

namespace kestro {

ChannelsStateCard::ChannelsStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *parent)
    : AppStateCard(icon, title, message, nullptr, parent)
{
}

AppButton *ChannelsStateCard::setAction(const QString &label, KestroIcon icon, std::function<void()> onPressed,
                                        const QString &key)
{
    if (!_button) {
        _button = new AppButton(label, AppButtonVariant::primary);
        AppStateCard::setAction(_button);
    }
    _button->setLabel(label);
    _button->setIcon(icon);
    // An empty key leaves the name from an earlier call in place.
    if (!key.isEmpty())
        _button->setObjectName(key);
    _button->setOnPressed(std::move(onPressed));
    return _button;
}

void ChannelsStateCard::setMessage(const QString &message)
{
    setTexts(title(), message);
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
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the arc clockwise: 90 degrees gives -1440.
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
    // Zero means no timer is running; resetting it lets the next show start one.
    if (_timer)
        killTimer(std::exchange(_timer, 0));
}

} // namespace kestro
