#pragma once

#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QLocale;

namespace kestro {

class Clock;
class ScheduledTimer;
class TimerScheduler;

// Times and dates of the player in the window's language, always with ASCII digits.
QString playerTimeOfDay(const QLocale &locale, const QDateTime &local);
// The hour and minute in 24-hour form ("21:05"), whatever the language's convention.
QString playerTime24(const QDateTime &local);
// Abbreviated weekday, month and day in the language's order ("Tue, Dec 15").
QString playerMediumDate(const QLocale &locale, const QDateTime &local);
// The language code of a widget's locale ("en", "ar", ...).
QString playerLanguageCode(const QWidget *widget);

// The clock at the end of the section top bars: the time of day in the language's own format (15,
// bold) over the medium date (10, secondary text colour), both aligned to the end side. Refreshed
// every 60 s while shown (not aligned to the minute).
class PlayerClock : public QWidget {
    Q_OBJECT
public:
    // A tick at every change of the minute.
    static constexpr std::chrono::milliseconds refreshInterval{60000};

    explicit PlayerClock(QWidget *parent = nullptr);
    ~PlayerClock() override;

    void setClock(const Clock *clock);
    void setTimerScheduler(TimerScheduler *timers);

    QString timeText() const;
    QString dateText() const;
    // Refreshes so far (one per tick while shown).
    int refreshCount() const { return _refreshes; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QDateTime now() const;
    void schedule();
    void refresh();
    QFont timeFont() const;
    QFont dateFont() const;

    const Clock *_clock = nullptr;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _tick;
    QString _time;
    QString _date;
    int _refreshes = 0;
};

// The version and disclaimer pill at the foot of the home dashboard: "Version " and the loaded
// "app_version", " · ", the disclaimer; the disclaimer alone until (or unless) the loader gives a
// version. The loader is called once per footer.
class PlayerIdentityFooter : public QWidget {
    Q_OBJECT
public:
    using MetadataLoader = std::function<QFuture<QMap<QString, QString>>()>;

    PlayerIdentityFooter(const QString &disclaimer, MetadataLoader metadataLoader, QWidget *parent = nullptr);

    QString text() const;
    // 10 unless the screen is at least 700 × 500, then width / 120 within 12..17.
    static double fontSizeFor(QSizeF screen);
    double fontSize() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont textFont() const;
    QSizeF screenSize() const;
    QRectF pillRect(double width) const;

    QString _disclaimer;
    std::optional<QString> _version;
    double _laidOutFontSize = 0;
};

} // namespace kestro
