#pragma once

#include "kit/kestro_drop_shadow.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;

namespace kestro {

class KestroPlainIconButton;
class ScheduledTimer;
class TimerScheduler;

// The floating notification card: a check icon, the message (wrapping over as many lines as needed,
// plain text) and a close button, at most 420 wide.
class AppNotificationCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxWidth = 420;
    static constexpr double radius = 16;

    explicit AppNotificationCard(const QString &message, QWidget *parent = nullptr);

    // The soft shadow the card casts under it (see KestroDropShadow).
    static KestroShadowStyle shadowStyle();

    QString message() const;
    KestroPlainIconButton *closeButton() const { return _close; }

signals:
    // Close pressed.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *_message;
    KestroPlainIconButton *_close;
};

// The notification host of one page: shows one card at a time at the bottom centre of the page, 16
// from its edges, for 3 s. A new notification removes the current one at once. Found (and made on
// first use) by of(widget).
class AppNotificationHost : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{3000};
    static constexpr double margin = 16;

    ~AppNotificationHost() override;

    // The host of the page that holds widget: the page route it is on, else the navigator's topmost
    // page (for a widget inside a modal), else its window.
    static AppNotificationHost *of(QWidget *widget);

    QWidget *page() const { return _page; }
    AppNotificationCard *current() const { return _card; }
    void setTimerScheduler(TimerScheduler *timers) { _timers = timers; }

    AppNotificationCard *show(const QString &message);
    // Removes the current card at once.
    void hideCurrent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppNotificationHost(QWidget *page);
    void place();

    QPointer<QWidget> _page;
    QPointer<AppNotificationCard> _card;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _timer;
};

// Shows message in the application's floating notification card on the nearest page, replacing the
// card shown there.
AppNotificationCard *showAppSnackBar(QWidget *context, const QString &message);

} // namespace kestro
