#pragma once

#include "kit/kestro_icons.h"

#include <QList>
#include <QWidget>

namespace kestro {

class AppMarqueeText;
class KestroIconView;

// A titled group of rows on the card fill: an icon and a one-line title (scrolling when too long) above
// the rows in their order.
class AppInfoSection : public QWidget {
    Q_OBJECT
public:
    AppInfoSection(const QString &title, KestroIcon icon, const QList<QWidget *> &rows, QWidget *parent = nullptr);

    AppMarqueeText *titleText() const { return _title; }
    QList<QWidget *> rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    KestroIconView *_icon;
    AppMarqueeText *_title;
    QList<QWidget *> _rows;
};

} // namespace kestro
