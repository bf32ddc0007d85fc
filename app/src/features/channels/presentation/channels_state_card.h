#pragma once

#include "kit/kestro_icons.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kestro {

// A filled primary button of the Live TV screens: an icon at the start edge and the label, disabled
// without a press action. (The shared kit button takes its place once the kit has one.)
class LiveActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LiveActionButton(const QString &label, KestroIcon icon, QWidget *parent = nullptr);
    void setIcon(KestroIcon icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    KestroIcon _icon;
};

// The card of every Live TV state: a 42 px icon, a bold title, the message in the secondary text
// colour and, when given, the action button under it; centred, scrolling when short of room.
class ChannelsStateCard : public QWidget {
    Q_OBJECT
public:
    ChannelsStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *parent = nullptr);

    // The button under the message, keyed by objectName when a key is given; the card owns it.
    LiveActionButton *setAction(const QString &label, KestroIcon icon, std::function<void()> onPressed,
                                const QString &key = {});
    LiveActionButton *action() const { return _action; }
    QString title() const;
    QString message() const;
    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroIcon _icon;
    QLabel *_title;
    QLabel *_message;
    QVBoxLayout *_column;
    LiveActionButton *_action = nullptr;
};

// A titled full-page frame for the screen's non-data states.
class LiveStateBody : public QWidget {
    Q_OBJECT
public:
    LiveStateBody(const QString &title, QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return _content; }

private:
    QWidget *_content;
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
