/*
 * Shows the time above the date and keeps both current with a chain of timers: when one fires, it
 * asks for a repaint, emits refreshed() and schedules the next. The chain runs while two
 * conditions hold: _wanted, set by startTicking() and cleared by stopTicking(), and TickerMode
 * being enabled for this widget. The texts are not stored; measuring and painting read now()
 * afresh. refreshed() lets an owner that draws the clock itself measure and paint again.
 */
#include "identity/page_header_clock.h"

#include "animation/ticker_mode.h"
#include "core/theme/app_theme.h"
#include "ports/clock.h"
#include "ports/timer_scheduler.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace kestro {

namespace {

constexpr double lineGap = 3;

QDateTime localTime(std::int64_t instantMicros)
{
    return QDateTime::fromMSecsSinceEpoch(instantMicros / 1000, Qt::UTC).toLocalTime();
}

} // namespace

PageHeaderClock::PageHeaderClock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-header-clock"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A kept view switched off (a tab out of sight) stops the refreshes; switched on again, the clock
    // reads the time at once and goes on.
    connect(&TickerMode::instance(), &TickerMode::changed, this, [this] {
        // A clock that was stopped, or not yet started, must not be set going by a mode change.
        if (!_wanted)
            return;
        if (TickerMode::isEnabled(this)) {
            // The signal can arrive while the clock is already running; scheduling again would
            // push the next refresh back.
            if (!isTicking()) {
                updateGeometry();
                update();
                emit refreshed();
                scheduleNext();
            }
        } else {
            // _wanted stays true here, which is what lets the clock resume when the mode is
            // enabled again.
            _timer.reset();
        }
    });
}

PageHeaderClock::~PageHeaderClock() = default;

void PageHeaderClock::setClock(const Clock *clock)
{
    _clock = clock;
    updateGeometry();
    update();
}

void PageHeaderClock::setTimerScheduler(TimerScheduler *timers)
{
    _timers = timers;
    // A running wait is moved to the new scheduler and starts from the full interval; a stopped
    // clock stays stopped.
    if (isTicking()) {
        _timer.reset();
        scheduleNext();
    }
}

std::int64_t PageHeaderClock::now() const
{
    // The cast gives both branches the type Clock; without a clock of its own the widget reads the
    // system's.
    return (_clock ? *_clock : static_cast<const Clock &>(SystemClock::instance())).nowMicros();
}

QString PageHeaderClock::timeText(std::int64_t instantMicros)
{
    // 24-hour form in every language, with Latin digits.
    return localTime(instantMicros).toString(QStringLiteral("HH:mm"));
}

QString PageHeaderClock::dateText(std::int64_t instantMicros, const QLocale &locale)
{
    const QDate date = localTime(instantMicros).date();
    const QString month = locale.monthName(date.month(), QLocale::ShortFormat);
    // QString::number() writes Latin digits whatever the locale; the month name is the one part
    // taken from it.
    const QString day = QString::number(date.day());
    // The short month-and-day form: month first in English, day first in French, Spanish and Arabic.
    const QString monthDay =
        locale.language() == QLocale::English ? month + QLatin1Char(' ') + day : day + QLatin1Char(' ') + month;
    // For 5 March 2026 English gives "Mar 5, 2026". Years below 1000 are padded, so 987 reads
    // "0987".
    return monthDay + QStringLiteral(", ") + QString::number(date.year()).rightJustified(4, u'0');
}

QString PageHeaderClock::currentTimeText() const
{
    return timeText(now());
}

QString PageHeaderClock::currentDateText() const
{
    return dateText(now(), locale());
}

void PageHeaderClock::startTicking()
{
    _wanted = true;
    // Calling this again while ticking leaves the current wait alone, so a show event and an owner
    // may both call it.
    if (!isTicking() && TickerMode::isEnabled(this))
        scheduleNext();
}

void PageHeaderClock::stopTicking()
{
    _wanted = false;
    _timer.reset();
}

bool PageHeaderClock::isTicking() const
{
    // Holding a timer object is not enough, as one that has run out may still be held.
    return _timer && _timer->isActive();
}

void PageHeaderClock::scheduleNext()
{
    TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
    QPointer<PageHeaderClock> self(this);
    // Replaces the timer held so far, so there is one chain at a time. The callback returns early
    // if the clock has been destroyed.
    _timer = timers.start(refreshInterval, [self] {
        if (!self)
            return;
        self->updateGeometry();
        self->update();
        emit self->refreshed();
        self->scheduleNext();
    });
}

QFont PageHeaderClock::timeFont() const
{
    AppTextStyle style;
    style.size = 13;
    style.weight = 600;
    return style.font();
}

QFont PageHeaderClock::dateFont() const
{
    AppTextStyle style;
    style.size = 11;
    return style.font();
}

QSize PageHeaderClock::sizeHint() const
{
    const QFontMetricsF time(timeFont());
    const QFontMetricsF date(dateFont());
    // Follows the text shown at this moment, so the width can change from one refresh to the next.
    const double w = std::max(time.horizontalAdvance(currentTimeText()), date.horizontalAdvance(currentDateText()));
    const double h = time.height() + lineGap + date.height();
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void PageHeaderClock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The date's words run in the language's direction ("15 <month>, 2026" reads from the right in
    // Arabic); the alignment is absolute so that the painter does not mirror it once more.
    painter.setLayoutDirection(layoutDirection());
    const QFontMetricsF time(timeFont());
    const QFontMetricsF date(dateFont());
    const Qt::Alignment start =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // With a height of 40, a time line of 16 and a date line of 13, top is (40 - 32) / 2 = 4 and
    // the date starts at 4 + 16 + 3 = 23.
    const double top = (height() - (time.height() + lineGap + date.height())) / 2;
    painter.setFont(timeFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, top, width(), time.height()), static_cast<int>(start), currentTimeText());
    painter.setFont(dateFont());
    painter.setPen(QColor::fromRgba(dateColor));
    painter.drawText(QRectF(0, top + time.height() + lineGap, width(), date.height()), static_cast<int>(start),
                     currentDateText());
}

void PageHeaderClock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Time may have moved on while the clock was hidden, and with it the width of the texts.
    updateGeometry();
    startTicking();
}

void PageHeaderClock::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopTicking();
}

void PageHeaderClock::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another language has its own month names: the header measures the date again at once.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
        emit refreshed();
    }
}

} // namespace kestro
