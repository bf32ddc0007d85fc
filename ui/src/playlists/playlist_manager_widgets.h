#pragma once

// The playlist manager's heading row and playlist card. Presentational: the screen hands in the
// texts, the icon and the buttons it built.

#include "kit/kestro_icons.h"

#include <QWidget>

class QLabel;

namespace kestro {

// The title (at most two lines, elided) between a leading view (the back button) and a trailing view
// (the add control). Key "playlist-heading".
class PlaylistManagerHeading : public QWidget {
    Q_OBJECT
public:
    PlaylistManagerHeading(const QString &title, QWidget *leading, QWidget *trailing, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Puts another trailing view in place of the current one (which is deleted).
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return _trailing; }
    QLabel *titleLabel() const { return _title; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elideTitle();
    QString _fullTitle;
    QLabel *_title;
    QWidget *_trailing;
};

// One playlist: an icon tile, the name on one line (the whole name as tooltip) with a check mark when
// selected, the expiry line, then the use, edit and delete buttons. A selected card has a 2-pixel
// violet border on a violet-tinted fill.
class PlaylistManagerCard : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb selectedBorder = 0xFF7951FF;
    static constexpr QRgb selectedFill = 0xFF201935;
    static constexpr QRgb restBorder = 0xFF2B3042;
    static constexpr QRgb restFill = 0xFF161A26;

    PlaylistManagerCard(const QString &name, const QString &expiryLine, bool selected, KestroIcon icon,
                        QWidget *useButton, QWidget *editButton, QWidget *deleteButton, QWidget *parent = nullptr);

    void setExpiryLine(const QString &line);
    QString name() const { return _name; }
    QString expiryLine() const { return _expiry; }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutButtons();
    QString _name;
    QString _expiry;
    bool _selected;
    KestroIcon _icon;
    QWidget *_use;
    QWidget *_edit;
    QWidget *_delete;
};

} // namespace kestro
