/*
 * Shows a message as a floating card on the page that a widget belongs to. showAppSnackBar
 * resolves that page, fetches the page's one host and asks it for a card. The host keeps at most
 * one current card: show() first clears the old one, then places the new one and starts its timer.
 * Timeout, the close button and replacement all end in hideCurrent(), so the timer and the card
 * pointer are cleared together. An event filter on the page places the card again when the page is
 * resized.
 */
#include "notifications/app_snack_bar.h"

#include "controls/kestro_plain_icon_button.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_drop_shadow.h"
#include "kit/kestro_icons.h"
#include "kit/kit_text.h"
#include "navigation/navigator.h"
#include "ports/timer_scheduler.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

// Key of the dynamic property under which a page carries its host; of() both reads and writes it,
// which is what keeps it to one host per page.
constexpr const char *hostProperty = "kestroNotificationHost";

class CardIcon final : public QWidget {
public:
    explicit CardIcon(QWidget *parent) : QWidget(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroIcon(painter, QRectF(rect()), KestroIcons::checkCircleOutline, 22, QColor::fromRgba(0xFF9E8BFF));
    }
};

// The card's box, also the shape it casts its shadow with.
void paintCardBox(QPainter &painter, const QRectF &rect)
{
    paintKestroBox(painter, rect, AppNotificationCard::radius, QColor::fromRgba(0xFF171D2B),
                   {QColor::fromRgba(0xFF394258), 1});
}

// The page a notification for widget is shown on.
QWidget *notificationPage(QWidget *widget)
{
    if (Navigator *navigator = Navigator::of(widget)) {
        // Searches from the top route downwards for a page whose content is the widget or holds
        // it; with depth 3 the routes are tried as 2, 1, 0.
        for (int i = navigator->depth() - 1; i >= 0; --i) {
            const Route *route = navigator->routeAt(i);
            QWidget *content = route->content();
            if (route->isPage() && content && (content == widget || content->isAncestorOf(widget)))
                return content;
        }
        // The widget lies in no page's content, for example in a modal, so the topmost page that
        // has content takes the card.
        for (int i = navigator->depth() - 1; i >= 0; --i) {
            const Route *route = navigator->routeAt(i);
            if (route->isPage() && route->content())
                return route->content();
        }
    }
    // Reached without a navigator, or when none of its routes is a page with content.
    return widget->window();
}

} // namespace

AppNotificationCard::AppNotificationCard(const QString &message, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-notification-card"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 4, 4);
    row->setSpacing(0);
    row->addWidget(new CardIcon(this), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    _message = new QLabel(message, this);
    _message->setObjectName(QStringLiteral("app-notification-message"));
    // Plain text keeps QLabel from detecting markup, so a message containing tags is shown
    // literally.
    _message->setTextFormat(Qt::PlainText);
    // Wrapping makes the label's height depend on its width, which place() relies on when it asks
    // the card for heightForWidth().
    _message->setWordWrap(true);
    AppTextStyle style = AppThemeContext::textTheme(parent).bodyMedium;
    style.weight = 600;
    style.color = Qt::white;
    _message->setFont(style.font());
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    _message->setPalette(palette);
    row->addWidget(_message, 1, Qt::AlignVCenter);
    auto *close = new KestroPlainIconButton(KestroIcons::closeRounded, 18, withOpacity(Qt::white, 0.7), 40, this);
    close->setObjectName(QStringLiteral("app-notification-close"));
    close->setLabel(kitCloseText(parent));
    close->setOnPressed([this] { emit closeRequested(); });
    _close = close;
    row->addWidget(close, 0, Qt::AlignVCenter);

    new KestroDropShadow(this, shadowStyle(), {paintCardBox, radius});
}

KestroShadowStyle AppNotificationCard::shadowStyle()
{
    return {withOpacity(Qt::black, 0.54), QPoint(0, 3), 12};
}

QString AppNotificationCard::message() const
{
    return _message->text();
}

void AppNotificationCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCardBox(painter, QRectF(rect()));
}

void AppNotificationCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The close label is the one text the card looks up itself, so it is fetched again in the new
    // language; the message stays as it was passed in.
    if (event->type() == QEvent::LocaleChange)
        _close->setLabel(kitCloseText(this));
}

// The page is the QObject parent, so the host is destroyed with it and needs no other owner.
AppNotificationHost::AppNotificationHost(QWidget *page) : QObject(page), _page(page)
{
    page->installEventFilter(this);
}

AppNotificationHost::~AppNotificationHost() = default;

AppNotificationHost *AppNotificationHost::of(QWidget *widget)
{
    QWidget *page = notificationPage(widget);
    // A page without the property yields a null pointer here, and the first request falls through
    // to creating the host.
    if (auto *host = qobject_cast<AppNotificationHost *>(page->property(hostProperty).value<QObject *>()))
        return host;
    auto *host = new AppNotificationHost(page);
    page->setProperty(hostProperty, QVariant::fromValue<QObject *>(host));
    return host;
}

AppNotificationCard *AppNotificationHost::show(const QString &message)
{
    // Must come before _card is overwritten, otherwise the old card would stay on the page with
    // nothing left to remove it.
    hideCurrent();
    auto *card = new AppNotificationCard(message, _page);
    _card = card;
    connect(card, &AppNotificationCard::closeRequested, this, &AppNotificationHost::hideCurrent);
    // Geometry is set before show(), so the card first appears in its final place.
    place();
    card->show();
    card->raise();
    TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
    // The callback holds guarded pointers and compares the card with the current one, so a timeout
    // that belongs to a deleted or replaced card does nothing.
    QPointer<AppNotificationHost> self(this);
    QPointer<AppNotificationCard> shown(card);
    _timer = timers.start(duration, [self, shown] {
        if (self && shown && self->_card == shown)
            self->hideCurrent();
    });
    return card;
}

void AppNotificationHost::hideCurrent()
{
    // The timer is dropped even when there is no card. A second call then returns early, because
    // _card is cleared by the first.
    _timer.reset();
    if (!_card)
        return;
    AppNotificationCard *card = _card;
    _card = nullptr;
    card->hide();
    // The call can come from the card's own closeRequested signal, so deletion waits for the event
    // loop; hide() already takes the card off the screen.
    card->deleteLater();
}

void AppNotificationHost::place()
{
    if (!_card || !_page)
        return;
    // On a page 800 wide 768 is available, so the card is 420 wide at x = 190; on one 300 wide it
    // is 268 at x = 16. Below 32 the width stops at 0 instead of going negative.
    const double available = std::max(0.0, _page->width() - 2 * margin);
    const int w = static_cast<int>(std::floor(std::min(AppNotificationCard::maxWidth, available)));
    const int h = _card->hasHeightForWidth() ? _card->heightForWidth(w) : _card->sizeHint().height();
    _card->setGeometry((_page->width() - w) / 2, _page->height() - static_cast<int>(margin) - h, w, h);
}

bool AppNotificationHost::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base result is returned, so the page still handles its own
    // resize.
    if (watched == _page && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

AppNotificationCard *showAppSnackBar(QWidget *context, const QString &message)
{
    return AppNotificationHost::of(context)->show(message);
}

} // namespace kestro
