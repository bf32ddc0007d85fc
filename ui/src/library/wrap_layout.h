#pragma once

#include <QLayout>
#include <QList>

namespace kestro {

// Lays its items out in rows, left to right (mirrored in right-to-left), starting a new row when the
// next item does not fit; items of a row are centred vertically.
class KestroWrapLayout : public QLayout {
public:
    KestroWrapLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~KestroWrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _horizontal;
    int _vertical;
};

} // namespace kestro
