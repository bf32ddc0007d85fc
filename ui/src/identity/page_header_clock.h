#pragma once

#include <QWidget>

#include <chrono>
#include <memory>

namespace kestro {

class Clock;
class ScheduledTimer;
class TimerScheduler;

// The page headers' clock: the local hour and minute in 24-hour form and below it the language's
// short month and day with the year ("Mar 5, 2026", "5 mars, 2026"). Refreshed every 30 s while it
// is shown. The clock and the timers are injectable.
class PageHeaderClock : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{30000};
    static constexpr QRgb dateColor = 0xFFADB1C0;

    explicit PageHeaderClock(QWidget *parent = nullptr);
    ~PageHeaderClock() override;

    void setClock(const Clock *clock);
    void setTimerScheduler(TimerScheduler *timers);

    // Time and date texts of instant (UTC microseconds) in local time for the widget's language.
    static QString timeText(std::int64_t instantMicros);
    static QString dateText(std::int64_t instantMicros, const QLocale &locale);
    QString currentTimeText() const;
    QString currentDateText() const;

    // Keeps refreshing while a view that draws this clock is shown (also when the clock itself is
    // drawn by another view); showing and hiding the clock starts and stops it too.
    void startTicking();
    void stopTicking();
    bool isTicking() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The texts were read again.
    void refreshed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void scheduleNext();
    std::int64_t now() const;
    QFont timeFont() const;
    QFont dateFont() const;

    const Clock *_clock = nullptr;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _timer;
    bool _wanted = false;
};

} // namespace kestro
