#pragma once

#include <QWidget>

namespace kestro {

// The thin bar under a page's top bar while a search is pending.
class SearchProgressBar : public QWidget {
public:
    SearchProgressBar(const QString &objectName, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kestro
