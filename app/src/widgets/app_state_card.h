#pragma once

#include "kit/kestro_icons.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestro {

// The centred card that states why a page has nothing to show (no playlist, an error, an empty
// section): an icon, a title, a message and an optional action button. It scrolls when the room is
// too small for it.
class AppStateCard : public QWidget {
    Q_OBJECT
public:
    // action (optional) is taken over by the card.
    AppStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *action = nullptr,
                 QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &message);
    // Takes action over in place of the current one (deleted).
    void setAction(QWidget *action);

    QString title() const;
    QString message() const;
    QWidget *action() const { return _action; }
    QWidget *card() const { return _card; }
    bool isCompact() const { return _compact; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    void fitCard();

    KestroIcon _icon;
    QScrollArea *_scroll = nullptr;
    QWidget *_card = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_iconView = nullptr;
    QLabel *_title = nullptr;
    QLabel *_message = nullptr;
    QWidget *_action = nullptr;
    bool _compact = false;
};

} // namespace kestro
