#pragma once

#include "widgets/app_state_card.h"
#include "kit/kestro_icons.h"

#include <QWidget>

#include <functional>

namespace kestro {

class AppButton;

// The card of every Live TV state: the icon, a bold title, the message and, when given, a primary
// button under it; centred, scrolling when short of room.
class ChannelsStateCard : public AppStateCard {
    Q_OBJECT
public:
    ChannelsStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *parent = nullptr);

    // The button under the message, keyed by objectName when a key is given; without a press action it
    // is disabled. The card owns it.
    AppButton *setAction(const QString &label, KestroIcon icon, std::function<void()> onPressed,
                         const QString &key = {});
    AppButton *action() const { return _button; }
    void setMessage(const QString &message);

private:
    AppButton *_button = nullptr;
};

// The indeterminate circular progress indicator of the loading state.
class LiveSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LiveSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _timer = 0;
    int _angle = 0;
};

} // namespace kestro
