/*
 * Formats times and dates for the player and paints two widgets, a clock and a
 * version-and-disclaimer pill. The clock caches its two strings in refresh(), and sizing and
 * painting read that cache. Its first show starts a chain of one-shot ticks, each of which
 * refreshes the strings if the widget is visible and then schedules the next. The pill starts with
 * the disclaimer alone and is laid out again when its loader's future delivers a version; its size
 * and its painting both come from pillRect().
 */
#include "player/player_status_bar.h"

#include "core/theme/app_theme.h"
#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "kit/kit_text.h"
#include "ports/clock.h"
#include "ports/timer_scheduler.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

QColor secondaryText(const QWidget *widget)
{
    // The scheme has no separate on-surface-variant role: on-surface stands for it.
    return AppThemeContext::of(widget).colors.onSurface;
}

} // namespace

QString playerLanguageCode(const QWidget *widget)
{
    // A null widget falls back to the application's default locale. The part before the underscore
    // is the code, so "fr_CA" gives "fr".
    const QLocale locale = widget ? widget->locale() : QLocale();
    return locale.name().section(u'_', 0, 0);
}

QString playerTimeOfDay(const QLocale &locale, const QDateTime &local)
{
    return kitAsciiDigits(locale.toString(local.time(), QLocale::ShortFormat));
}

QString playerTime24(const QDateTime &local)
{
    return local.time().toString(QStringLiteral("HH:mm"));
}

QString playerMediumDate(const QLocale &locale, const QDateTime &local)
{
    const QString code = locale.name().section(u'_', 0, 0);
    // This order serves every language not named below. Only the order of the fields is chosen
    // here; the weekday and month names come from the locale.
    QString pattern = QStringLiteral("ddd, MMM d");
    if (code == u"fr")
        pattern = QStringLiteral("ddd d MMM");
    else if (code == u"es")
        pattern = QStringLiteral("ddd, d MMM");
    else if (code == u"ar")
        pattern = QStringLiteral("ddd، d MMM");
    return kitAsciiDigits(locale.toString(local.date(), pattern));
}

PlayerClock::PlayerClock(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

PlayerClock::~PlayerClock() = default;

void PlayerClock::setClock(const Clock *clock)
{
    // The pointer is kept, not owned: the clock has to stay alive while this widget can still
    // refresh or tick. Null selects the system clock.
    _clock = clock;
    refresh();
    // A running tick was timed from the old clock, so it is replaced. Before the first show there
    // is none, and showEvent() starts it.
    if (_tick) {
        _tick.reset();
        schedule();
    }
}

void PlayerClock::setTimerScheduler(TimerScheduler *timers)
{
    _timers = timers;
    if (_tick) {
        _tick.reset();
        schedule();
    }
}

QDateTime PlayerClock::now() const
{
    const Clock &clock = _clock ? *_clock : SystemClock::instance();
    return QDateTime::fromMSecsSinceEpoch(clock.nowMillis(), Qt::UTC).toLocalTime();
}

QString PlayerClock::timeText() const
{
    return _time;
}

QString PlayerClock::dateText() const
{
    return _date;
}

void PlayerClock::refresh()
{
    const QDateTime local = now();
    _time = playerTimeOfDay(locale(), local);
    _date = playerMediumDate(locale(), local);
    updateGeometry();
    update();
}

void PlayerClock::schedule()
{
    TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
    QPointer<PlayerClock> alive(this);
    // The next tick comes when the minute changes, so the minute shown is the current one.
    const Clock &clock = _clock ? *_clock : SystemClock::instance();
    const qint64 interval = refreshInterval.count();
    // The second remainder keeps the result in 0..59999 even for a time before 1970, where % gives
    // a negative value: -1 becomes 59999.
    const qint64 intoMinute = ((clock.nowMillis() % interval) + interval) % interval;
    // At 12:34:50.000 this waits 10000 ms; exactly on the minute it waits the full 60000, so the
    // delay is never zero and the chain can't spin.
    const std::chrono::milliseconds delay(interval - intoMinute);
    _tick = timers.start(delay, [alive] {
        if (!alive)
            return;
        // A hidden clock keeps ticking but skips the work and the count; showEvent() brings its
        // text up to date.
        if (alive->isVisible()) {
            ++alive->_refreshes;
            alive->refresh();
        }
        alive->schedule();
    });
}

void PlayerClock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    // The chain goes on while the widget is hidden, so only the first show has to start it.
    if (!_tick)
        schedule();
}

void PlayerClock::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        refresh();
}

QFont PlayerClock::timeFont() const
{
    AppTextStyle style;
    style.size = 15;
    style.weight = 700;
    return style.font();
}

QFont PlayerClock::dateFont() const
{
    AppTextStyle style;
    style.size = 10;
    return style.font();
}

QSize PlayerClock::sizeHint() const
{
    const QFontMetricsF t(timeFont());
    const QFontMetricsF d(dateFont());
    const double w = std::max(t.horizontalAdvance(_time), d.horizontalAdvance(_date));
    return {static_cast<int>(std::ceil(w)) + 1, static_cast<int>(std::ceil(t.height() + d.height()))};
}

void PlayerClock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetricsF t(timeFont());
    const Qt::Alignment end = Qt::AlignTrailing | Qt::AlignVCenter;
    painter.setFont(timeFont());
    painter.setPen(AppThemeContext::appTokens(this).textPrimary);
    painter.drawText(QRectF(0, 0, width(), t.height()), end | Qt::TextSingleLine, _time);
    painter.setFont(dateFont());
    painter.setPen(secondaryText(this));
    painter.drawText(QRectF(0, t.height(), width(), height() - t.height()), end | Qt::TextSingleLine, _date);
}

PlayerIdentityFooter::PlayerIdentityFooter(const QString &disclaimer, MetadataLoader metadataLoader, QWidget *parent)
    : QWidget(parent), _disclaimer(disclaimer)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!metadataLoader)
        return;
    QFuture<QMap<QString, QString>> loading;
    try {
        loading = metadataLoader();
    } catch (...) {
        return; // a loader that fails at once leaves the disclaimer alone
    }
    QPointer<PlayerIdentityFooter> alive(this);
    // The continuation runs in this widget's thread, so it may touch the widget. A missing or
    // empty "app_version" leaves the disclaimer alone, and a future that fails ends in the empty
    // onFailed() handler with the same result.
    loading
        .then(this,
              [alive](const QMap<QString, QString> &metadata) {
                  if (!alive)
                      return;
                  const auto version = metadata.constFind(QStringLiteral("app_version"));
                  if (version != metadata.cend() && !version->isEmpty()) {
                      alive->_version = *version;
                      alive->updateGeometry();
                      alive->update();
                  }
              })
        .onFailed(this, [] {});
}

QString PlayerIdentityFooter::text() const
{
    if (_version)
        return kitText(this, QStringLiteral("Version "), QStringLiteral("Version "), QStringLiteral("Versión "),
                       QStringLiteral("الإصدار ")) +
               *_version + QStringLiteral(" · ") + _disclaimer;
    return _disclaimer;
}

double PlayerIdentityFooter::fontSizeFor(QSizeF screen)
{
    // Given enough height, a window 1920 wide gives 16, while 1200 is held at 12 and 2400 at 17.
    if (screen.width() >= 700 && screen.height() >= 500)
        return std::clamp(screen.width() / 120.0, 12.0, 17.0);
    return 10;
}

QSizeF PlayerIdentityFooter::screenSize() const
{
    const QWidget *w = window();
    return w ? QSizeF(w->size()) : QSizeF(size());
}

double PlayerIdentityFooter::fontSize() const
{
    return fontSizeFor(screenSize());
}

QFont PlayerIdentityFooter::textFont() const
{
    AppTextStyle style;
    style.size = fontSize();
    style.weight = 700;
    return style.font();
}

QRectF PlayerIdentityFooter::pillRect(double width) const
{
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double lineHeight = fontSize() * 1.5;
    // The 28 is 14 of padding on each side, matched by paintEvent(). The floor of 1 keeps the
    // wrapping width positive when the widget is narrower than its padding.
    const double maxText = std::max(1.0, width - 28);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, maxText, 100000),
                                               Qt::AlignHCenter | Qt::TextWordWrap, text());
    // Only the number of lines is taken from the metrics; each then counts as 1.5 times the font
    // size. The 0.01 absorbs rounding, so 2.005 line spacings make 2 lines, not 3. Two lines at
    // size 10 give a height of 2 × 15 + 16 = 46.
    const int lines = std::max(1, static_cast<int>(std::ceil(bounds.height() / metrics.lineSpacing() - 0.01)));
    const double textWidth = std::min(maxText, std::ceil(bounds.width()) + 1);
    const double w = textWidth + 28;
    const double h = lines * lineHeight + 16;
    return {(width - w) / 2, 0, w, h};
}

QSize PlayerIdentityFooter::sizeHint() const
{
    // Before layout the width can be small, which would wrap the text into a tall column; 400 is
    // the least width assumed.
    const QRectF pill = pillRect(std::max(width(), 400));
    return {static_cast<int>(std::ceil(pill.width())), static_cast<int>(std::ceil(pill.height()))};
}

int PlayerIdentityFooter::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(pillRect(width).height()));
}

void PlayerIdentityFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = AppThemeContext::of(this);
    const QRectF pill = pillRect(width());
    paintKestroBox(painter, pill, 10, withOpacity(theme.colors.primary, 0.12),
                   {withOpacity(theme.colors.primary, 0.5), 1});
    painter.setFont(textFont());
    painter.setPen(secondaryText(this));
    // The sentence's own direction (its first strong letter): an Arabic line ends on the left.
    const QString shown = text();
    painter.setLayoutDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(pill.adjusted(14, 8, -14, -8), Qt::AlignCenter | Qt::TextWordWrap, shown);
}

void PlayerIdentityFooter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateGeometry();
}

void PlayerIdentityFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The font follows the window's size: a new size changes the pill's height.
    const double size = fontSize();
    // updateGeometry() can lead to another resize, so it runs only when the font size has changed.
    // The field starts at 0, so the first resize passes.
    if (size != _laidOutFontSize) {
        _laidOutFontSize = size;
        updateGeometry();
    }
}

} // namespace kestro
